/*
 * Expands Reduced data in one pass over the input. Bits become bytes through the follower sets,
 * and those bytes drive a small state machine that emits literals and copies. Unreduce wraps a
 * whole buffer in a source and a sink and goes through UnreduceFrom, which checks the method and
 * runs one Unreducer. The output vector doubles as the copy window, so it is trimmed but not
 * emptied until the end. Running out of input is an exception caught in Run, which still flushes
 * what was produced.
 */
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


// The farthest a copy reaches back: a distance byte plus (255 >> 4) * 256.
constexpr size_t kWindow = 4096;
constexpr size_t kOutChunk = 64 * 1024;
constexpr size_t kInChunk = 64 * 1024;

// Thrown inside the decoder when the input ends; caught at its edge.
struct InputEnded {};

class Unreducer {
 public:
  Unreducer(const std::function<size_t(uint8_t*, size_t)>& source, uint64_t expected,
            const std::function<bool(const uint8_t*, size_t)>& sink)
      : source_(source), sink_(sink), expected_(expected) {
    in_.resize(kInChunk);
    // PutByte flushes once out_ holds kOutChunk + kWindow bytes, so the reserve stays at that
    // bound however large a size the entry states.
    out_.reserve(static_cast<size_t>(std::min<uint64_t>(expected, kOutChunk + kWindow)));
  }

  // The next n (0 to 8) bits, least significant first; n = 0 reads nothing.
  uint32_t ReadBits(int n) {
    if (n == 0) return 0;
    // bit_pos_ 0 means that current_ is used up or that nothing has been read yet.
    if (bit_pos_ == 0) NextByte();
    uint32_t value = current_ >> bit_pos_;
    int gathered = 8 - bit_pos_;
    // With bit_pos_ 6 and n 6, two bits are left; the next byte is added at shift 2, and bit_pos_
    // becomes 12 % 8 = 4, the four bits taken from it.
    while (gathered < n) {
      NextByte();
      value |= static_cast<uint32_t>(current_) << gathered;
      gathered += 8;
    }
    bit_pos_ = (bit_pos_ + n) % 8;
    return value & ((1u << n) - 1);
  }

  // Appends a byte; false once the expected size is reached or the sink refused.
  bool PutByte(uint8_t b) {
    if (produced_ >= expected_ || refused_) return false;
    out_.push_back(b);
    ++produced_;
    // At 69632 bytes the first 65536 go to the sink and the last 4096 stay for later copies.
    if (out_.size() >= kOutChunk + kWindow) Flush(kWindow);
    return true;
  }

  UnreduceResult Run(int factor) {
    UnreduceResult result;
    try {
      Decode(factor);
    } catch (const InputEnded&) {
    }
    // Runs after a normal end and after InputEnded alike; a refusal here still counts, because the
    // result is filled in afterwards.
    Flush(0);
    result.sink_refused = refused_;
    result.complete = !refused_ && produced_ >= expected_;
    return result;
  }

 private:
  void Decode(int factor) {
    ReadFollowerSets();
    // The low b bits of the byte after a DLE carry length, the rest distance: factor 1 gives 7 and
    // 1 bits, factor 4 gives 4 and 4.
    const int b = 8 - factor;
    const uint32_t len_mask = (1u << b) - 1;
    uint8_t last = 0;
    int state = 0;
    uint32_t len = 0;
    uint32_t high = 0;
    while (produced_ < expected_ && !refused_) {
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
          // DLE followed by 0 stands for a literal 144.
          if (c == 0) {
            PutByte(kDle);
            state = 0;
          } else {
            // With factor 2 (b = 6), c = 133 gives len 5 and high 512; a distance byte of 9 then
            // means 8 bytes copied from 522 back. A length field of all ones takes one more length
            // byte first.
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
          // At most 3840 + 255 + 1 = 4096, exactly what Flush keeps, so the index into out_ stays
          // valid. Copying byte by byte lets a copy read bytes it has just written.
          uint64_t distance = high + c + 1;
          for (uint32_t i = 0; i < len + 3; ++i) {
            // Bytes before the start of the output read as 0.
            uint8_t byte = produced_ >= distance ? out_[out_.size() - distance] : 0;
            if (!PutByte(byte)) break;  // the copy ends with the entry
          }
          state = 0;
          break;
        }
      }
    }
  }

  // Hands on all but the last `keep` bytes (the window later copies read).
  void Flush(size_t keep) {
    if (out_.size() <= keep) return;
    const size_t n = out_.size() - keep;
    // After a refusal the sink is not called again; the bytes are only dropped.
    if (!refused_ && !sink_(out_.data(), n)) refused_ = true;
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
  }

  void NextByte() {
    if (in_pos_ >= in_len_) {
      in_len_ = source_(in_.data(), in_.size());
      in_pos_ = 0;
      if (in_len_ == 0) throw InputEnded{};
    }
    current_ = in_[in_pos_++];
  }

  void ReadFollowerSets() {
    // The stream stores the sets from byte 255 down to 0.
    for (int j = 255; j >= 0; --j) {
      int n = static_cast<int>(ReadBits(6));
      // Six bits can say 63; the cap keeps both followers_ and kIndexBits within their bounds.
      n = std::min(n, kMaxFollowers);
      count_[j] = static_cast<uint8_t>(n);
      for (int i = 0; i < n; ++i) followers_[j][i] = static_cast<uint8_t>(ReadBits(8));
    }
  }

  uint8_t NextCharacter(uint8_t last) {
    int n = count_[last];
    // An empty set has no flag bit, so the test of n must come first. Otherwise a 1 bit announces
    // a plain 8-bit byte and a 0 bit an index into the set.
    if (n == 0 || ReadBits(1) == 1) return static_cast<uint8_t>(ReadBits(8));
    uint32_t index = ReadBits(kIndexBits[n]);
    // An index past the set's members (possible for sizes that are not powers
    // of two) names a slot the stream never filled; it reads as 0.
    return index < static_cast<uint32_t>(n) ? followers_[last][index] : 0;
  }

  // Held by reference, so both functions must outlive the Unreducer.
  const std::function<size_t(uint8_t*, size_t)>& source_;
  const std::function<bool(const uint8_t*, size_t)>& sink_;
  std::vector<uint8_t> in_;
  size_t in_pos_ = 0, in_len_ = 0;
  uint8_t current_ = 0;
  int bit_pos_ = 0;
  uint64_t expected_;
  uint64_t produced_ = 0;
  bool refused_ = false;
  std::vector<uint8_t> out_;
  std::array<uint8_t, 256> count_{};
  std::array<std::array<uint8_t, kMaxFollowers>, 256> followers_{};
};

}  // namespace

int32_t Unreduce(std::vector<uint8_t>& buffer, int16_t method, int32_t last_index) {
  if (method < 2 || method > 5) errors::Raise(errors::kInvalidCall, L"Not a Reduce method");
  // A negative last_index means an empty entry: nothing is read and buffer ends up empty.
  uint64_t expected = last_index < 0 ? 0 : static_cast<uint64_t>(last_index) + 1;
  size_t at = 0;
  std::function<size_t(uint8_t*, size_t)> source = [&](uint8_t* out, size_t room) {
    const size_t n = std::min(room, buffer.size() - at);
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(at), n, out);
    at += n;
    return n;
  };
  std::vector<uint8_t> out;
  std::function<bool(const uint8_t*, size_t)> sink = [&](const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  };
  UnreduceResult r = UnreduceFrom(source, method, expected, sink);
  // Raised before the swap, so buffer keeps its input when decoding fails.
  if (!r.complete && expected > 0)
    errors::Raise(errors::kBadFormat, L"Reduced data ends before the entry is complete");
  buffer.swap(out);
  return 0;
}

UnreduceResult UnreduceFrom(const std::function<size_t(uint8_t*, size_t)>& source, int16_t method,
                            uint64_t expected,
                            const std::function<bool(const uint8_t*, size_t)>& sink) {
  if (method < 2 || method > 5) errors::Raise(errors::kInvalidCall, L"Not a Reduce method");
  if (expected == 0) return {true, false};
  Unreducer unreducer(source, expected, sink);
  return unreducer.Run(method - 1);
}

}  // namespace basZipReduce
