/*
 * Compresses a byte vector into one raw Deflate or Deflate64 stream. The arguments are checked
 * first, then a first pass finds repeats through a hash index and records them as a compact token
 * list with symbol counts. From the counts the sizes of stored, fixed and dynamic blocks are
 * estimated and the smallest is chosen; the stored form copies the input, the others replay the
 * tokens through Huffman codes. The steps share tokens, counts and code trees as members, so the
 * first pass must precede the estimates, and the dynamic estimate must precede a dynamic encoding.
 */
#include "readers/codecs/deflate.h"
#include "foundation/deflate_tables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "foundation/error_log.h"
#include "readers/codecs/huffman.h"

namespace basDeflate64File {
namespace {

struct LevelRow {
  int first_target;     // a first search stops at this length
  int extended_target;  // below this, the search goes on further back
  int lazy_target;      // below this (level 4 and up), the next position is tried
  int chain_cap;        // positions remembered per three-byte sequence
};

// Indexed by level. Row 0 is a placeholder, since level 0 stores without searching, and the lazy
// targets of levels 1 to 3 are not consulted.
constexpr LevelRow kLevels[10] = {
    {0, 0, 0, 0},         {4, 4, 8, 4},         {4, 5, 16, 8},     {4, 6, 32, 32},
    {4, 4, 16, 16},       {8, 16, 32, 32},      {8, 16, 128, 128}, {8, 32, 128, 256},
    {32, 128, 258, 1024}, {32, 258, 258, 4096},
};

using namespace deflate_tables;

// The first byte of a token tells its kind: 0 ends the list, 1 to 127 is the count of literals
// that follow, 0x80 starts a match. A run therefore has to stay below 0x80.
constexpr uint8_t kMatchToken = 0x80;
constexpr int kMaxRun = 127;
constexpr uint32_t kMaxStoredBlock = 65535;
constexpr int kFarMatch3 = 4096;  // a 3-byte match farther back does not pay
constexpr uint32_t kNeverChosen = 1u << 30;

// Length code (257..285) of a length 3..258: the first base not above it,
// scanning down from code 285.
struct LengthCodes {
  std::array<uint16_t, 259> code{};
  constexpr LengthCodes() {
    for (int len = 3; len <= 258; ++len) {
      // Index 28 is code 285. For length 12 the scan passes base 13 and stops at base 11, giving
      // code 265.
      int c = 28;
      while (kLengthBase[c] > len) --c;
      code[len] = static_cast<uint16_t>(257 + c);
    }
  }
};
constexpr LengthCodes kLengthCodes;

// Returns the last code whose base is not above the distance; highest limits the scan to the codes
// the format has. Distance 6 lies between bases 5 and 7 and gets code 4. The distance must be at
// least 1, or the scan would run below code 0.
int DistanceCode(uint32_t distance, int highest) {
  int c = highest;
  while (kDistBase[c] > distance) --c;
  return c;
}

// Remembers, for every three-byte sequence, the positions where it occurred,
// newest first. Sequences share hash buckets: head holds the newest position
// + 1 of a bucket, prev links each position to the next older one of its
// bucket, and a search skips positions of other sequences, so each sequence
// still sees exactly its own positions. Only positions within the largest
// distance are ever followed, so prev is a ring.
class SequenceIndex {
 public:
  explicit SequenceIndex(uint32_t n) {
    // A ring of 64 Ki positions covers the largest distance; a shorter input
    // never wraps one its own size.
    ring_mask_ = std::bit_ceil(std::clamp<uint32_t>(n, 1024, 1u << 16)) - 1;
    // Links are positions + 1, so the zero fill means that no older position exists.
    prev_.assign(size_t{ring_mask_} + 1, 0);
    // Starts at 1,024 buckets and doubles until there are as many as input bytes, up to 65,536. An
    // input of 5,000 bytes gets 8,192 buckets (shift 19) and a ring of 8,192.
    shift_ = 32 - 10;
    while (shift_ > 32 - 16 && (1u << (32 - shift_)) < n) --shift_;
    head_.assign(size_t{1} << (32 - shift_), 0);
  }

  // Reads three bytes, so the position must have two more bytes after it in the input.
  static uint32_t Key(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
  // Positions must be inserted in rising order, because a search relies on each chain running from
  // newer to older. The old head is saved in the ring before it is replaced.
  void Insert(const uint8_t* data, uint32_t p) {
    uint32_t& head = head_[Bucket(Key(data + p))];
    prev_[p & ring_mask_] = head;
    head = p + 1;
  }
  // The result may belong to another sequence of the same bucket; the caller compares keys.
  uint32_t Newest(uint32_t key) const { return head_[Bucket(key)]; }
  uint32_t Older(uint32_t q) const { return prev_[q & ring_mask_]; }

 private:
  // The product wraps at 32 bits and its top bits select the bucket.
  uint32_t Bucket(uint32_t key) const { return (key * 2654435761u) >> shift_; }
  int shift_;
  uint32_t ring_mask_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> prev_;
};

class Compressor {
 public:
  // Keeps a reference to the input, which must outlive this object, and uses level directly as a
  // table index, so it must already be 0 to 9. The largest distances fit the two bytes a match
  // token has for them.
  Compressor(const std::vector<uint8_t>& input, int level, bool deflate64)
      : in_(input),
        n_(static_cast<uint32_t>(input.size())),
        level_(level),
        row_(kLevels[level]),
        deflate64_(deflate64),
        largest_distance_(deflate64 ? 65535u : 32767u),
        longest_match_(deflate64 ? 65538u : 258u),
        highest_dist_code_(deflate64 ? 31 : 29) {}

  // Both comparisons are strict, so a tie goes to the stored form first and to the fixed codes
  // next.
  std::vector<uint8_t> Run() {
    if (level_ == 0) return Stored();
    FirstPass();
    uint64_t stored = StoredSize();
    uint64_t fixed = FixedSize();
    uint64_t dynamic = DynamicSize();
    int type = 0;
    uint64_t best = stored;
    if (fixed < best) {
      type = 1;
      best = fixed;
    }
    if (dynamic < best) type = 2;
    if (type == 0) return Stored();
    return Encode(type == 2);
  }

 private:
  // ---- First pass: tokens and counts ----------------------------------------
  // Search at p for a match of at least 3 bytes, newest candidates first. A
  // fresh search starts at the sequence's newest position; a continued one
  // goes on where the last stopped. No more than the chain cap of positions
  // are examined in all.
  struct Search {
    uint32_t cursor = 0;  // next position + 1 to examine; 0 = none
    int examined = 0;
    uint32_t best = 2;
    uint32_t best_pos = 0;
  };

  // Leaves the longest match in s.best, or 2 if none was found. On equal lengths the nearer
  // position stays, since only a longer one replaces it. A continued search also resets best and
  // so reports only what it finds further back, which is why the caller compares it with its
  // earlier result.
  void Find(uint32_t p, int target, Search& s, bool fresh) {
    const uint8_t* a = in_.data() + p;
    const uint32_t key = SequenceIndex::Key(a);
    if (fresh) {
      s.cursor = index_->Newest(key);
      s.examined = 0;
    }
    s.best = 2;
    // Since end_ is the index of the last byte, a match stops before that byte, which is thus
    // always sent as a literal.
    const uint32_t limit = std::min<uint32_t>(longest_match_, end_ - p);
    while (s.cursor != 0 && s.examined < row_.chain_cap) {
      uint32_t q = s.cursor - 1;
      // Must come before any call of Older: beyond this distance the ring slot may already belong
      // to a newer position.
      if (p - q > largest_distance_) break;
      if (SequenceIndex::Key(in_.data() + q) != key) {
        s.cursor = index_->Older(q);  // another sequence of the same bucket
        continue;
      }
      uint32_t len = MatchLength(a, in_.data() + q, limit);
      ++s.examined;
      s.cursor = index_->Older(q);
      if (len > s.best) {
        s.best = len;
        s.best_pos = q;
      }
      if (s.best >= static_cast<uint32_t>(target)) break;
    }
  }

  // Equal bytes from offset 3 on (the first three match by the index), never
  // more than limit.
  static uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t j = 3;
    // The lazy search can start so near the end that only two bytes are allowed; returning 2 makes
    // it count as no match.
    if (limit <= j) return limit;
    // Compares eight bytes at once while they fit within limit.
    while (j + 8 <= limit) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, a + j, 8);
      std::memcpy(&y, b + j, 8);
      uint64_t diff = x ^ y;
      if (diff) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return j + static_cast<uint32_t>(__builtin_clzll(diff) >> 3);
#else
        // The lowest set bit lies in the first differing byte: bit 19 gives 19 >> 3 = 2 further
        // equal bytes. Big-endian hosts count from the other end.
        return j + static_cast<uint32_t>(__builtin_ctzll(diff) >> 3);
#endif
      }
      j += 8;
    }
    while (j < limit && a[j] == b[j]) ++j;
    return j;
  }

  // Writes the final count into the byte reserved when the run was opened. The place is kept as an
  // index because tokens_ may move as it grows.
  void CloseRun() {
    if (run_open_) tokens_[run_at_] = static_cast<uint8_t>(run_len_);
    run_open_ = false;
  }

  // Adds one literal to the open run, starting a new run when there is none or when it already
  // holds 127. With insert False the position is not indexed, as is needed where fewer than three
  // bytes remain.
  void EmitLiteral(uint32_t p, bool insert) {
    if (run_open_ && run_len_ == kMaxRun) CloseRun();
    if (!run_open_) {
      run_at_ = tokens_.size();
      tokens_.push_back(0);
      run_open_ = true;
      run_len_ = 0;
    }
    if (insert) index_->Insert(in_.data(), p);
    tokens_.push_back(in_[p]);
    ++run_len_;
    ++lit_counts_[in_[p]];
  }

  void EmitMatch(uint32_t distance, uint32_t length) {
    CloseRun();
    tokens_.push_back(kMatchToken);
    tokens_.push_back(static_cast<uint8_t>(distance >> 8));
    tokens_.push_back(static_cast<uint8_t>(distance));
    // In Deflate64 the length byte 0xFF announces a 16-bit length. Length 1000 is stored as FF 03
    // E5 (997), while 257 still fits one byte as FE. In plain Deflate 0xFF is simply length 258.
    if (deflate64_ && length > 257) {
      tokens_.push_back(0xFF);
      tokens_.push_back(static_cast<uint8_t>((length - 3) >> 8));
      tokens_.push_back(static_cast<uint8_t>(length - 3));
    } else {
      tokens_.push_back(static_cast<uint8_t>(length - 3));
    }
    // Longer Deflate64 matches all share the code of length 258.
    ++lit_counts_[kLengthCodes.code[std::min<uint32_t>(length, 258)]];
    ++dist_counts_[DistanceCode(distance, highest_dist_code_)];
  }

  // Walks the input once, choosing a match or a literal at each position, and fills tokens_ and
  // the counts. Empty input yields just the end mark.
  void FirstPass() {
    tokens_.reserve(n_ / 2 + 16);
    if (n_ > 0) {
      index_ = std::make_unique<SequenceIndex>(n_);
      end_ = n_ - 1;
      uint32_t p = 0;
      Search s;
      // Guarantees three bytes to look up at p and also at p + 1, where the lazy search reads.
      while (p + 3 <= end_) {
        Find(p, row_.first_target, s, true);
        uint32_t best = s.best;
        uint32_t pos = s.best_pos;
        if (best >= 3 && best < static_cast<uint32_t>(row_.extended_target)) {
          // Goes on from the cursor where the first search stopped. At level 6 a match of 10
          // passed the first target of 8 but is below 16, so older positions are tried as well.
          Find(p, row_.extended_target, s, false);
          if (s.best > best) {
            best = s.best;
            pos = s.best_pos;
          }
        }
        if (level_ >= 4 && best >= 3 && best < static_cast<uint32_t>(row_.lazy_target)) {
          Search next;
          // Position p is not indexed yet, so this search sees only positions before p.
          Find(p + 1, row_.lazy_target, next, true);
          if (next.best > best) {
            // A longer match one byte later wins: the byte at p becomes a literal and the match
            // starts at the next position.
            EmitLiteral(p, true);
            ++p;
            best = next.best;
            pos = next.best_pos;
          }
        }
        // At distance 4,096 a 3-byte match is still kept; from 4,097 on it is sent as literals.
        if (best == 3 && p - pos > kFarMatch3) best = 2;
        if (best >= 3) {
          EmitMatch(p - pos, best);
          uint32_t remaining = best;
          while (remaining > 0) {
            // Positions inside the match are indexed too, so later matches can start there.
            index_->Insert(in_.data(), p);
            // This is the last position with three bytes to read. The rest of the match is skipped
            // without indexing, and p still lands just behind it.
            if (p == end_ - 2) {
              p += remaining;
              break;
            }
            ++p;
            --remaining;
          }
        } else {
          EmitLiteral(p, true);
          ++p;
        }
      }
      // At most three bytes are left here; no search follows, so they need no index entry.
      for (; p <= end_; ++p) EmitLiteral(p, false);
      CloseRun();
      index_.reset();
    }
    tokens_.push_back(0);
    // The end-of-block symbol is sent once and needs a code of its own.
    lit_counts_[256] = 1;
  }

  // ---- Block type -------------------------------------------------------------
  uint64_t StoredSize() const {
    // Each block costs 5 bytes of header, and empty input still needs one block. 65,536 bytes take
    // two blocks and 65,546 bytes in all.
    uint64_t blocks = std::max<uint64_t>(1, (uint64_t{n_} + kMaxStoredBlock - 1) / kMaxStoredBlock);
    return uint64_t{n_} + 5 * blocks;
  }

  uint64_t FixedSize() const {
    uint64_t bits = 0;
    for (int s = 0; s <= 143; ++s) bits += uint64_t{lit_counts_[s]} * 8;
    for (int s = 144; s <= 255; ++s) bits += uint64_t{lit_counts_[s]} * 9;
    bits += uint64_t{lit_counts_[256]} * 7;
    for (int s = 257; s <= 287; ++s) {
      int extra = s <= 285 ? kLengthExtra[s - 257] : 0;
      bits += uint64_t{lit_counts_[s]} * ((s <= 279 ? 7 : 8) + extra);
    }
    for (int d = 0; d < 32; ++d) bits += uint64_t{dist_counts_[d]} * (5 + kDistExtra[d]);
    // Adds the three block header bits before converting to bytes. Empty input has only the 7-bit
    // end code, so 10 bits give 2 bytes, against 5 when stored.
    return (bits + 3) / 8 + 1;
  }

  // Besides estimating the size, this builds the literal, distance and code-length trees that
  // Encode sends for a dynamic block.
  uint64_t DynamicSize() {
    if (BuildCodeLengths(lit_tree_, lit_counts_, 287, 15) ||
        BuildCodeLengths(std::span<CodeEntry>(dist_tree_), dist_counts_, highest_dist_code_, 15)) {
      return kNeverChosen;
    }
    uint64_t bits = 0;
    for (int s = 0; s <= 287; ++s) {
      int extra = (s >= 257 && s <= 285) ? kLengthExtra[s - 257] : 0;
      bits += uint64_t{lit_counts_[s]} * (lit_tree_[s].len + extra);
    }
    for (int d = 0; d < 32; ++d)
      bits += uint64_t{dist_counts_[d]} * (dist_tree_[d].len + kDistExtra[d]);
    lit_highest_ = 287;
    dist_highest_ = highest_dist_code_;
    cl_counts_.fill(0);
    ScanCodeLengths(lit_tree_, lit_highest_, cl_counts_);
    ScanCodeLengths(dist_tree_, dist_highest_, cl_counts_);
    BuildCodeLengths(cl_tree_, cl_counts_, 18, 7);
    cl_highest_pos_ = 3;
    // Finds the last code length in sending order that is used, so the unused tail can be dropped.
    // It stays at 3 or more because the format sends at least four lengths.
    for (int i = 18; i > 3; --i) {
      if (cl_tree_[kCodeLengthOrder[i]].len) {
        cl_highest_pos_ = i;
        break;
      }
    }
    bits += 3 * static_cast<uint64_t>(cl_highest_pos_);
    for (int s = 0; s <= 15; ++s) bits += uint64_t{cl_counts_[s]} * cl_tree_[s].len;
    // The repeat symbols 16, 17 and 18 carry 2, 3 and 7 extra bits.
    bits += uint64_t{cl_counts_[16]} * (cl_tree_[16].len + 2);
    bits += uint64_t{cl_counts_[17]} * (cl_tree_[17].len + 3);
    bits += uint64_t{cl_counts_[18]} * (cl_tree_[18].len + 7);
    return (bits + 3) / 8 + 1;
  }

  // ---- Output -------------------------------------------------------------------
  // Stored blocks of at most 65,535 bytes (LEN and NLEN are 16-bit fields).
  std::vector<uint8_t> Stored() {
    std::vector<uint8_t> out;
    uint32_t blocks = std::max<uint32_t>(1, (n_ + kMaxStoredBlock - 1) / kMaxStoredBlock);
    out.reserve(size_t{n_} + 5 * size_t{blocks});
    uint32_t pos = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
      uint32_t len = std::min(kMaxStoredBlock, n_ - pos);
      bool final = b + 1 == blocks;
      // The lowest bit marks the final block and the type bits are 0. Stored data is whole bytes,
      // so each header starts on a byte boundary. Three bytes of input begin with 01 03 00 FC FF.
      out.push_back(final ? 1 : 0);
      out.push_back(static_cast<uint8_t>(len));
      out.push_back(static_cast<uint8_t>(len >> 8));
      out.push_back(static_cast<uint8_t>(~len));
      out.push_back(static_cast<uint8_t>(~len >> 8));
      out.insert(out.end(), in_.begin() + pos, in_.begin() + pos + len);
      pos += len;
    }
    return out;
  }

  // Writes the whole input as one final block by replaying the tokens. A dynamic block uses the
  // trees left by DynamicSize; a fixed one overwrites them with the standard codes.
  std::vector<uint8_t> Encode(bool dynamic) {
    BitWriter w;
    w.bytes().reserve(tokens_.size() + 64);
    w.WriteBits(1, 1);
    w.WriteBits(dynamic ? 2 : 1, 2);
    if (dynamic) {
      // The header fields hold counts less their minimum: 257 literal codes, 1 distance code and 4
      // code lengths.
      w.WriteBits(static_cast<uint32_t>(lit_highest_ + 1 - 257), 5);
      w.WriteBits(static_cast<uint32_t>(dist_highest_), 5);
      w.WriteBits(static_cast<uint32_t>(cl_highest_pos_ + 1 - 4), 4);
      for (int i = 0; i <= cl_highest_pos_; ++i) w.WriteBits(cl_tree_[kCodeLengthOrder[i]].len, 3);
      SendCodeLengths(lit_tree_, lit_highest_, cl_tree_, w);
      SendCodeLengths(dist_tree_, dist_highest_, cl_tree_, w);
    } else {
      std::array<uint8_t, 288> lens{};
      std::fill(lens.begin(), lens.begin() + 144, 8);
      std::fill(lens.begin() + 144, lens.begin() + 256, 9);
      std::fill(lens.begin() + 256, lens.begin() + 280, 7);
      std::fill(lens.begin() + 280, lens.end(), 8);
      lit_tree_.fill(CodeEntry{});
      dist_tree_.fill(CodeEntry{});
      AssignCanonicalCodes(lit_tree_, lens, 287);
      std::array<uint8_t, 32> dlens;
      dlens.fill(5);
      AssignCanonicalCodes(dist_tree_, dlens, 31);
    }

    const uint8_t* t = tokens_.data();
    size_t i = 0;
    for (;;) {
      uint8_t c = t[i++];
      if (c == 0) break;
      if (c < kMatchToken) {
        for (int k = 0; k < c; ++k) w.WriteCode(lit_tree_[t[i++]]);
        continue;
      }
      uint32_t distance = static_cast<uint32_t>(t[i]) << 8 | t[i + 1];
      uint32_t length = t[i + 2] + 3u;
      i += 3;
      uint32_t code = kLengthCodes.code[length];
      w.WriteCode(lit_tree_[code]);
      // Length 258 read back from the byte 0xFF means the true length less 3 follows in two bytes;
      // it is sent as 16 bits after the code.
      if (deflate64_ && length == 258) {
        w.WriteBits(static_cast<uint32_t>(t[i]) << 8 | t[i + 1], 16);
        i += 2;
      } else if (kLengthExtra[code - 257]) {
        // Length 12 has code 265 with base 11, so the value 1 is sent in one extra bit.
        w.WriteBits(length - kLengthBase[code - 257], kLengthExtra[code - 257]);
      }
      int dcode = DistanceCode(distance, highest_dist_code_);
      w.WriteCode(dist_tree_[dcode]);
      if (kDistExtra[dcode]) w.WriteBits(distance - kDistBase[dcode], kDistExtra[dcode]);
    }
    w.WriteCode(lit_tree_[256]);
    w.Finish();
    return std::move(w.bytes());
  }

  const std::vector<uint8_t>& in_;
  const uint32_t n_;
  const int level_;
  const LevelRow row_;
  const bool deflate64_;
  const uint32_t largest_distance_;
  const uint32_t longest_match_;
  const int highest_dist_code_;

  uint32_t end_ = 0;
  std::unique_ptr<SequenceIndex> index_;
  std::vector<uint8_t> tokens_;
  bool run_open_ = false;
  size_t run_at_ = 0;
  int run_len_ = 0;

  std::array<uint32_t, 288> lit_counts_{};
  std::array<uint32_t, 32> dist_counts_{};
  std::array<uint32_t, 19> cl_counts_{};
  std::array<CodeEntry, 288> lit_tree_{};
  std::array<CodeEntry, 32> dist_tree_{};
  std::array<CodeEntry, 19> cl_tree_{};
  int lit_highest_ = 287;
  int dist_highest_ = 29;
  int cl_highest_pos_ = 18;
};

}  // namespace

// Replaces data with its compressed form. A bad level or size raises before data is touched; an
// exception during compression leaves data empty, because its contents were moved out by then.
void DeflateBytes(std::vector<uint8_t>& data, int16_t level, bool deflate64) {
  if (level < 0 || level > 9)
    errors::Raise(errors::kInvalidCall, L"Compression level must be 0 to 9");
  // Positions are kept as 32-bit numbers + 1, with 0 for none, so the size has to leave room for
  // that.
  if (data.size() > UINT32_MAX - 1)
    errors::Raise(errors::kOverflow, L"Input too large to compress");
  std::vector<uint8_t> input;
  input.swap(data);
  Compressor compressor(input, level, deflate64);
  data = compressor.Run();
}

}  // namespace basDeflate64File
