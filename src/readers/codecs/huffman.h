// Huffman code construction for the DEFLATE compressor: code lengths from
// symbol counts (limited to a maximum), canonical codes, and the run encoding
// of a tree's code lengths with the code-length symbols 0 to 18.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace basDeflate64File {

// One symbol of a code tree: its canonical code (most significant bit first)
// and its length in bits (0: not coded).
struct CodeEntry {
  uint32_t code = 0;
  uint32_t len = 0;
};

// Writes values into a byte stream least significant bit first (RFC 1951).
class BitWriter {
 public:
  void WriteBits(uint32_t value, int bits) {
    buffer_ |= static_cast<uint64_t>(value) << count_;
    count_ += bits;
    while (count_ > 7) {
      out_.push_back(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      count_ -= 8;
    }
  }
  // A Huffman code goes out most significant bit first.
  void WriteCode(const CodeEntry& e) {
    WriteBits(Reversed(e.code, e.len), static_cast<int>(e.len));
  }
  // Pads the last partial byte with zero bits.
  void Finish() {
    if (count_ > 0) WriteBits(0, 8 - count_);
  }
  void Clear() {
    out_.clear();
    buffer_ = 0;
    count_ = 0;
  }
  int PendingBits() const { return count_; }
  std::vector<uint8_t>& bytes() { return out_; }

  static uint32_t Reversed(uint32_t code, uint32_t len) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < len; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return r;
  }

 private:
  std::vector<uint8_t> out_;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

// Code lengths of at most max_bits for symbols 0..highest from their counts,
// with canonical codes. Returns false on success, true when no symbol has a
// count (the tree is then untouched). A single used symbol gets the lowest
// unused symbol as companion so that two symbols are coded.
bool BuildCodeLengths(std::span<CodeEntry> tree, std::span<const uint32_t> counts, int highest,
                      int max_bits);

// Canonical codes for known lengths (symbols 0..highest). Returns the Kraft
// balance: 0 for a complete code; a negative result (over-subscribed) assigns nothing.
int AssignCanonicalCodes(std::span<CodeEntry> tree, std::span<const uint8_t> lengths, int highest);

// Counts the code-length symbols that the run encoding of the tree's lengths
// sends. Both functions first lower highest to the last symbol with a length.
void ScanCodeLengths(std::span<const CodeEntry> tree, int& highest,
                     std::span<uint32_t, 19> cl_counts);
// Sends the run-encoded lengths with the code-length tree.
void SendCodeLengths(std::span<const CodeEntry> tree, int& highest,
                     std::span<const CodeEntry> cl_tree, BitWriter& writer);

}  // namespace basDeflate64File
