#include "foundation/inflate_core.h"
#include "foundation/deflate_tables.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace inflate_core {
namespace {

// ---- Table entries --------------------------------------------------------
// One 32-bit word per table slot:
//   bits 0-7   bits to drop for this code (in a second-level table: beyond the root)
//   bits 8-12  extra bits that follow the code (for a link: index bits of the sub-table)
//   bit 13     literal     bit 14  link to a sub-table     bit 15  special
//   bits 16-31 literal byte, length base, distance base or sub-table offset;
//              for special entries 0 = end of block, 1 = no such code
constexpr uint32_t kLiteral = 1u << 13;
constexpr uint32_t kLink = 1u << 14;
constexpr uint32_t kSpecial = 1u << 15;
constexpr uint32_t kEndOfBlock = kSpecial;
constexpr uint32_t kInvalid = kSpecial | (1u << 16);

constexpr uint32_t Entry(uint32_t value, uint32_t extra, uint32_t flags) {
  return value << 16 | extra << 8 | flags;
}
inline uint32_t Bits(uint32_t e) { return e & 0xFF; }
inline uint32_t Extra(uint32_t e) { return (e >> 8) & 0x1F; }
inline uint32_t Value(uint32_t e) { return e >> 16; }

constexpr int kLitRoot = 10;
constexpr int kDistRoot = 8;
constexpr int kCodeLenRoot = 7;
constexpr int kMaxCodeBits = 15;
// Room for the root table plus every second-level table a complete code can need.
constexpr int kLitTableSize = (1 << kLitRoot) + 144 * (1 << (kMaxCodeBits - kLitRoot));
constexpr int kDistTableSize = (1 << kDistRoot) + 16 * (1 << (kMaxCodeBits - kDistRoot));
constexpr int kCodeLenTableSize = 1 << kCodeLenRoot;

using namespace deflate_tables;

// What each symbol of an alphabet decodes to (without the code length).
struct SymbolEntries {
  std::array<uint32_t, 288> lit[2]{};  // [deflate64]
  std::array<uint32_t, 32> dist{};
  std::array<uint32_t, 19> codelen{};
  SymbolEntries() {
    for (int d64 = 0; d64 < 2; ++d64) {
      for (uint32_t s = 0; s < 256; ++s) lit[d64][s] = Entry(s, 0, kLiteral);
      lit[d64][256] = kEndOfBlock;
      for (int s = 257; s < 286; ++s)
        lit[d64][s] = Entry(kLengthBase[s - 257], kLengthExtra[s - 257], 0);
      // Codes 286 and 287 copy nothing: their distance is read and dropped.
      lit[d64][286] = lit[d64][287] = Entry(0, 0, 0);
    }
    // Deflate64: only code 285 carries 16 extra bits (3 to 65,538).
    lit[1][285] = Entry(3, 16, 0);
    for (int s = 0; s < 32; ++s) dist[s] = Entry(kDistBase[s], kDistExtra[s], 0);
    for (uint32_t s = 0; s < 19; ++s) codelen[s] = Entry(s, 0, 0);
  }
};

const SymbolEntries& Symbols() {
  static const SymbolEntries symbols;
  return symbols;
}

// The low n bits of code in reverse order (Huffman codes are sent most
// significant bit first, the bit reader takes least significant first).
uint32_t ReverseBits(uint32_t code, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i, code >>= 1) r = (r << 1) | (code & 1);
  return r;
}

// Kraft balance of a set of code lengths: 0 complete, above 0 incomplete,
// below 0 over-subscribed.
int CodeSpaceLeft(const uint8_t* lens, int n, std::array<int, kMaxCodeBits + 1>& count) {
  count.fill(0);
  for (int s = 0; s < n; ++s) ++count[lens[s]];
  int left = 1;
  for (int i = 1; i <= kMaxCodeBits; ++i) {
    left = left * 2 - count[i];
    if (left < 0) return left;
  }
  return left;
}

// Fills a decoding table for code lengths lens[0..n) (each 0 to 15): a root
// table of 2^root slots, and for codes longer than root a second-level table
// per root prefix, sized to hold that prefix's codes. Slots of no code are
// kInvalid. Returns false only if the tables would not fit (never for a code
// that passed CodeSpaceLeft).
bool BuildCodeTable(const uint8_t* lens, int n, int root, const uint32_t* symbols, uint32_t* table,
                    int capacity) {
  std::array<int, kMaxCodeBits + 1> count{};
  for (int s = 0; s < n; ++s) ++count[lens[s]];
  int max_len = 0;
  for (int i = 1; i <= kMaxCodeBits; ++i) {
    if (count[i]) max_len = i;
  }
  // Symbols sorted by (length, symbol): the order of canonical codes.
  std::array<int, kMaxCodeBits + 2> offs{};
  for (int i = 1; i <= kMaxCodeBits; ++i) offs[i + 1] = offs[i] + count[i];
  std::array<uint16_t, 288> sorted{};
  for (int s = 0; s < n; ++s) {
    if (lens[s]) sorted[offs[lens[s]]++] = static_cast<uint16_t>(s);
  }
  int used = 0;
  for (int i = 1; i <= kMaxCodeBits; ++i) used += count[i];

  const uint32_t root_size = 1u << root;
  std::fill(table, table + root_size, kInvalid);
  int next_free = static_cast<int>(root_size);
  uint32_t code = 0;
  int prev_len = 0;
  uint32_t cur_prefix = UINT32_MAX;
  uint32_t sub_offset = 0;
  uint32_t sub_size = 0;
  for (int k = 0; k < used; ++k) {
    int sym = sorted[k];
    int len = lens[sym];
    if (prev_len) code <<= (len - prev_len);
    prev_len = len;
    uint32_t rev = ReverseBits(code, len);
    uint32_t entry = symbols[sym];
    if (len <= root) {
      entry |= static_cast<uint32_t>(len);
      for (uint32_t r = rev; r < root_size; r += 1u << len) table[r] = entry;
    } else {
      uint32_t prefix = rev & (root_size - 1);
      if (prefix != cur_prefix) {
        // Size the new sub-table to cover the codes still to place under it.
        int curr = len - root;
        int left = 1 << curr;
        while (curr + root < max_len) {
          left -= count[curr + root];
          if (left <= 0) break;
          ++curr;
          left <<= 1;
        }
        sub_size = 1u << curr;
        if (next_free + static_cast<int>(sub_size) > capacity) return false;
        sub_offset = static_cast<uint32_t>(next_free);
        std::fill(table + sub_offset, table + sub_offset + sub_size, kInvalid);
        next_free += static_cast<int>(sub_size);
        table[prefix] =
            Entry(sub_offset, static_cast<uint32_t>(curr), kLink) | static_cast<uint32_t>(root);
        cur_prefix = prefix;
      }
      entry |= static_cast<uint32_t>(len - root);
      for (uint32_t r = rev >> root; r < sub_size; r += 1u << (len - root))
        table[sub_offset + r] = entry;
    }
    --count[len];
    ++code;
  }
  return true;
}

struct FixedTables {
  std::array<uint32_t, kLitTableSize> lit[2]{};
  std::array<uint32_t, kDistTableSize> dist{};
  FixedTables() {
    uint8_t lens[288];
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    for (int d64 = 0; d64 < 2; ++d64) {
      BuildCodeTable(lens, 288, kLitRoot, Symbols().lit[d64].data(), lit[d64].data(),
                     kLitTableSize);
    }
    uint8_t dlens[32];
    std::fill(dlens, dlens + 32, 5);
    BuildCodeTable(dlens, 32, kDistRoot, Symbols().dist.data(), dist.data(), kDistTableSize);
  }
};

// Built at the first fixed block and kept for the life of the process.
const FixedTables& BuildFixedTables() {
  static const FixedTables tables;
  return tables;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Bytes past the logical end of the output that a word-wise copy may touch.
constexpr size_t kSlack = 16;

// The buffers of streamed decoding (a sink), kept by the thread from one
// stream to the next: an archive of many entries would otherwise allocate,
// clear and free them for each entry, and under Wine every large block comes
// fresh from the system with each of its pages faulted in again.
struct StreamBuffers {
  std::vector<uint8_t> out, in;
  bool busy = false;
};
thread_local StreamBuffers t_stream_buffers;
// Kept between streams up to this much each; a larger one is let go.
constexpr size_t kKeptStreamBuffer = size_t{4} << 20;

class Decoder {
 public:
  // input_buffer: where a streamed input is read into (null: a buffer of its own).
  Decoder(const uint8_t* in, size_t in_size, const Options& options, std::vector<uint8_t>& out,
          std::vector<uint8_t>* input_buffer = nullptr)
      : in_begin_(in),
        ip_(in),
        in_end_(in + in_size),
        in_buffer_(input_buffer ? *input_buffer : own_in_buffer_),
        options_(options),
        out_(out) {
    if (options_.source) {
      more_ = true;
      // Small first: a stream of a few bytes (one of many GZip members)
      // should not read and clear a large buffer.
      in_buffer_.resize(kFirstInputBuffer);
      in_begin_ = ip_ = in_end_ = in_buffer_.data();
    }
    InitInflate();
  }

  Result Run() {
    Result result;
    for (;;) {
      NeedBits();
      uint32_t header = GetBits(3);
      if (Truncated()) return Finish(result, Stop::kTruncated);
      bool final = header & 1;
      Stop stop = Stop::kEnd;
      switch (header >> 1) {
        case 0:
          stop = StoredBlock(result);
          break;
        case 1: {
          const FixedTables& fixed = BuildFixedTables();
          stop = CodesBlock(fixed.lit[options_.deflate64].data(), fixed.dist.data());
          break;
        }
        case 2:
          stop = ReadDynamicTables();
          if (stop == Stop::kEnd) stop = CodesBlock(lit_->data(), dist_->data());
          break;
        default:
          result.reserved_type_seen = true;
          result.last_anomaly = 2;
          if (options_.stop_at_reserved_type) return Finish(result, Stop::kReservedBlockType);
          break;
      }
      if (stop != Stop::kEnd) return Finish(result, stop);
      if (final) return Finish(result, Stop::kEnd);
    }
  }

 private:
  void InitInflate() {
    limit_ = options_.output_limit;
    uint64_t cap = std::min(options_.initial_capacity, limit_);
    out_.clear();
    out_.resize(static_cast<size_t>(cap) + kSlack);
    ob_ = out_.data();
    op_ = ob_;
    oe_ = ob_ + cap;
  }

  Result Finish(Result result, Stop stop) {
    if (options_.sink) {
      if (!sink_refused_ && op_ > ob_ && !options_.sink(ob_, static_cast<size_t>(op_ - ob_)))
        sink_refused_ = true;
      op_ = ob_;
    }
    result.stop = sink_refused_ ? Stop::kSinkRefused : stop;
    uint64_t bits = (dropped_ + static_cast<uint64_t>(ip_ - in_begin_)) * 8;
    uint64_t held = bc_ > phantom_ ? bc_ - phantom_ : 0;
    result.consumed = static_cast<size_t>((bits - std::min(bits, held) + 7) / 8);
    size_t produced = static_cast<size_t>(op_ - ob_);
    out_.resize(produced);
    // A size hint far above the output should not pin its memory (a sink's
    // output buffer is only room to work in).
    if (!options_.sink && out_.capacity() > 2 * produced + (1u << 16)) out_.shrink_to_fit();
    return result;
  }

  // ---- Bits ----------------------------------------------------------------
  // Keeps at least 56 bits in the buffer. Near the end of the input the
  // missing bits read as zeros and are counted in phantom_; decoding that
  // consumed any of them has run past the input (Truncated()).
  inline void NeedBits() {
    if (more_ && in_end_ - ip_ < 8) Refill();
    if (in_end_ - ip_ >= 8) {
      bb_ |= Load64(ip_) << bc_;
      ip_ += (63 - bc_) >> 3;
      bc_ |= 56;
    } else {
      while (bc_ <= 56) {
        if (ip_ < in_end_) {
          bb_ |= static_cast<uint64_t>(*ip_++) << bc_;
        } else {
          phantom_ += 8;
        }
        bc_ += 8;
      }
    }
  }
  // Moves the unread input (and the few bytes the bit buffer may still give
  // back, see AlignToByte) to the front of the buffer and fills the rest
  // from the source.
  // The buffer then holds at least `least` bytes from the held-back ones on
  // (a stored block is read whole), as far as the source gives them.
  void Refill(size_t least = 0) {
    const size_t back = std::min<size_t>(8, static_cast<size_t>(ip_ - in_begin_));
    const uint8_t* keep = ip_ - back;
    const size_t held = static_cast<size_t>(in_end_ - keep);
    dropped_ += static_cast<uint64_t>(keep - in_begin_);
    std::memmove(in_buffer_.data(), keep, held);
    // A stream that has used up a full buffer is a long one: read more at once.
    size_t size = in_buffer_.size();
    if (dropped_ > 0 && size < kInputBuffer && held < size / 2) size = std::min(size * 4, kInputBuffer);
    if (size < least) size = std::min(least, kInputBuffer);
    if (size != in_buffer_.size()) in_buffer_.resize(size);
    uint8_t* base = in_buffer_.data();
    in_begin_ = base;
    ip_ = base + back;
    size_t filled = held;
    while (more_ && filled < in_buffer_.size()) {
      const size_t n = options_.source(base + filled, in_buffer_.size() - filled);
      if (n == 0) more_ = false;
      filled += std::min(n, in_buffer_.size() - filled);
    }
    in_end_ = base + filled;
  }
  inline void DropBits(uint32_t n) {
    bb_ >>= n;
    bc_ -= n;
  }
  inline uint32_t GetBits(uint32_t n) {
    uint32_t v = static_cast<uint32_t>(bb_ & ((uint64_t{1} << n) - 1));
    DropBits(n);
    return v;
  }
  inline bool Truncated() const { return bc_ < phantom_; }

  // Undoes the read-ahead: drops the bits of a partly read byte and puts the
  // whole bytes still held back into the input.
  bool AlignToByte() {
    DropBits(bc_ & 7);
    if (Truncated()) return false;
    ip_ -= (bc_ - phantom_) >> 3;
    bb_ = 0;
    bc_ = 0;
    phantom_ = 0;
    return true;
  }

  // ---- Output ----------------------------------------------------------------
  // Makes room for need more bytes, growing geometrically up to the limit.
  bool Room(uint64_t need) {
    uint64_t used = static_cast<uint64_t>(op_ - ob_);
    uint64_t cap = static_cast<uint64_t>(oe_ - ob_);
    if (cap - used >= need) return true;
    if (limit_ - flushed_ - used < need) return false;
    if (options_.sink && used >= options_.sink_chunk + kWindow) {
      // Hand over all but the window; back-references reach at most 64 KiB.
      size_t give = static_cast<size_t>(used - kWindow);
      if (sink_refused_ || !options_.sink(ob_, give)) {
        sink_refused_ = true;
        return false;
      }
      std::memmove(ob_, ob_ + give, kWindow);
      flushed_ += give;
      used = kWindow;
      op_ = ob_ + used;
      if (cap - used >= need) return true;
    }
    uint64_t grown =
        std::min(limit_ - flushed_, std::max({cap * 2, used + need, uint64_t{4096}}));
    out_.resize(static_cast<size_t>(grown) + kSlack);
    ob_ = out_.data();
    op_ = ob_ + used;
    oe_ = ob_ + grown;
    return true;
  }

  // ---- Blocks ----------------------------------------------------------------
  Stop StoredBlock(Result& result) {
    if (!AlignToByte()) return Stop::kTruncated;
    // The buffer of a streamed input holds a whole stored block at once.
    if (more_ && in_end_ - ip_ < 4 + 65535) Refill(8 + 4 + 65535);
    if (in_end_ - ip_ < 4) return Stop::kStoredPastInput;
    uint32_t len = ip_[0] | static_cast<uint32_t>(ip_[1]) << 8;
    uint32_t nlen = ip_[2] | static_cast<uint32_t>(ip_[3]) << 8;
    ip_ += 4;
    if (nlen != (~len & 0xFFFF)) {
      result.stored_length_mismatch = true;
      result.last_anomaly = 1;
    }
    if (static_cast<size_t>(in_end_ - ip_) < len) return Stop::kStoredPastInput;
    if (!Room(len)) return Stop::kStoredPastOutput;
    std::memcpy(op_, ip_, len);
    op_ += len;
    ip_ += len;
    return Stop::kEnd;
  }

  Stop ReadDynamicTables() {
    if (!lit_) {
      lit_ = std::make_unique<std::array<uint32_t, kLitTableSize>>();
      dist_ = std::make_unique<std::array<uint32_t, kDistTableSize>>();
    }
    NeedBits();
    uint32_t hlit = GetBits(5) + 257;
    uint32_t hdist = GetBits(5) + 1;
    uint32_t hclen = GetBits(4) + 4;
    if (Truncated()) return Stop::kTruncated;

    uint8_t cl_lens[19] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
      if (bc_ < 3) NeedBits();
      cl_lens[kCodeLengthOrder[i]] = static_cast<uint8_t>(GetBits(3));
    }
    if (Truncated()) return Stop::kTruncated;
    std::array<int, kMaxCodeBits + 1> count{};
    if (CodeSpaceLeft(cl_lens, 19, count) != 0) return Stop::kBadDynamicTables;
    std::array<uint32_t, kCodeLenTableSize> cl_table{};
    BuildCodeTable(cl_lens, 19, kCodeLenRoot, Symbols().codelen.data(), cl_table.data(),
                   kCodeLenTableSize);

    uint8_t lens[288 + 32] = {};
    const uint32_t total = hlit + hdist;
    uint32_t i = 0;
    while (i < total) {
      NeedBits();
      uint32_t e = cl_table[bb_ & ((1u << kCodeLenRoot) - 1)];
      DropBits(Bits(e));
      uint32_t sym = Value(e);
      uint32_t repeat = 0;
      uint8_t value = 0;
      if (sym < 16) {
        lens[i++] = static_cast<uint8_t>(sym);
      } else if (sym == 16) {
        if (i == 0) return Stop::kBadDynamicTables;  // nothing to repeat
        value = lens[i - 1];
        repeat = 3 + GetBits(2);
      } else if (sym == 17) {
        repeat = 3 + GetBits(3);
      } else {
        repeat = 11 + GetBits(7);
      }
      if (Truncated()) return Stop::kTruncated;
      if (repeat) {
        if (i + repeat > total) return Stop::kBadDynamicTables;
        std::fill(lens + i, lens + i + repeat, value);
        i += repeat;
      }
    }

    if (CodeSpaceLeft(lens, static_cast<int>(hlit), count) != 0) return Stop::kBadDynamicTables;
    int left = CodeSpaceLeft(lens + hlit, static_cast<int>(hdist), count);
    // A distance code may be a single one-bit code or empty (RFC 1951,
    // 3.2.7); any other incomplete code is an error.
    int codes = 0;
    for (int b = 1; b <= kMaxCodeBits; ++b) codes += count[b];
    bool lone_or_none = codes == 0 || (codes == 1 && count[1] == 1);
    if (left < 0 || (left > 0 && !lone_or_none)) return Stop::kBadDynamicTables;
    if (!BuildCodeTable(lens, static_cast<int>(hlit), kLitRoot,
                        Symbols().lit[options_.deflate64].data(), lit_->data(), kLitTableSize) ||
        !BuildCodeTable(lens + hlit, static_cast<int>(hdist), kDistRoot, Symbols().dist.data(),
                        dist_->data(), kDistTableSize)) {
      return Stop::kBadDynamicTables;
    }
    return Stop::kEnd;
  }

  // A root-table slot of no code: the stream is corrupt, unless the input ran
  // out while the code was being read, that is, some value of the missing
  // bits would have completed a code.
  Stop NoSuchCode(const uint32_t* table, int root) const {
    if (phantom_ == 0) return Stop::kBadCode;
    if (bc_ <= phantom_) return Stop::kTruncated;
    uint32_t real = bc_ - phantom_;
    if (real >= static_cast<uint32_t>(root)) return Stop::kBadCode;
    uint32_t known = static_cast<uint32_t>(bb_ & ((1u << real) - 1));
    for (uint32_t high = 0; high < (1u << (root - real)); ++high) {
      if (table[known | high << real] != kInvalid) return Stop::kTruncated;
    }
    return Stop::kBadCode;
  }

  Stop CodesBlock(const uint32_t* lit, const uint32_t* dist) {
    constexpr uint64_t kLitMask = (1u << kLitRoot) - 1;
    constexpr uint64_t kDistMask = (1u << kDistRoot) - 1;
    for (;;) {
      NeedBits();
      uint32_t e = lit[bb_ & kLitMask];
      if (e & kLink) {
        DropBits(kLitRoot);
        e = lit[Value(e) + (bb_ & ((1u << Extra(e)) - 1))];
      }
      if (e & kLiteral) {
        DropBits(Bits(e));
        if (Truncated()) return Stop::kTruncated;
        if (op_ == oe_ && !Room(1)) return Stop::kOutputFull;
        *op_++ = static_cast<uint8_t>(Value(e));
        // A second literal from the same refill, the common case in text.
        e = lit[bb_ & kLitMask];
        if ((e & kLiteral) && bc_ >= kMaxCodeBits) {
          DropBits(Bits(e));
          if (Truncated()) return Stop::kTruncated;
          if (op_ == oe_ && !Room(1)) return Stop::kOutputFull;
          *op_++ = static_cast<uint8_t>(Value(e));
        }
        continue;
      }
      if (e & kSpecial) {
        if (Value(e) != 0) return NoSuchCode(lit, kLitRoot);  // not the end of the block
        DropBits(Bits(e));
        return Truncated() ? Stop::kTruncated : Stop::kEnd;
      }
      DropBits(Bits(e));
      uint32_t length = Value(e) + GetBits(Extra(e));
      if (Truncated()) return Stop::kTruncated;
      if (bc_ < 2 * kMaxCodeBits) NeedBits();  // only Deflate64's 16 extra bits get here

      uint32_t d = dist[bb_ & kDistMask];
      if (d & kLink) {
        DropBits(kDistRoot);
        d = dist[Value(d) + (bb_ & ((1u << Extra(d)) - 1))];
      }
      if (d & kSpecial) return NoSuchCode(dist, kDistRoot);
      DropBits(Bits(d));
      uint32_t distance = Value(d) + GetBits(Extra(d));
      if (Truncated()) return Stop::kTruncated;
      if (length == 0) continue;
      if (distance > static_cast<uint64_t>(op_ - ob_)) return Stop::kBadDistance;
      if (static_cast<uint64_t>(oe_ - op_) < length && !Room(length)) {
        // Fill up to the limit, as a byte-by-byte copy would before failing.
        if (sink_refused_) return Stop::kSinkRefused;
        size_t room = static_cast<size_t>(limit_ - flushed_ - static_cast<uint64_t>(op_ - ob_));
        if (Room(room)) CopyMatch(distance, static_cast<uint32_t>(room));
        return Stop::kOutputFull;
      }
      CopyMatch(distance, length);
    }
  }

  // Copies length bytes from distance back; overlapping copies repeat bytes.
  inline void CopyMatch(uint32_t distance, uint32_t length) {
    uint8_t* dst = op_;
    const uint8_t* src = op_ - distance;
    uint8_t* end = op_ + length;
    if (distance >= 8) {
      // Word copies may run up to 7 bytes past end, inside the slack.
      do {
        std::memcpy(dst, src, 8);
        dst += 8;
        src += 8;
      } while (dst < end);
    } else if (distance == 1) {
      std::memset(dst, *src, length);
    } else {
      while (dst < end) *dst++ = *src++;
    }
    op_ = end;
  }

  const uint8_t* in_begin_;
  const uint8_t* ip_;
  const uint8_t* in_end_;
  // A streamed input: its buffer, whether the source may give more, and the
  // bytes moved out of the buffer's front so far.
  static constexpr size_t kInputBuffer = size_t{1} << 18;
  static constexpr size_t kFirstInputBuffer = size_t{1} << 12;
  std::vector<uint8_t> own_in_buffer_;
  std::vector<uint8_t>& in_buffer_;
  bool more_ = false;
  uint64_t dropped_ = 0;
  uint64_t bb_ = 0;
  uint32_t bc_ = 0;
  uint32_t phantom_ = 0;

  const Options& options_;
  std::vector<uint8_t>& out_;
  uint64_t limit_ = 0;
  uint64_t flushed_ = 0;  // bytes already handed to the sink
  bool sink_refused_ = false;
  static constexpr uint64_t kWindow = 65536;
  uint8_t* ob_ = nullptr;
  uint8_t* op_ = nullptr;
  uint8_t* oe_ = nullptr;

  std::unique_ptr<std::array<uint32_t, kLitTableSize>> lit_;
  std::unique_ptr<std::array<uint32_t, kDistTableSize>> dist_;
};

}  // namespace

Result Inflate(const uint8_t* in, size_t in_size, const Options& options,
               std::vector<uint8_t>& out) {
  static const uint8_t kNothing = 0;
  StreamBuffers& kept = t_stream_buffers;
  // A sink's output buffer is working room: the thread's kept buffers serve,
  // unless a stream decoded from within another's sink has them.
  if (!options.sink || kept.busy) {
    Decoder decoder(in ? in : &kNothing, in ? in_size : 0, options, out);
    return decoder.Run();
  }
  struct Lend {
    StreamBuffers& kept;
    explicit Lend(StreamBuffers& k) : kept(k) { kept.busy = true; }
    ~Lend() {
      kept.busy = false;
      for (std::vector<uint8_t>* b : {&kept.out, &kept.in})
        if (b->capacity() > kKeptStreamBuffer) std::vector<uint8_t>().swap(*b);
    }
  } lend(kept);
  Result result;
  {
    Decoder decoder(in ? in : &kNothing, in ? in_size : 0, options, kept.out, &kept.in);
    result = decoder.Run();
  }
  out.clear();
  return result;
}

uint64_t MaxOutputFor(size_t in_size, bool deflate64) {
  uint64_t n = in_size;
  return deflate64 ? n * 29128 + 65538 : n * 1032 + 258;
}

uint64_t InitialCapacity(uint64_t claimed, size_t in_size, bool deflate64) {
  uint64_t likely = std::max<uint64_t>(uint64_t{in_size} * 32, uint64_t{1} << 16);
  return std::min({claimed, MaxOutputFor(in_size, deflate64), likely});
}

const wchar_t* Describe(Stop stop) {
  switch (stop) {
    case Stop::kEnd:
      return L"";
    case Stop::kReservedBlockType:
      return L"无效的压缩块类型";
    case Stop::kStoredPastInput:
      return L"存储块超出了压缩数据的末尾";
    case Stop::kStoredPastOutput:
      return L"存储块超出了解压大小";
    case Stop::kTruncated:
      return L"不正常的文件结束";
    case Stop::kOutputFull:
      return L"不正确的解压大小";
    case Stop::kBadDynamicTables:
      return L"在创建动态解压树都时候出现错误";
    case Stop::kBadCode:
      return L"无效的压缩编码";
    case Stop::kBadDistance:
      return L"回溯距离超出了已解压的数据";
    case Stop::kSinkRefused:
      return L"超出解压限制";
  }
  return L"";
}

}  // namespace inflate_core
