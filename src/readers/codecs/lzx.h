// LZX, the method of cabinet folders whose method field's low four bits are 3:
// an LZ77 window of 2^15 to 2^21 bytes, three Huffman trees sent as deltas of
// the previous block's lengths, three repeated offsets, verbatim, aligned-offset
// and uncompressed blocks, and an optional E8 (x86 call) translation.
//
// The data comes in frames of 32 KiB of output (a cabinet's data blocks); the
// decoder keeps its window and trees from one frame to the next, so a folder
// is decoded in order, one frame in memory besides the window. Damaged input
// ends the stream for good: no byte of a damaged frame is handed out.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class cLzxDecoder {
 public:
  static constexpr size_t kFrameSize = 32768;
  static constexpr unsigned kMinWindowBits = 15, kMaxWindowBits = 21;

  // A window outside 2^15..2^21 leaves the decoder broken: every frame is refused.
  explicit cLzxDecoder(unsigned window_bits);

  // Decodes the next frame from its compressed bytes into out (out_size
  // bytes, at most kFrameSize; only the stream's last frame may be shorter).
  // False when the input is damaged or ends early; the decoder then refuses
  // every later frame.
  bool DecodeFrame(const uint8_t* in, size_t in_size, size_t out_size, std::vector<uint8_t>& out);

  bool Broken() const { return broken_; }

 private:
  class Bits;
  // A canonical Huffman code: a direct table for short codes, then a walk
  // by length for the longer ones.
  struct Tree {
    static constexpr int kTableBits = 10;
    std::vector<uint16_t> table;      // entry: symbol << 5 | length, 0 = longer
    std::array<uint16_t, 17> count{};  // codes of each length
    std::vector<uint16_t> sorted;     // symbols by (length, symbol)
    bool empty = true;
    // False for an over-subscribed or incomplete code; all lengths zero
    // gives an empty tree, which fails only when used.
    bool Build(const uint8_t* lengths, size_t n);
    // The next symbol, or -1.
    int Decode(Bits& bits) const;
  };

  bool ReadBlockHeader(Bits& bits);
  bool ReadLengths(Bits& bits, uint8_t* lengths, size_t first, size_t last);
  bool DecodeCompressed(Bits& bits, size_t run);
  bool CopyRaw(Bits& bits, size_t run);
  void TranslateE8(uint8_t* data, size_t size) const;
  bool Fail() {
    broken_ = true;
    return false;
  }

  enum BlockType : uint8_t { kNone = 0, kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

  std::vector<uint8_t> window_;
  size_t window_size_ = 0;
  size_t main_symbols_ = 0;
  size_t pos_ = 0;           // next write position in the window
  uint64_t total_ = 0;       // bytes decoded so far
  uint32_t frames_ = 0;
  bool header_read_ = false;
  bool short_frame_seen_ = false;
  uint32_t e8_size_ = 0;     // 0: no translation
  BlockType type_ = kNone;
  uint32_t block_size_ = 0;
  uint32_t block_left_ = 0;
  bool pad_pending_ = false;  // an odd-sized uncompressed block ended
  uint32_t r_[3] = {1, 1, 1};
  std::vector<uint8_t> main_len_, length_len_;
  std::array<uint8_t, 8> aligned_len_{};
  Tree main_, length_, aligned_;
  bool broken_ = false;
};
