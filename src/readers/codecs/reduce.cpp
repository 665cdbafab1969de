#include "readers/codecs/reduce.h"

#include <algorithm>
#include <array>

#include "foundation/error_log.h"

namespace basZipReduce {
namespace {

constexpr uint8_t kDle = 144;
constexpr int kMaxFollowers = 32;

// Index width for a follower set of n members.
constexpr uint8_t kIndexBits[kMaxFollowers + 1] = {0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4,
                                                   4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5,
                                                   5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};

// Each character costs at least two bits and one copy (four characters) yields
// at most 15 + 255 + 3 bytes, so no input expands beyond this many bytes per
// input byte; a larger claimed size is never allocated up front.
constexpr uint64_t kMaxBytesPerInputByte = 280;

class Unreducer {
 public:
  Unreducer(const std::vector<uint8_t>& input, uint64_t expected)
      : in_(input), expected_(expected) {
    uint64_t bound = static_cast<uint64_t>(input.size()) * kMaxBytesPerInputByte + 1024;
    out_.reserve(static_cast<size_t>(std::min(expected, bound)));
  }

  // The next n (0 to 8) bits, least significant first; n = 0 reads nothing.
  uint32_t ReadBits(int n) {
    if (n == 0) return 0;
    if (bit_pos_ == 0) NextByte();
    uint32_t value = in_[byte_pos_] >> bit_pos_;
    int gathered = 8 - bit_pos_;
    while (gathered < n) {
      NextByte();
      value |= static_cast<uint32_t>(in_[byte_pos_]) << gathered;
      gathered += 8;
    }
    bit_pos_ = (bit_pos_ + n) % 8;
    return value & ((1u << n) - 1);
  }

  // Appends a byte; false once the expected size is reached.
  bool PutByte(uint8_t b) {
    if (out_.size() >= expected_) return false;
    out_.push_back(b);
    return true;
  }

  std::vector<uint8_t> Run(int factor) {
    ReadFollowerSets();
    const int b = 8 - factor;
    const uint32_t len_mask = (1u << b) - 1;
    uint8_t last = 0;
    int state = 0;
    uint32_t len = 0;
    uint32_t high = 0;
    while (out_.size() < expected_) {
      uint8_t c = NextCharacter(last);
      last = c;
      switch (state) {
        case 0:
          if (c == kDle) {
            state = 1;
          } else {
            PutByte(c);
          }
          break;
        case 1:
          if (c == 0) {
            PutByte(kDle);
            state = 0;
          } else {
            len = c & len_mask;
            high = (static_cast<uint32_t>(c) >> b) * 256;
            state = len == len_mask ? 2 : 3;
          }
          break;
        case 2:
          len += c;
          state = 3;
          break;
        default: {
          uint64_t distance = high + c + 1;
          for (uint32_t i = 0; i < len + 3; ++i) {
            uint64_t count = out_.size();
            uint8_t byte = count >= distance ? out_[count - distance] : 0;
            if (!PutByte(byte)) break;  // the copy ends with the entry
          }
          state = 0;
          break;
        }
      }
    }
    return std::move(out_);
  }

 private:
  void NextByte() {
    ++byte_pos_;
    if (byte_pos_ >= in_.size()) {
      errors::Raise(errors::kBadFormat, L"Reduced data ends before the entry is complete");
    }
  }

  void ReadFollowerSets() {
    for (int j = 255; j >= 0; --j) {
      int n = static_cast<int>(ReadBits(6));
      n = std::min(n, kMaxFollowers);
      count_[j] = static_cast<uint8_t>(n);
      for (int i = 0; i < n; ++i) followers_[j][i] = static_cast<uint8_t>(ReadBits(8));
    }
  }

  uint8_t NextCharacter(uint8_t last) {
    int n = count_[last];
    if (n == 0 || ReadBits(1) == 1) return static_cast<uint8_t>(ReadBits(8));
    uint32_t index = ReadBits(kIndexBits[n]);
    // An index past the set's members (possible for sizes that are not powers
    // of two) names a slot the stream never filled; it reads as 0.
    return index < static_cast<uint32_t>(n) ? followers_[last][index] : 0;
  }

  const std::vector<uint8_t>& in_;
  size_t byte_pos_ = static_cast<size_t>(-1);  // before the first byte
  int bit_pos_ = 0;
  uint64_t expected_;
  std::vector<uint8_t> out_;
  std::array<uint8_t, 256> count_{};
  std::array<std::array<uint8_t, kMaxFollowers>, 256> followers_{};
};

}  // namespace

int32_t Unreduce(std::vector<uint8_t>& buffer, int16_t method, int32_t last_index) {
  if (method < 2 || method > 5) errors::Raise(errors::kInvalidCall, L"Not a Reduce method");
  uint64_t expected = last_index < 0 ? 0 : static_cast<uint64_t>(last_index) + 1;
  Unreducer unreducer(buffer, expected);
  std::vector<uint8_t> out = unreducer.Run(method - 1);
  buffer.swap(out);
  return 0;
}

}  // namespace basZipReduce
