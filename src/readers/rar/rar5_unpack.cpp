#include "readers/rar/rar5_unpack.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kMainSize = 306;  // 256 literals, filter, repeat, 4 cached distances, 44 lengths
constexpr int kDistSize50 = 64;
constexpr int kDistSize70 = 80;  // RAR 7 dictionaries beyond 4 GB
constexpr int kAlignSize = 16;
constexpr int kLenSize = 44;
constexpr int kBitLenSize = 20;
constexpr int kMaxCodeLen = 15;
constexpr int kQuickBits = 10;

constexpr uint64_t kMinWindow = 256 * 1024;
// Room kept free in the window ahead of the data not yet handed out: more
// than the longest match (4,100 bytes).
constexpr uint64_t kRoom = 0x2000;
// Filters cover at most 4 MB; an entry that fits whole in a window of this
// size never waits on a filter for want of room.
constexpr uint64_t kFilterWindow = uint64_t{8} << 20;
constexpr uint32_t kMaxFilterLength = 0x400000;
constexpr size_t kMaxFilters = 8192;
constexpr size_t kInputChunk = 1 << 20;  // most input read ahead at once
constexpr size_t kSlack = 64;            // look-ahead bytes behind the input

enum FilterType : uint8_t { kDelta = 0, kE8 = 1, kE8E9 = 2, kArm = 3 };

uint64_t RoundUpPow2(uint64_t v) {
  uint64_t p = 1;
  while (p < v && p < (uint64_t{1} << 62)) p <<= 1;
  return p;
}

// MSB-first bit reading over a block held in memory with slack behind it.
struct Bits {
  const uint8_t* p;
  uint64_t pos;

  // The next 32 bits, first bit highest.
  uint32_t Peek() const {
    uint64_t w;
    std::memcpy(&w, p + (pos >> 3), 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    return static_cast<uint32_t>((w << (pos & 7)) >> 32);
  }
  uint32_t Get(int n) {
    if (n == 0) return 0;
    const uint32_t v = Peek() >> (32 - n);
    pos += n;
    return v;
  }
  uint64_t GetLong(int n) {
    if (n <= 16) return Get(n);
    const uint64_t high = Get(n - 16);
    return (high << 16) | Get(16);
  }
};

// A canonical Huffman code, decoded through a table of the first kQuickBits
// bits and, for longer codes, by comparing against each length's last code.
struct Huffman {
  uint16_t quick_sym[1 << kQuickBits];
  uint8_t quick_len[1 << kQuickBits];
  uint32_t limit[kMaxCodeLen + 1];  // left-aligned end of the codes of each length
  uint32_t first[kMaxCodeLen + 1];  // left-aligned first code of each length
  uint16_t pos[kMaxCodeLen + 1];    // index in sorted of each length's first symbol
  uint16_t sorted[kMainSize];

  // False for an over-subscribed code; an incomplete one is allowed, and its
  // unused codes fail in Decode.
  bool Build(const uint8_t* len, int n) {
    uint32_t count[kMaxCodeLen + 1] = {};
    for (int i = 0; i < n; ++i) ++count[len[i]];
    count[0] = 0;
    uint32_t code = 0;
    uint16_t index = 0;
    uint16_t next[kMaxCodeLen + 1];
    for (int l = 1; l <= kMaxCodeLen; ++l) {
      first[l] = code << (kMaxCodeLen - l);
      pos[l] = next[l] = index;
      index = static_cast<uint16_t>(index + count[l]);
      code += count[l];
      if (code > (1u << l)) return false;
      limit[l] = code << (kMaxCodeLen - l);
      code <<= 1;
    }
    for (int i = 0; i < n; ++i)
      if (len[i]) sorted[next[len[i]]++] = static_cast<uint16_t>(i);
    std::memset(quick_len, 0, sizeof(quick_len));
    for (int l = 1; l <= kQuickBits; ++l) {
      for (uint32_t k = 0; k < count[l]; ++k) {
        const uint32_t c = (first[l] >> (kMaxCodeLen - l)) + k;
        const uint32_t from = c << (kQuickBits - l);
        const uint32_t span = 1u << (kQuickBits - l);
        for (uint32_t j = 0; j < span; ++j) {
          quick_sym[from + j] = sorted[pos[l] + k];
          quick_len[from + j] = static_cast<uint8_t>(l);
        }
      }
    }
    return true;
  }

  // The next symbol, or -1 for bits that are no code.
  int Decode(Bits& b) const {
    const uint32_t top = b.Peek() >> (32 - kMaxCodeLen);
    const uint32_t q = top >> (kMaxCodeLen - kQuickBits);
    if (const uint8_t l = quick_len[q]) {
      b.pos += l;
      return quick_sym[q];
    }
    for (int l = kQuickBits + 1; l <= kMaxCodeLen; ++l) {
      if (top < limit[l]) {
        b.pos += l;
        return sorted[pos[l] + ((top - first[l]) >> (kMaxCodeLen - l))];
      }
    }
    return -1;
  }
};

// A length slot with its extra bits.
inline uint32_t SlotLength(uint32_t slot, Bits& b) {
  if (slot < 8) return slot + 2;
  const int bits = static_cast<int>(slot / 4 - 1);
  return 2 + ((4 | (slot & 3)) << bits) + b.Get(bits);
}

inline void CopyMatch(uint8_t* win, uint64_t mask, uint64_t& pos, uint64_t dist, uint32_t len) {
  uint64_t d = pos & mask;
  uint64_t s = (pos - dist) & mask;
  pos += len;
  if (s < d && d + len <= mask + 1) {
    uint8_t* dp = win + d;
    const uint8_t* sp = win + s;
    if (dist >= len) {
      std::memcpy(dp, sp, len);
    } else if (dist == 1) {
      std::memset(dp, *sp, len);
    } else {
      // Overlapping: each piece reads bytes written before it.
      if (dist >= 8) {
        for (; len >= 8; len -= 8, dp += 8, sp += 8) std::memcpy(dp, sp, 8);
      }
      while (len--) *dp++ = *sp++;
    }
    return;
  }
  while (len--) {
    win[d] = win[s];
    d = (d + 1) & mask;
    s = (s + 1) & mask;
  }
}

inline uint32_t Load32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

struct cRar5Unpack::Table {
  Huffman main, dist, align, len, bitlen;
};

cRar5Unpack::cRar5Unpack(uint64_t max_window)
    : max_window_(max_window), tables_(std::make_unique<Table>()) {}

cRar5Unpack::~cRar5Unpack() = default;

uint64_t cRar5Unpack::DictionarySize(uint64_t compression_info) {
  const unsigned version = AlgorithmVersion(compression_info);
  const unsigned power = static_cast<unsigned>((compression_info >> 10) & 0x1F);
  const uint64_t base = uint64_t{128 * 1024} << power;
  if (version == 0) return power > 15 ? 0 : base;
  if (version == 1) {
    // RAR 7: 1/32 steps between the powers of two.
    const uint64_t fraction = (compression_info >> 15) & 0x1F;
    return base + base / 32 * fraction;
  }
  return 0;
}

const wchar_t* cRar5Unpack::Describe(Result result) {
  switch (result) {
    case kDone:
      return L"decoded";
    case kStopped:
      return L"stopped by the receiver";
    case kTruncated:
      return L"the packed data ends early";
    case kDamaged:
      return L"the packed data is damaged";
    case kWindowTooLarge:
      return L"the dictionary is larger than the window limit";
    case kNoMemory:
      return L"no memory for the window";
    case kUnsupported:
      return L"an unknown compression version";
    case kNotReady:
      return L"a solid entry without the entries before it";
  }
  return L"";
}

bool cRar5Unpack::SetWindow(uint64_t size) {
  // Data before held_base_ is not in the new window; distances into it fail.
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size]);
  if (!grown) return false;
  const uint64_t held = std::min(unp_pos_ - held_base_, win_size_);
  const uint64_t mask = size - 1;
  for (uint64_t p = unp_pos_ - held; p < unp_pos_;) {
    const uint64_t from = p & win_mask_, to = p & mask;
    const uint64_t n = std::min({unp_pos_ - p, win_size_ - from, size - to});
    std::memcpy(grown.get() + to, window_.get() + from, static_cast<size_t>(n));
    p += n;
  }
  held_base_ = unp_pos_ - held;
  window_ = std::move(grown);
  win_size_ = size;
  win_mask_ = mask;
  return true;
}

cRar5Unpack::Result cRar5Unpack::BeginEntry(uint64_t dict_size, bool solid, uint64_t unpacked_size,
                                            unsigned version) {
  ready_ = false;
  if (version > 1) return kUnsupported;
  if (dict_size == 0 || dict_size > max_window_) return kWindowTooLarge;
  if (solid && (!stream_intact_ || version != version_)) return kNotReady;
  stream_intact_ = false;

  uint64_t want = RoundUpPow2(dict_size);
  if (!solid && unpacked_size != kUnknownSize) {
    // A non-solid entry never reaches back past its own start, so a window
    // that holds it whole (with room) is as good as the full dictionary.
    // Either way a filter's block must fit while it waits for its data.
    const uint64_t whole = RoundUpPow2(std::min(unpacked_size, uint64_t{1} << 61) + 2 * kRoom);
    want = std::max(std::min(want, whole), std::min(whole, kFilterWindow));
  }
  want = std::max(want, kMinWindow);

  if (!solid) {
    unp_pos_ = 0;
    held_base_ = 0;
    tables_read_ = false;
    std::fill(std::begin(dist_cache_), std::end(dist_cache_), 0);
    last_length_ = 0;
    version_ = version;
    if (win_size_ < want || (win_size_ > want && win_size_ > kFilterWindow)) {
      window_.reset();
      win_size_ = 0;
      win_mask_ = 0;
      if (!SetWindow(want)) return kNoMemory;
    }
  } else if (win_size_ < want) {
    if (!SetWindow(want)) return kNoMemory;
  }
  wr_pos_ = unp_pos_;
  entry_start_ = unp_pos_;
  entry_end_ =
      unpacked_size > UINT64_MAX - entry_start_ ? UINT64_MAX : entry_start_ + unpacked_size;
  decode_end_ = entry_end_;
  produced_ = 0;
  filters_.clear();
  filter_head_ = 0;
  in_pos_ = in_len_ = 0;
  source_done_ = false;
  last_block_ = false;
  ready_ = true;
  return kDone;
}

cRar5Unpack::Result cRar5Unpack::Decode(const Source& source, const Sink& sink) {
  if (!ready_) return kNotReady;
  ready_ = false;
  source_ = &source;
  sink_ = &sink;
  const Result r = Run();
  stream_intact_ = r == kDone;
  source_ = nullptr;
  sink_ = nullptr;
  return r;
}

cRar5Unpack::Result cRar5Unpack::Run() {
  Result r = kDone;
  while (unp_pos_ < decode_end_ && !last_block_) {
    r = ReadBlockHeader();
    if (r == kDone) r = DecodeBlock();
    if (r != kDone) break;
  }
  if (r == kStopped) return r;  // the sink is not called again
  // What was decoded before a failure still goes out.
  const Result flushed = Flush();
  if (flushed != kDone) return flushed;
  if (r != kDone) return r;
  // A filter that reaches past the data, or a stream that ends before the
  // declared size.
  if (wr_pos_ < std::min(unp_pos_, entry_end_)) return kDamaged;
  if (entry_end_ != UINT64_MAX && unp_pos_ < entry_end_) return kDamaged;
  return kDone;
}

bool cRar5Unpack::Fill(size_t need) {
  if (in_len_ - in_pos_ >= need) return true;
  if (in_pos_ > 0) {
    std::memmove(in_.data(), in_.data() + in_pos_, in_len_ - in_pos_);
    in_len_ -= in_pos_;
    in_pos_ = 0;
  }
  // Grown as blocks need it: most entries are small.
  if (in_.size() < need + kSlack)
    in_.resize(std::max(need, std::min(2 * in_.size(), kInputChunk)) + kSlack);
  while (in_len_ < need && !source_done_) {
    const size_t room = in_.size() - kSlack - in_len_;
    const size_t got = (*source_)(in_.data() + in_len_, room);
    if (got == 0) {
      source_done_ = true;
      break;
    }
    in_len_ += std::min(got, room);
  }
  return in_len_ >= need;
}

cRar5Unpack::Result cRar5Unpack::ReadBlockHeader() {
  // Flags: bits 0-2 the used bits of the last byte less one, bits 3-4 the
  // size field's byte count less one, bit 6 the entry's last block, bit 7
  // new tables. Then a check byte and the size.
  if (!Fill(2)) return kTruncated;
  const uint8_t flags = in_[in_pos_];
  const uint8_t check = in_[in_pos_ + 1];
  const size_t size_bytes = ((flags >> 3) & 3) + 1;
  if (size_bytes == 4) return kDamaged;
  if (!Fill(2 + size_bytes)) return kTruncated;
  uint8_t sum = 0x5A ^ flags;
  uint32_t size = 0;
  for (size_t i = 0; i < size_bytes; ++i) {
    const uint8_t b = in_[in_pos_ + 2 + i];
    size |= static_cast<uint32_t>(b) << (8 * i);
    sum ^= b;
  }
  if (sum != check) return kDamaged;
  in_pos_ += 2 + size_bytes;
  if (!Fill(size)) return kTruncated;
  bit_pos_ = static_cast<uint64_t>(in_pos_) * 8;
  block_end_ = size == 0 ? bit_pos_ : bit_pos_ + (uint64_t{size} - 1) * 8 + (flags & 7) + 1;
  in_pos_ += size;
  last_block_ = flags & 0x40;
  table_flag_ = flags & 0x80;
  return kDone;
}

bool cRar5Unpack::ReadTables() {
  Bits b{in_.data(), bit_pos_};
  Table& t = *tables_;
  uint8_t bl[kBitLenSize];
  for (int i = 0; i < kBitLenSize;) {
    if (b.pos > block_end_) return false;
    const uint8_t len = static_cast<uint8_t>(b.Get(4));
    if (len == 15) {
      uint32_t zeros = b.Get(4);
      if (zeros == 0) {
        bl[i++] = 15;
      } else {
        for (zeros += 2; zeros > 0 && i < kBitLenSize; --zeros) bl[i++] = 0;
      }
    } else {
      bl[i++] = len;
    }
  }
  if (!t.bitlen.Build(bl, kBitLenSize)) return false;

  const int dist_size = version_ == 0 ? kDistSize50 : kDistSize70;
  const int total = kMainSize + dist_size + kAlignSize + kLenSize;
  uint8_t lens[kMainSize + kDistSize70 + kAlignSize + kLenSize];
  for (int i = 0; i < total;) {
    if (b.pos > block_end_) return false;
    const int n = t.bitlen.Decode(b);
    if (n < 0) return false;
    if (n < 16) {
      lens[i++] = static_cast<uint8_t>(n);
    } else if (n < 18) {
      // Repeat the previous length.
      if (i == 0) return false;
      uint32_t count = n == 16 ? 3 + b.Get(3) : 11 + b.Get(7);
      for (const uint8_t v = lens[i - 1]; count > 0 && i < total; --count) lens[i++] = v;
    } else {
      uint32_t count = n == 18 ? 3 + b.Get(3) : 11 + b.Get(7);
      for (; count > 0 && i < total; --count) lens[i++] = 0;
    }
  }
  if (b.pos > block_end_) return false;
  bit_pos_ = b.pos;
  return t.main.Build(lens, kMainSize) && t.dist.Build(lens + kMainSize, dist_size) &&
         t.align.Build(lens + kMainSize + dist_size, kAlignSize) &&
         t.len.Build(lens + kMainSize + dist_size + kAlignSize, kLenSize);
}

bool cRar5Unpack::ReadFilter() {
  Bits b{in_.data(), bit_pos_};
  auto number = [&b] {
    const int bytes = static_cast<int>(b.Get(2)) + 1;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= b.Get(8) << (8 * i);
    return v;
  };
  const uint32_t start = number();
  const uint32_t length = number();
  const uint8_t type = static_cast<uint8_t>(b.Get(3));
  const uint8_t channels = type == kDelta ? static_cast<uint8_t>(b.Get(5) + 1) : 0;
  bit_pos_ = b.pos;
  if (type > kArm || length == 0) return true;  // nothing this decoder applies
  if (length > kMaxFilterLength || filters_.size() - filter_head_ >= kMaxFilters) return false;
  const uint64_t at = unp_pos_ + start;
  filters_.push_back({at, length, type, channels});
  // A filter over the entry's last bytes needs its whole block decoded.
  if (at < entry_end_) decode_end_ = std::max(decode_end_, at + length);
  return true;
}

cRar5Unpack::Result cRar5Unpack::DecodeBlock() {
  if (table_flag_) {
    if (!ReadTables()) return kDamaged;
    tables_read_ = true;
  } else if (!tables_read_) {
    return kDamaged;
  }
  const Table& t = *tables_;
  Bits b{in_.data(), bit_pos_};
  uint8_t* const win = window_.get();
  const uint64_t mask = win_mask_;
  const uint64_t end_bits = block_end_;
  const uint64_t flush_at = win_size_ - kRoom;
  uint64_t pos = unp_pos_;

  auto copy = [&](uint64_t dist, uint32_t len) {
    if (dist == 0 || dist > pos - held_base_ || dist > win_size_) return false;
    CopyMatch(win, mask, pos, dist, len);
    return true;
  };

  uint64_t stop = decode_end_;
  while (b.pos < end_bits && pos < stop) {
    if (pos - wr_pos_ >= flush_at) {
      unp_pos_ = pos;
      const Result r = Flush();
      if (r != kDone) return r;
      // Still no room: a filter waits on more data than the window holds.
      if (pos - wr_pos_ >= flush_at) return kDamaged;
    }
    const int sym = t.main.Decode(b);
    if (sym < 256) {
      if (sym < 0) return kDamaged;
      win[pos++ & mask] = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym >= 262) {
      uint32_t len = SlotLength(static_cast<uint32_t>(sym - 262), b);
      const int slot = t.dist.Decode(b);
      if (slot < 0) return kDamaged;
      uint64_t dist = 1;
      if (slot < 4) {
        dist += static_cast<uint64_t>(slot);
      } else {
        const int bits = slot / 2 - 1;
        dist += static_cast<uint64_t>(2 | (slot & 1)) << bits;
        if (bits >= 4) {
          if (bits > 4) dist += b.GetLong(bits - 4) << 4;
          const int low = t.align.Decode(b);
          if (low < 0) return kDamaged;
          dist += static_cast<uint64_t>(low);
        } else {
          dist += b.Get(bits);
        }
      }
      if (dist > 0x100) {
        ++len;
        if (dist > 0x2000) {
          ++len;
          if (dist > 0x40000) ++len;
        }
      }
      dist_cache_[3] = dist_cache_[2];
      dist_cache_[2] = dist_cache_[1];
      dist_cache_[1] = dist_cache_[0];
      dist_cache_[0] = dist;
      last_length_ = len;
      if (!copy(dist, len)) return kDamaged;
    } else if (sym == 256) {
      unp_pos_ = pos;
      bit_pos_ = b.pos;
      if (!ReadFilter()) return kDamaged;
      b.pos = bit_pos_;
      stop = decode_end_;
    } else if (sym == 257) {
      if (last_length_ != 0 && !copy(dist_cache_[0], last_length_)) return kDamaged;
    } else {
      const int index = sym - 258;
      const uint64_t dist = dist_cache_[index];
      for (int i = index; i > 0; --i) dist_cache_[i] = dist_cache_[i - 1];
      dist_cache_[0] = dist;
      const int slot = t.len.Decode(b);
      if (slot < 0) return kDamaged;
      last_length_ = SlotLength(static_cast<uint32_t>(slot), b);
      if (!copy(dist, last_length_)) return kDamaged;
    }
  }
  unp_pos_ = pos;
  bit_pos_ = b.pos;
  if (b.pos > end_bits) return kDamaged;
  return kDone;
}

bool cRar5Unpack::EmitBytes(const uint8_t* data, size_t size, uint64_t at) {
  if (at >= entry_end_ || size == 0) return true;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, entry_end_ - at));
  produced_ += n;
  return (*sink_)(data, n);
}

bool cRar5Unpack::Emit(uint64_t from, uint64_t to) {
  while (from < to) {
    const uint64_t at = from & win_mask_;
    const uint64_t n = std::min(to - from, win_size_ - at);
    if (!EmitBytes(window_.get() + at, static_cast<size_t>(n), from)) return false;
    from += n;
  }
  return true;
}

cRar5Unpack::Result cRar5Unpack::Flush() {
  while (filter_head_ < filters_.size()) {
    const Filter f = filters_[filter_head_];
    if (f.start < wr_pos_ || f.start >= entry_end_) {
      ++filter_head_;  // overlaps data already out, or lies past the entry
      continue;
    }
    if (wr_pos_ < f.start) {
      const uint64_t to = std::min(f.start, unp_pos_);
      if (!Emit(wr_pos_, to)) return kStopped;
      wr_pos_ = to;
      if (wr_pos_ < f.start) return kDone;
    }
    if (unp_pos_ < f.start + f.length) return kDone;  // its data is not all decoded yet
    filter_buf_.resize(f.length);
    for (uint64_t done = 0; done < f.length;) {
      const uint64_t at = (f.start + done) & win_mask_;
      const uint64_t n = std::min<uint64_t>(f.length - done, win_size_ - at);
      std::memcpy(filter_buf_.data() + done, window_.get() + at, static_cast<size_t>(n));
      done += n;
    }
    ApplyFilter(f, filter_buf_.data());
    const uint8_t* out = f.type == kDelta ? delta_buf_.data() : filter_buf_.data();
    if (!EmitBytes(out, f.length, f.start)) return kStopped;
    wr_pos_ = f.start + f.length;
    ++filter_head_;
  }
  filters_.clear();
  filter_head_ = 0;
  if (unp_pos_ > wr_pos_) {
    if (!Emit(wr_pos_, unp_pos_)) return kStopped;
    wr_pos_ = unp_pos_;
  }
  return kDone;
}

void cRar5Unpack::ApplyFilter(const Filter& f, uint8_t* data) {
  const uint32_t len = f.length;
  // x86 and ARM branch targets were made relative to their place in the
  // entry's unpacked data (not the solid stream's).
  const uint32_t offset = static_cast<uint32_t>(f.start - entry_start_);
  switch (f.type) {
    case kDelta: {
      // Bytes were stored channel by channel, each as a difference.
      delta_buf_.resize(len);
      size_t k = 0;
      for (uint32_t c = 0; c < f.channels; ++c) {
        uint8_t prev = 0;
        for (uint32_t j = c; j < len; j += f.channels) {
          prev = static_cast<uint8_t>(prev - data[k++]);
          delta_buf_[j] = prev;
        }
      }
      break;
    }
    case kE8:
    case kE8E9: {
      constexpr uint32_t kFileSize = 0x1000000;
      for (uint32_t i = 0; i + 4 < len;) {
        const uint8_t c = data[i++];
        if (c != 0xE8 && !(f.type == kE8E9 && c == 0xE9)) continue;
        const uint32_t here = (i + offset) % kFileSize;
        const uint32_t addr = Load32(data + i);
        if (static_cast<int32_t>(addr) < 0) {
          if (static_cast<int32_t>(addr + here) >= 0) Store32(data + i, addr + kFileSize);
        } else if (addr < kFileSize) {
          Store32(data + i, addr - here);
        }
        i += 4;
      }
      break;
    }
    case kArm:
      for (uint32_t i = 0; i + 3 < len; i += 4) {
        if (data[i + 3] != 0xEB) continue;
        uint32_t target = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
        target -= (offset + i) / 4;
        data[i] = static_cast<uint8_t>(target);
        data[i + 1] = static_cast<uint8_t>(target >> 8);
        data[i + 2] = static_cast<uint8_t>(target >> 16);
      }
      break;
  }
}
