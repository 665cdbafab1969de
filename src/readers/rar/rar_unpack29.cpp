/*
 * Unpacks RAR 2.9-4 entries from a byte source into a sink. Decode writes literals and matches
 * into a 4 MB ring window from Huffman or PPMd blocks, with ReadTables starting each block; Flush
 * hands the window's bytes on and runs filters over the blocks they cover. Positions are 64-bit
 * counts masked to the window, and written_ trails unp_pos_. Window, tables, old distances and
 * filters carry over to a following solid entry, so solid entries must be unpacked in order on one
 * object, and after a failure they are refused until a non-solid entry resets the state.
 */
#include "readers/rar/rar_unpack29.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "readers/codecs/crc32.h"
#include "readers/rar/rar_ppmd.h"

namespace rarcodec {
namespace {

constexpr size_t kWindowSize = size_t{4} << 20;  // the format's largest dictionary
// Works because the window size is a power of two: position 4194305 masks to slot 1.
constexpr size_t kWindowMask = kWindowSize - 1;
// One megabyte, a quarter of the window, so finished bytes leave long before new ones overwrite
// them.
constexpr uint64_t kFlushAt = 1 << 20;
constexpr uint32_t kFilterMemory = 0x40000;  // the virtual machine's memory
constexpr size_t kMaxFilters = 8192;         // pending filters at one time
constexpr size_t kMaxFilterPrograms = 1024;

// Alphabet sizes for literals and lengths, distances, low distance bits and repeat lengths; kBC is
// the small code that carries the other codes' lengths. The 299 symbols are 256 literals, 15
// control symbols (256 to 270) and 28 length slots from 271 on.
constexpr int kNC = 299, kDC = 60, kLDC = 17, kRC = 28, kBC = 20;
constexpr int kTableSize = kNC + kDC + kLDC + kRC;

// Extra bits for each length slot, added to the base in kLDecode. Slot 8 has base 8 and one bit,
// so it covers 8 and 9, and slot 9 starts at 10.
constexpr uint8_t kLBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr uint8_t kLDecode[28] = {0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,
                                  24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
// Bases and extra bits for the distances of two-byte matches. The last slot reaches 192 + 63 =
// 255, so with the 1 added in Decode the distances run from 1 to 256.
constexpr uint8_t kSDDecode[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kSDBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct DistTables {
  uint32_t decode[kDC];
  uint8_t bits[kDC];
  // Each slot starts where the previous one ends: slots 0 to 3 are 0 to 3, then 4, 6, 8, 12, 16,
  // 24 and so on. The 60 slots together cover exactly 4194304 distances, the size of the window.
  DistTables() {
    // How many distance slots have each count of extra bits.
    constexpr uint8_t kCounts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32_t dist = 0;
    int slot = 0;
    for (int b = 0; b < 19; ++b)
      for (int n = 0; n < kCounts[b]; ++n, ++slot) {
        decode[slot] = dist;
        bits[slot] = static_cast<uint8_t>(b);
        dist += 1u << b;
      }
  }
};
const DistTables kDist;

// Reads the entry's packed bytes most significant bit first. Past the real
// end it supplies zero bytes and counts them, so a decoder can tell that it
// ran off the end of a truncated stream. Also the byte source of PPM blocks.
class BitIn final : public IPpmByteIn {
 public:
  explicit BitIn(IByteSource& src) : src_(src) {}

  // Unread bits sit at the top of acc_, so the next 16 are a plain shift. Decoders peek here
  // before they skip, which keeps nbits_ from falling below zero.
  uint32_t Peek16() {
    if (nbits_ < 16) Fill();
    return static_cast<uint32_t>(acc_ >> 48);
  }
  void Skip(int n) {
    acc_ <<= n;
    nbits_ -= n;
  }
  // n from 1 to 16.
  uint32_t Bits(int n) {
    const uint32_t v = Peek16() >> (16 - n);
    Skip(n);
    return v;
  }
  void Align() {
    if (nbits_ < 8) Fill();
    // Bytes are loaded whole, so nbits_ modulo 8 is what remains of the byte being read: with 61
    // bits held, 5 are dropped.
    Skip(nbits_ & 7);
  }
  int GetByte() override {
    if (nbits_ < 8) Fill();
    // Refuses a byte that would contain padding, so the PPM decoder sees the end of input and not
    // invented zeros.
    if (RealBits() < 8) return -1;
    const int b = static_cast<int>(acc_ >> 56);
    Skip(8);
    return b;
  }
  // Bits were taken beyond the end of the stream.
  bool Overrun() const { return RealBits() < 0; }
  // Fewer than a byte of real bits is left.
  bool Exhausted() {
    // Loads first, because an accumulator that is merely drained says nothing about what the
    // source still has.
    Fill();
    return RealBits() < 8;
  }

 private:
  // Padding always follows the real bits, so the difference is what is really left. With 3 real
  // bits and 2 padding bytes nbits_ is 19 and the result 3; taking 5 bits makes it -2.
  int64_t RealBits() const { return static_cast<int64_t>(nbits_) - 8 * static_cast<int64_t>(padded_); }
  void Fill() {
    // Stops with at least 57 bits held. Up to 56 there is room for one more byte, and the shift
    // below stays at zero or above.
    while (nbits_ <= 56) {
      if (pos_ == len_ && !Refill()) {
        // Zero bytes after the end; the count stays bounded by the caller's
        // overrun check, which stops decoding soon after.
        nbits_ += 8;
        if (padded_ < (1u << 30)) ++padded_;
        continue;
      }
      acc_ |= static_cast<uint64_t>(buf_[pos_++]) << (56 - nbits_);
      nbits_ += 8;
    }
  }
  bool Refill() {
    if (ended_) return false;
    len_ = src_.Read(buf_.data(), buf_.size());
    pos_ = 0;
    // Remembers the end, so the source is not read again after it returned nothing.
    if (len_ == 0) ended_ = true;
    return len_ != 0;
  }

  IByteSource& src_;
  std::vector<uint8_t> buf_ = std::vector<uint8_t>(1 << 16);  // off the stack
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  uint64_t acc_ = 0;
  int nbits_ = 0;
  uint32_t padded_ = 0;
};

// Bits of a filter's code bytes, read the same way; zeros past the end.
class MemBits {
 public:
  MemBits(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint32_t Peek16() const {
    uint32_t v = 0;
    // Three bytes hold 16 bits from any offset within a byte: at bit offset 3 the shift is 5,
    // leaving 24 - 3 - 5 = 16 bits.
    for (size_t i = 0; i < 3; ++i) {
      const size_t at = bit_ / 8 + i;
      v = (v << 8) | (at < n_ ? p_[at] : 0);
    }
    return (v >> (8 - bit_ % 8)) & 0xFFFF;
  }
  void Skip(int n) { bit_ += static_cast<size_t>(n); }
  uint32_t Bits(int n) {
    const uint32_t v = Peek16() >> (16 - n);
    Skip(n);
    return v;
  }
  // The filter's number encoding: 4, 8, 16 or 32 bits behind a 2-bit tag.
  uint32_t ReadNumber() {
    uint32_t data = Peek16();
    switch (data & 0xC000) {
      case 0:
        Skip(6);
        return (data >> 10) & 0xF;
      case 0x4000:
        // Four zero bits after the tag mark a small negative number in 32-bit wraparound: a
        // following byte of 0xFE gives 0xFFFFFFFE, which is -2.
        if ((data & 0x3C00) == 0) {
          Skip(14);
          return 0xFFFFFF00u | ((data >> 2) & 0xFF);
        }
        Skip(10);
        return (data >> 6) & 0xFF;
      case 0x8000:
        Skip(2);
        return Bits(16);
      default: {
        Skip(2);
        // Read in its own statement because the order of two Bits calls inside one expression
        // would not be fixed.
        const uint32_t high = Bits(16);
        return (high << 16) | Bits(16);
      }
    }
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t bit_ = 0;
};

// A canonical Huffman code of up to 15-bit lengths, decoded through a table
// of the first 10 bits and, for longer codes, by comparing the left-justified
// limits of each length.
class Huffman {
 public:
  static constexpr uint16_t kInvalid = 0xFFFF;

  // limit_[len] is the first 16-bit left-justified value above all codes of that length or
  // shorter, and pos_[len] the index of its first symbol. Lengths 1, 2, 2 give limits 0x8000 and
  // 0x10000 and positions 0 and 1. n must not exceed kNC, the size of symbols_.
  void Build(const uint8_t* lengths, int n) {
    uint32_t count[16] = {};
    for (int i = 0; i < n; ++i) ++count[lengths[i] & 15];
    // Length 0 means the symbol is unused; counting those would shift every position.
    count[0] = 0;
    limit_[0] = 0;
    pos_[0] = 0;
    uint32_t code = 0;
    for (int len = 1; len < 16; ++len) {
      code += count[len] << (16 - len);
      limit_[len] = code;
      pos_[len] = pos_[len - 1] + count[len - 1];
    }
    uint32_t offs[16];
    // Placing symbols advances the offsets, while pos_ must keep the starting values for Symbol.
    std::memcpy(offs, pos_, sizeof(offs));
    used_ = 0;
    for (int i = 0; i < n; ++i)
      if (lengths[i] & 15) {
        symbols_[offs[lengths[i] & 15]++] = static_cast<uint16_t>(i);
        ++used_;
      }
    for (uint32_t q = 0; q < (1u << kQuick); ++q) {
      // The bits below the first 10 are zero here; they cannot change the result for a code of at
      // most 10 bits.
      const uint32_t bf = q << (16 - kQuick);
      int len = 1;
      while (len <= kQuick && bf >= limit_[len]) ++len;
      if (len > kQuick) {
        // Zero sends Decode to the search by length.
        quick_len_[q] = 0;
        continue;
      }
      quick_len_[q] = static_cast<uint8_t>(len);
      quick_sym_[q] = Symbol(bf, len);
    }
  }

  uint32_t Decode(BitIn& in) const {
    const uint32_t bf = in.Peek16();
    const uint32_t q = bf >> (16 - kQuick);
    if (quick_len_[q]) {
      in.Skip(quick_len_[q]);
      return quick_sym_[q];
    }
    // The table has ruled out lengths up to 10. Length 15 is taken without a test, so the loop
    // always ends within the 16 bits peeked.
    int len = kQuick + 1;
    while (len < 15 && bf >= limit_[len]) ++len;
    in.Skip(len);
    return Symbol(bf, len);
  }

 private:
  static constexpr int kQuick = 10;
  // An incomplete code's unused patterns give the first symbol, as the
  // archiver's own reader does; an empty code gives kInvalid.
  uint16_t Symbol(uint32_t bf, int len) const {
    if (used_ == 0) return kInvalid;
    // The distance from the first code of this length, in steps of one code. With lengths 1, 2, 2
    // and bits 0xC000, len is 2 and dist is 0x4000 >> 14 = 1, so the index is 1 + 1 = 2.
    const uint32_t dist = bf >= limit_[len - 1] ? (bf - limit_[len - 1]) >> (16 - len) : 0;
    const uint32_t idx = pos_[len] + dist;
    return idx < used_ ? symbols_[idx] : symbols_[0];
  }

  uint32_t limit_[16] = {};
  uint32_t pos_[16] = {};
  uint32_t used_ = 0;
  uint16_t symbols_[kNC] = {};
  uint8_t quick_len_[1 << kQuick] = {};
  uint16_t quick_sym_[1 << kQuick] = {};
};

enum class FilterType { kUnknown, kE8, kE8E9, kItanium, kDelta, kRgb, kAudio };

// Filter programs are not executed: a program counts as one of the six standard filters when both
// its length and its CRC-32 match. Anything else stays kUnknown, which makes RunFilter fail and
// Flush report kUnsupported.
FilterType IdentifyFilter(const uint8_t* code, size_t n) {
  struct Known {
    size_t length;
    uint32_t crc;
    FilterType type;
  };
  static constexpr Known kKnown[] = {
      {53, 0xAD576887u, FilterType::kE8},       {57, 0x3CD7E57Eu, FilterType::kE8E9},
      {120, 0x3769893Fu, FilterType::kItanium}, {29, 0x0E06077Du, FilterType::kDelta},
      {149, 0x1C2C5DC8u, FilterType::kRgb},     {216, 0xBC85E701u, FilterType::kAudio},
  };
  const uint32_t crc = ~crc32_detail::Update(0xFFFFFFFFu, code, n);
  for (const auto& k : kKnown)
    if (k.length == n && k.crc == crc) return k.type;
  return FilterType::kUnknown;
}

// What is remembered about a program between uses: last_length serves a descriptor that omits its
// length, and exec_count goes into register 5.
struct FilterProgram {
  FilterType type = FilterType::kUnknown;
  uint32_t last_length = 0;
  uint32_t exec_count = 0;
};

// One use of a program on one block of output. The native filters read only r[0], the channel
// count or width, and r[1].
struct PendingFilter {
  FilterType type = FilterType::kUnknown;
  uint64_t start = 0;  // absolute position in the unpacked stream
  uint32_t length = 0;
  uint32_t r[7] = {};
};

uint32_t Get32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Four bytes are loaded, so count plus the shift within the byte must not exceed 32; the widest
// field here needs 20 + 7. A count of zero would shift by 32, which is undefined.
uint32_t ItaniumBits(const uint8_t* data, uint32_t bit_pos, uint32_t count) {
  const uint32_t at = bit_pos / 8, shift = bit_pos & 7;
  uint32_t v = Get32(data + at) >> shift;
  return v & (0xFFFFFFFFu >> (32 - count));
}
void ItaniumSetBits(uint8_t* data, uint32_t value, uint32_t bit_pos, uint32_t count) {
  const uint32_t at = bit_pos / 8, shift = bit_pos & 7;
  uint32_t and_mask = ~((0xFFFFFFFFu >> (32 - count)) << shift);
  value <<= shift;
  for (int i = 0; i < 4; ++i) {
    data[at + i] = static_cast<uint8_t>((data[at + i] & and_mask) | value);
    // Ones move in from the top so that bits above the field survive in the later bytes. The value
    // must already fit in count bits, or it would spill over them.
    and_mask = (and_mask >> 8) | 0xFF000000u;
    value >>= 8;
  }
}

// Runs a standard filter over mem[0, size). The result is at *out_offset.
bool RunFilter(const PendingFilter& f, std::vector<uint8_t>& mem, uint32_t size, uint32_t file_offset,
               uint32_t* out_offset) {
  uint8_t* data = mem.data();
  *out_offset = 0;
  switch (f.type) {
    case FilterType::kE8:
    case FilterType::kE8E9: {
      // The lower bound also keeps the unsigned size - 4 below from wrapping.
      if (size >= kFilterMemory || size < 4) return false;
      constexpr uint32_t kFileSize = 0x1000000;
      const uint8_t second = f.type == FilterType::kE8E9 ? 0xE9 : 0xE8;
      // The bound leaves room for the four address bytes: in a block of 10 the last opcode
      // considered is at 5, with its address at 6 to 9.
      for (uint32_t pos = 0; pos < size - 4;) {
        const uint8_t b = data[pos++];
        if (b != 0xE8 && b != second) continue;
        // Position of the address within the entry, not within the block, since the packed
        // addresses count from the entry's start.
        const uint32_t offset = pos + file_offset;
        const uint32_t addr = Get32(data + pos);
        // Turns an absolute address back into a relative one. At offset 0x100 a stored 0x500
        // becomes 0x400. A negative value that offset brings to zero or above gets 0x1000000
        // added, and addresses outside both ranges stay unchanged.
        if (addr & 0x80000000u) {
          if (((addr + offset) & 0x80000000u) == 0) Put32(data + pos, addr + kFileSize);
        } else if ((addr - kFileSize) & 0x80000000u) {
          Put32(data + pos, addr - offset);
        }
        // Steps over the address even if it was left alone, so its bytes are not taken for
        // opcodes.
        pos += 4;
      }
      return true;
    }
    case FilterType::kItanium: {
      if (size >= kFilterMemory || size < 21) return false;
      static constexpr uint8_t kMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
      uint32_t block = file_offset >> 4;
      // The last slot's opcode starts at bit 124 and its read touches bytes 15 to 18, so the
      // margin of 21 keeps it inside the block.
      for (uint32_t pos = 0; pos < size - 21; pos += 16, ++block) {
        uint8_t* p = data + pos;
        // The low five bits choose the layout of the 16-byte bundle; kMasks then tells which of
        // its three slots may hold a branch.
        const int kind = (p[0] & 0x1F) - 0x10;
        if (kind < 0) continue;
        const uint8_t mask = kMasks[kind];
        if (!mask) continue;
        for (uint32_t i = 0; i <= 2; ++i) {
          if (!(mask & (1u << i))) continue;
          // Slots are 41 bits wide behind the 5 layout bits, so they start at bits 5, 46 and 87.
          const uint32_t start = i * 41 + 5;
          if (ItaniumBits(p, start + 37, 4) == 5) {
            const uint32_t offset = ItaniumBits(p, start + 13, 20);
            // Targets count in 16-byte bundles, hence the bundle number is subtracted, modulo 20
            // bits.
            ItaniumSetBits(p, (offset - block) & 0xFFFFF, start + 13, 20);
          }
        }
      }
      return true;
    }
    case FilterType::kDelta: {
      const uint32_t channels = f.r[0];
      // The output goes right behind the input in the same memory, so a block may fill only half
      // of it.
      if (size > kFilterMemory / 2 || channels > 1024 || channels == 0) return false;
      uint32_t src = 0;
      // The input holds each channel's differences in one run, and the output interleaves them.
      // Two channels with input 1, 2, 3, 4 give 255, 253, 253, 249: channel 0 is 0-1 and 255-2,
      // channel 1 is 0-3 and 253-4, modulo 256.
      for (uint32_t c = 0; c < channels; ++c) {
        uint8_t prev = 0;
        for (uint32_t d = size + c; d < 2 * size; d += channels) data[d] = prev = static_cast<uint8_t>(prev - data[src++]);
      }
      *out_offset = size;
      return true;
    }
    case FilterType::kRgb: {
      const uint32_t width = f.r[0] - 3, pos_r = f.r[1];
      if (size > kFilterMemory / 2 || size < 3 || width > size || pos_r > 2 || f.r[0] < 3) return false;
      const uint8_t* src = data;
      uint8_t* dest = data + size;
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t prev = 0;
        for (uint32_t i = c; i < size; i += 3) {
          uint32_t predicted = prev;
          // Before this point upper - 3 would lie in front of dest, so those bytes are predicted
          // from the previous one of their channel alone.
          if (i >= width + 3) {
            const uint8_t* upper = dest + i - width;
            const uint32_t up = upper[0], up_left = *(upper - 3);
            // Picks whichever of the three neighbours is nearest to prev + up - up_left, with ties
            // going to prev and then to up. For 10, 20 and 15 the estimate is 15 and up_left wins.
            predicted = prev + up - up_left;
            const int pa = std::abs(static_cast<int>(predicted - prev));
            const int pb = std::abs(static_cast<int>(predicted - up));
            const int pc = std::abs(static_cast<int>(predicted - up_left));
            if (pa <= pb && pa <= pc)
              predicted = prev;
            else if (pb <= pc)
              predicted = up;
            else
              predicted = up_left;
          }
          prev = static_cast<uint8_t>(predicted - *src++);
          dest[i] = static_cast<uint8_t>(prev);
        }
      }
      // The middle byte of each triple was subtracted from its two neighbours when packing and is
      // added back once all three channels are complete.
      for (uint32_t i = pos_r; i + 2 < size; i += 3) {
        const uint8_t g = dest[i + 1];
        dest[i] = static_cast<uint8_t>(dest[i] + g);
        dest[i + 2] = static_cast<uint8_t>(dest[i + 2] + g);
      }
      *out_offset = size;
      return true;
    }
    case FilterType::kAudio: {
      const uint32_t channels = f.r[0];
      if (size > kFilterMemory / 2 || channels > 128 || channels == 0) return false;
      const uint8_t* src = data;
      uint8_t* dest = data + size;
      for (uint32_t c = 0; c < channels; ++c) {
        uint32_t prev_byte = 0, prev_delta = 0, dif[7] = {};
        int d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
        for (uint32_t i = c, count = 0; i < size; i += channels, ++count) {
          // The order matters: d3 takes the old d2, and d2 is computed from the old d1 before d1
          // is replaced.
          d3 = d2;
          d2 = static_cast<int>(prev_delta) - d1;
          d1 = static_cast<int>(prev_delta);
          // Works in eighths: the previous byte counts 8, and the three delta terms are weighted
          // by k1 to k3, which adapt below.
          uint32_t predicted = 8 * prev_byte + static_cast<uint32_t>(k1 * d1 + k2 * d2 + k3 * d3);
          predicted = (predicted >> 3) & 0xFF;
          const uint32_t cur = *src++;
          predicted -= cur;
          dest[i] = static_cast<uint8_t>(predicted);
          prev_delta = static_cast<uint32_t>(static_cast<int8_t>(static_cast<uint8_t>(predicted - prev_byte)));
          prev_byte = static_cast<uint8_t>(predicted);
          const int d = static_cast<int8_t>(static_cast<uint8_t>(cur)) * 8;
          // dif[0] sums the error as it stands; each later pair sums what it would be with one
          // delta term subtracted or added.
          dif[0] += std::abs(d);
          dif[1] += std::abs(d - d1);
          dif[2] += std::abs(d + d1);
          dif[3] += std::abs(d - d2);
          dif[4] += std::abs(d + d2);
          dif[5] += std::abs(d - d3);
          dif[6] += std::abs(d + d3);
          // After a channel's first byte and then every 32 bytes, the candidate with the smallest
          // sum moves one weight by one step, and all sums restart. The tests keep the weights
          // between -17 and 16.
          if ((count & 0x1F) == 0) {
            uint32_t min_dif = dif[0], which = 0;
            dif[0] = 0;
            for (uint32_t j = 1; j < 7; ++j) {
              if (dif[j] < min_dif) {
                min_dif = dif[j];
                which = j;
              }
              dif[j] = 0;
            }
            switch (which) {
              case 1: if (k1 >= -16) --k1; break;
              case 2: if (k1 < 16) ++k1; break;
              case 3: if (k2 >= -16) --k2; break;
              case 4: if (k2 < 16) ++k2; break;
              case 5: if (k3 >= -16) --k3; break;
              case 6: if (k3 < 16) ++k3; break;
              default: break;
            }
          }
        }
      }
      *out_offset = size;
      return true;
    }
    case FilterType::kUnknown:
      break;
  }
  return false;
}

}  // namespace

class cRarUnpack29::Impl {
 public:
  explicit Impl(size_t ppm_cap) : ppm_cap_(ppm_cap), window_(kWindowSize, 0) {}

  UnpackStatus Unpack(IByteSource& src, IByteSink& out, uint64_t size, bool solid) {
    if (!solid) {
      Reset();
    } else if (!state_ok_) {
      return UnpackStatus::kBadData;  // the entry builds on one that did not decode
    }
    // Stays false until the entry has succeeded completely, so any early return blocks the solid
    // entries that build on this one.
    state_ok_ = false;
    BitIn bits(src);
    in_ = &bits;
    sink_ = &out;
    // Positions run on through a solid series, while filters need offsets within the entry; Flush
    // subtracts this base.
    entry_base_ = unp_pos_;
    written_ = unp_pos_;
    end_pos_ = unp_pos_ + size;
    status_ = UnpackStatus::kOk;
    UnpackStatus st = UnpackStatus::kOk;
    // A solid entry goes on with the previous tables unless the last block's end mark announced
    // new ones.
    if ((!solid || !tables_read_) && !ReadTables()) st = UnpackStatus::kBadData;
    if (st == UnpackStatus::kOk) st = Decode();
    if (st == UnpackStatus::kOk && !Flush()) st = status_;
    // Both point to objects that end with this call; PpmIn answers -1 while in_ is null.
    in_ = nullptr;
    sink_ = nullptr;
    if (st == UnpackStatus::kOk) state_ok_ = true;
    return st;
  }

  // The PPM model reads through this, whichever entry's stream is current.
  class PpmIn final : public IPpmByteIn {
   public:
    explicit PpmIn(Impl& o) : o_(o) {}
    int GetByte() override { return o_.in_ ? o_.in_->GetByte() : -1; }

   private:
    Impl& o_;
  };

 private:
  void Reset() {
    // Clears only the part used since the last reset, so small entries do not pay for 4 MB. It has
    // to come before unp_pos_ is zeroed.
    std::fill(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(unp_pos_ + 8, window_.size())), 0);
    unp_pos_ = written_ = 0;
    std::memset(old_dist_, 0, sizeof(old_dist_));
    last_length_ = 0;
    std::memset(old_table_, 0, sizeof(old_table_));
    esc_char_ = 2;
    ppm_block_ = false;
    tables_read_ = false;
    programs_.clear();
    pending_.clear();
    last_filter_ = 0;
    prev_low_dist_ = 0;
    low_dist_rep_ = 0;
  }

  bool ReadTables() {
    BitIn& in = *in_;
    in.Align();
    const uint32_t bf = in.Peek16();
    // The peeked bits are not skipped here, because DecodeInit reads the same byte as its flags.
    if (bf & 0x8000) {
      ppm_block_ = true;
      // Created at the first PPM block and then kept, even over Reset, since a later block may
      // continue the existing model.
      if (!ppm_) ppm_ = std::make_unique<cRarPpmd>(ppm_cap_);
      return ppm_->DecodeInit(ppm_in_, esc_char_);
    }
    ppm_block_ = false;
    prev_low_dist_ = 0;
    low_dist_rep_ = 0;
    // Without this bit the new lengths are differences from zero; with it they build on the
    // previous tables.
    if (!(bf & 0x4000)) std::memset(old_table_, 0, sizeof(old_table_));
    in.Skip(2);

    uint8_t bit_lengths[kBC];
    for (int i = 0; i < kBC;) {
      const uint32_t len = in.Bits(4);
      // 15 is an escape: a following 0 means a real length of 15, any other value a run of that
      // many plus two zeros, so 15 then 3 gives five zeros.
      if (len == 15) {
        uint32_t zeros = in.Bits(4);
        if (zeros == 0) {
          bit_lengths[i++] = 15;
        } else {
          for (zeros += 2; zeros > 0 && i < kBC; --zeros) bit_lengths[i++] = 0;
        }
      } else {
        bit_lengths[i++] = static_cast<uint8_t>(len);
      }
    }
    Huffman bc;
    bc.Build(bit_lengths, kBC);

    uint8_t table[kTableSize];
    for (int i = 0; i < kTableSize;) {
      // Padding zeros can still decode to valid symbols, so a truncated table has to be caught
      // here and again after the loop.
      if (in.Overrun()) return false;
      const uint32_t n = bc.Decode(in);
      if (n == Huffman::kInvalid) return false;
      if (n < 16) {
        // Lengths are sent as differences modulo 16: an old 14 and a symbol 3 give 1.
        table[i] = static_cast<uint8_t>((n + old_table_[i]) & 0xF);
        ++i;
      } else if (n < 18) {
        // Symbol 16 repeats the previous length 3 to 10 times and 17 repeats it 11 to 138 times;
        // 18 and 19 do the same with zeros. A repeat as the first symbol has nothing to copy and
        // is refused.
        uint32_t count = n == 16 ? in.Bits(3) + 3 : in.Bits(7) + 11;
        if (i == 0) return false;
        for (; count > 0 && i < kTableSize; --count, ++i) table[i] = table[i - 1];
      } else {
        uint32_t count = n == 18 ? in.Bits(3) + 3 : in.Bits(7) + 11;
        for (; count > 0 && i < kTableSize; --count) table[i++] = 0;
      }
    }
    if (in.Overrun()) return false;
    tables_read_ = true;
    // Saved only when the whole table was read, as the base for the next block's differences.
    std::memcpy(old_table_, table, sizeof(table));
    ld_.Build(table, kNC);
    dd_.Build(table + kNC, kDC);
    ldd_.Build(table + kNC + kDC, kLDC);
    rd_.Build(table + kNC + kDC + kLDC, kRC);
    return true;
  }

  void Copy(uint32_t length, uint64_t dist) {
    size_t dst = unp_pos_ & kWindowMask;
    // Masking keeps every distance inside the window, including one that reaches back before the
    // first byte.
    size_t src = (unp_pos_ - dist) & kWindowMask;
    uint8_t* w = window_.data();
    unp_pos_ += length;
    if (dst + length <= kWindowSize && src + length <= kWindowSize) {
      uint32_t i = 0;
      if (dist >= 8)  // 8-byte steps never read a byte this copy has yet to write
        for (; i + 8 <= length; i += 8) std::memcpy(w + dst + i, w + src + i, 8);
      // Has to run forward byte by byte when the ranges overlap: distance 1 and length 5 repeat
      // the last byte five times, which memmove would not do.
      for (; i < length; ++i) w[dst + i] = w[src + i];
      return;
    }
    for (uint32_t i = 0; i < length; ++i) {
      w[dst] = w[src];
      dst = (dst + 1) & kWindowMask;
      src = (src + 1) & kWindowMask;
    }
  }

  void InsertOldDist(uint32_t dist) {
    old_dist_[3] = old_dist_[2];
    old_dist_[2] = old_dist_[1];
    old_dist_[1] = old_dist_[0];
    old_dist_[0] = dist;
  }

  bool AddFilter(uint8_t first, const uint8_t* code, size_t n) {
    MemBits mb(code, n);
    uint32_t num = last_filter_;
    // Number 0 drops all programs and pending filters and starts anew; 3 selects index 2. Without
    // the flag the last program is used again, and an index equal to the count introduces a new
    // one.
    if (first & 0x80) {
      num = mb.ReadNumber();
      if (num == 0) {
        programs_.clear();
        pending_.clear();
      } else {
        --num;
      }
    }
    if (num > programs_.size()) return false;
    last_filter_ = num;
    const bool is_new = num == programs_.size();
    if (is_new) {
      if (num > kMaxFilterPrograms) return false;
      programs_.emplace_back();
    } else {
      ++programs_[num].exec_count;
    }
    FilterProgram& prog = programs_[num];
    PendingFilter f;
    uint32_t start = mb.ReadNumber();
    if (first & 0x40) start += 258;
    const uint32_t length = (first & 0x20) ? mb.ReadNumber() : prog.last_length;
    prog.last_length = length;
    // Relative to the current position, so the block usually lies in output still to be decoded;
    // Flush waits for it.
    f.start = unp_pos_ + start;
    f.length = length;
    // Defaults go in first, because the mask below may replace any of the seven registers.
    f.r[3] = 0x3C000;
    f.r[4] = length;
    f.r[5] = prog.exec_count;
    if (first & 0x10) {
      const uint32_t mask = mb.Bits(7);
      for (int i = 0; i < 7; ++i)
        if (mask & (1u << i)) f.r[i] = mb.ReadNumber();
    }
    // The code bytes come after the registers in the descriptor, so they cannot be read any
    // earlier.
    if (is_new) {
      const uint32_t code_size = mb.ReadNumber();
      if (code_size == 0 || code_size >= 0x10000) return false;
      std::vector<uint8_t> program(code_size);
      for (auto& b : program) b = static_cast<uint8_t>(mb.Bits(8));
      prog.type = IdentifyFilter(program.data(), program.size());
    }
    f.type = prog.type;
    if (first & 0x08) {
      const uint32_t data_size = mb.ReadNumber();
      if (data_size > 0x2000 - 0x40) return false;  // static data; no standard filter reads it
    }
    if (length > kFilterMemory) return false;
    if (pending_.size() >= kMaxFilters) return false;
    pending_.push_back(f);
    return true;
  }

  // Hands the window's bytes from written_ up to unp_pos_ to the sink, through
  // the filters whose blocks are complete; stops before a block still growing.
  bool Flush() {
    while (!pending_.empty()) {
      PendingFilter& f = pending_.front();
      if (f.start < written_) {  // its block has been written already
        pending_.pop_front();
        continue;
      }
      // An unfinished block holds back everything from its start. With a start of 500, a length of
      // 100 and unp_pos_ at 550, bytes go out up to 500. The minimum covers a block that starts
      // beyond the decoded data.
      if (f.start + f.length > unp_pos_) return WriteWindow(std::min(f.start, unp_pos_));
      if (!WriteWindow(f.start)) return false;
      if (filter_mem_.empty()) filter_mem_.resize(kFilterMemory + 8);
      // Filters work on a copy: later matches refer to the unfiltered bytes, which must stay in
      // the window.
      for (uint32_t i = 0; i < f.length; ++i) filter_mem_[i] = window_[(f.start + i) & kWindowMask];
      const uint32_t file_offset = static_cast<uint32_t>(f.start - entry_base_);
      uint32_t out_offset = 0;
      if (!RunFilter(f, filter_mem_, f.length, file_offset, &out_offset)) {
        status_ = f.type == FilterType::kUnknown ? UnpackStatus::kUnsupported : UnpackStatus::kBadData;
        return false;
      }
      const uint64_t start = f.start;
      const uint32_t length = f.length;
      pending_.pop_front();
      // A following filter over the same block works on this one's output.
      while (!pending_.empty() && pending_.front().start == start && pending_.front().length == length) {
        // Filters read from offset 0, so a result placed behind its input is moved to the front
        // first.
        if (out_offset != 0) std::memmove(filter_mem_.data(), filter_mem_.data() + out_offset, length);
        if (!RunFilter(pending_.front(), filter_mem_, length, file_offset, &out_offset)) {
          status_ = pending_.front().type == FilterType::kUnknown ? UnpackStatus::kUnsupported
                                                                 : UnpackStatus::kBadData;
          return false;
        }
        pending_.pop_front();
      }
      if (!Emit(filter_mem_.data() + out_offset, length)) return false;
      // Advanced after Emit, which uses written_ to find where the entry ends.
      written_ = start + length;
    }
    return WriteWindow(unp_pos_);
  }

  bool WriteWindow(uint64_t to) {
    while (written_ < to) {
      const size_t at = written_ & kWindowMask;
      // A range crossing the end of the ring goes out in two pieces.
      const size_t n = static_cast<size_t>(std::min<uint64_t>(to - written_, kWindowSize - at));
      if (!Emit(window_.data() + at, n)) return false;
      written_ += n;
    }
    return true;
  }

  // Passes bytes at written_ on, cut at the entry's declared end.
  bool Emit(const uint8_t* p, size_t n) {
    // Bytes past the declared size are dropped but count as success, so the callers still move
    // written_ forward.
    if (written_ >= end_pos_) return true;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n, end_pos_ - written_));
    if (take && !sink_->Write(p, take)) {
      status_ = UnpackStatus::kWriteFailed;
      return false;
    }
    return true;
  }

  UnpackStatus Decode() {
    BitIn& in = *in_;
    uint8_t* w = window_.data();
    for (;;) {
      if (in.Overrun()) return UnpackStatus::kBadData;
      if (unp_pos_ - written_ >= kFlushAt) {
        if (!Flush()) return status_;
        // Only a filter block that never completes can hold back this much. Decoding on would
        // overwrite bytes not yet handed out.
        if (unp_pos_ - written_ > kWindowSize / 2) return UnpackStatus::kBadData;
      }
      // Decoding continues past the last byte to pick up the end mark, which decides whether a
      // following solid entry reads new tables.
      const bool at_end = unp_pos_ >= end_pos_;
      if (at_end && unp_pos_ - end_pos_ > kWindowSize / 2) return UnpackStatus::kBadData;
      if (ppm_block_) {
        // Past the declared size only the end-of-entry escape may follow.
        const int ch = ppm_->DecodeChar();
        if (ch < 0) {
          ppm_block_ = false;
          tables_read_ = false;
          return at_end ? UnpackStatus::kOk : UnpackStatus::kBadData;
        }
        // The byte after the escape selects the action: 0 a new block, 2 the end of the entry, 3 a
        // filter, 4 a match, 5 a run.
        if (ch == esc_char_) {
          const int next = ppm_->DecodeChar();
          if (next == 0) {
            if (!ReadTables()) return UnpackStatus::kBadData;
            continue;
          }
          if (next == 2 || next < 0) return UnpackStatus::kOk;
          if (at_end) return UnpackStatus::kOk;
          if (next == 3) {
            if (!PpmFilter()) return UnpackStatus::kBadData;
            continue;
          }
          if (next == 4) {
            uint32_t dist = 0, length = 0;
            for (int i = 0; i < 4; ++i) {
              const int c = ppm_->DecodeChar();
              if (c < 0) return UnpackStatus::kBadData;
              if (i == 3)
                length = static_cast<uint32_t>(c);
              else
                dist = (dist << 8) + static_cast<uint32_t>(c);
            }
            // The distance comes as three bytes, high first, followed by the length: 0, 1, 0, 5
            // mean distance 258 and length 37.
            Copy(length + 32, dist + 2);
            continue;
          }
          if (next == 5) {
            const int c = ppm_->DecodeChar();
            if (c < 0) return UnpackStatus::kBadData;
            // Distance 1 repeats the previous byte, here 4 to 259 times.
            Copy(static_cast<uint32_t>(c) + 4, 1);
            continue;
          }
        }
        if (at_end) return UnpackStatus::kOk;
        // An escape followed by any other code also arrives here and stands for the escape byte
        // itself.
        w[unp_pos_++ & kWindowMask] = static_cast<uint8_t>(ch);
        continue;
      }

      // A stream may stop right after its last byte without an end mark, which is still a complete
      // entry.
      if (at_end && in.Exhausted()) return UnpackStatus::kOk;
      uint32_t sym = ld_.Decode(in);
      if (sym < 256) {
        if (at_end) return UnpackStatus::kOk;  // more than the entry holds
        w[unp_pos_++ & kWindowMask] = static_cast<uint8_t>(sym);
        continue;
      }
      if (sym == Huffman::kInvalid) return UnpackStatus::kBadData;
      if (sym == 256) {
        // Bit 1 means new tables within this entry. 01 ends the entry and has the next solid one
        // read new tables, and 00 ends it with the tables kept.
        const uint32_t bf = in.Peek16();
        bool new_table, new_file;
        if (bf & 0x8000) {
          new_table = true;
          new_file = false;
          in.Skip(1);
        } else {
          new_file = true;
          new_table = (bf & 0x4000) != 0;
          in.Skip(2);
        }
        tables_read_ = !new_table;
        if (new_file) return UnpackStatus::kOk;
        if (!ReadTables()) return UnpackStatus::kBadData;
        continue;
      }
      if (at_end) return UnpackStatus::kOk;
      if (sym >= 271) {
        sym -= 271;
        // Symbol 280 is slot 9, base 10, so with one extra bit the length is 13 or 14.
        uint32_t length = kLDecode[sym] + 3u;
        if (kLBits[sym]) length += in.Bits(kLBits[sym]);
        const uint32_t dn = dd_.Decode(in);
        if (dn >= kDC) return UnpackStatus::kBadData;
        uint32_t dist = kDist.decode[dn] + 1;
        const int db = kDist.bits[dn];
        if (db > 0) {
          // Slots from 10 on have four or more extra bits: the upper ones are raw, the lowest four
          // have their own code. Slot 12 with raw bit 1 and low value 3 gives 65 + 16 + 3 = 84.
          if (dn > 9) {
            if (db > 4) dist += in.Bits(db - 4) << 4;
            if (low_dist_rep_ > 0) {
              --low_dist_rep_;
              dist += prev_low_dist_;
            } else {
              const uint32_t low = ldd_.Decode(in);
              if (low >= kLDC) return UnpackStatus::kBadData;
              // Reuses the last low value for this distance and the next 15 that need one.
              if (low == 16) {
                low_dist_rep_ = 15;
                dist += prev_low_dist_;
              } else {
                dist += low;
                prev_low_dist_ = low;
              }
            }
          } else {
            dist += in.Bits(db);
          }
        }
        // Far matches are longer than coded: one byte from 0x2000 on and two from 0x40000, so a
        // coded 3 becomes 5 there.
        if (dist >= 0x2000) {
          ++length;
          if (dist >= 0x40000) ++length;
        }
        InsertOldDist(dist);
        last_length_ = length;
        Copy(length, dist);
        continue;
      }
      if (sym == 257) {
        const uint8_t first = static_cast<uint8_t>(in.Bits(8));
        // Descriptor lengths 1 to 6 fit in the first byte; 7 takes another byte and adds 7, and 8
        // takes a 16-bit length.
        uint32_t length = (first & 7) + 1u;
        if (length == 7)
          length = in.Bits(8) + 7;
        else if (length == 8)
          length = in.Bits(16);
        std::vector<uint8_t> code(length);
        for (auto& b : code) b = static_cast<uint8_t>(in.Bits(8));
        if (in.Overrun() || !AddFilter(first, code.data(), code.size())) return UnpackStatus::kBadData;
        continue;
      }
      if (sym == 258) {
        // Repeats the last match whole. After a reset there is none yet, and the symbol does
        // nothing.
        if (last_length_) Copy(last_length_, old_dist_[0]);
        continue;
      }
      if (sym < 263) {
        const uint32_t idx = sym - 259;
        const uint32_t dist = old_dist_[idx];
        // Moves the chosen distance to the front: index 2 of 10, 20, 30, 40 gives 30, 10, 20, 40.
        for (uint32_t i = idx; i > 0; --i) old_dist_[i] = old_dist_[i - 1];
        old_dist_[0] = dist;
        const uint32_t ln = rd_.Decode(in);
        if (ln >= kRC) return UnpackStatus::kBadData;
        uint32_t length = kLDecode[ln] + 2u;
        if (kLBits[ln]) length += in.Bits(kLBits[ln]);
        last_length_ = length;
        Copy(length, dist);
        continue;
      }
      if (sym < 271) {
        const uint32_t s = sym - 263;
        uint32_t dist = kSDDecode[s] + 1u;
        dist += in.Bits(kSDBits[s]);
        InsertOldDist(dist);
        last_length_ = 2;
        Copy(2, dist);
        continue;
      }
      return UnpackStatus::kBadData;
    }
  }

  // Reads the same descriptor as symbol 257 in Decode, but every byte comes from the PPM model,
  // which reports failure with a negative value.
  bool PpmFilter() {
    const int first = ppm_->DecodeChar();
    if (first < 0) return false;
    uint32_t length = (first & 7) + 1u;
    if (length == 7) {
      const int c = ppm_->DecodeChar();
      if (c < 0) return false;
      length = static_cast<uint32_t>(c) + 7;
    } else if (length == 8) {
      const int hi = ppm_->DecodeChar();
      const int lo = ppm_->DecodeChar();
      if (hi < 0 || lo < 0) return false;
      length = static_cast<uint32_t>(hi) * 256 + static_cast<uint32_t>(lo);
    }
    std::vector<uint8_t> code(length);
    for (auto& b : code) {
      const int c = ppm_->DecodeChar();
      if (c < 0) return false;
      b = static_cast<uint8_t>(c);
    }
    return AddFilter(static_cast<uint8_t>(first), code.data(), code.size());
  }

  size_t ppm_cap_;
  std::vector<uint8_t> window_;
  uint64_t unp_pos_ = 0;
  uint64_t written_ = 0;
  uint64_t entry_base_ = 0;
  uint64_t end_pos_ = 0;
  BitIn* in_ = nullptr;
  IByteSink* sink_ = nullptr;
  UnpackStatus status_ = UnpackStatus::kOk;
  bool state_ok_ = false;

  uint32_t old_dist_[4] = {};
  uint32_t last_length_ = 0;
  // The lengths of the last complete tables, to which ReadTables adds the next block's
  // differences.
  uint8_t old_table_[kTableSize] = {};
  bool tables_read_ = false;
  uint32_t prev_low_dist_ = 0;
  uint32_t low_dist_rep_ = 0;
  Huffman ld_, dd_, ldd_, rd_;

  bool ppm_block_ = false;
  int esc_char_ = 2;
  std::unique_ptr<cRarPpmd> ppm_;
  // Handed to the model instead of a BitIn, which lives for one Unpack call, while the model may
  // go on reading in the next entry. It refers back to this object, so the object must stay where
  // it is.
  PpmIn ppm_in_{*this};

  std::vector<FilterProgram> programs_;
  std::deque<PendingFilter> pending_;
  uint32_t last_filter_ = 0;
  std::vector<uint8_t> filter_mem_;
};

cRarUnpack29::cRarUnpack29(size_t ppmMemoryCap) : impl_(std::make_unique<Impl>(ppmMemoryCap)) {}
cRarUnpack29::~cRarUnpack29() = default;

UnpackStatus cRarUnpack29::Unpack(IByteSource& in, IByteSink& out, uint64_t size, bool solid) {
  return impl_->Unpack(in, out, size, solid);
}

}  // namespace rarcodec
