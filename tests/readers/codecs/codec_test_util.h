// Helpers of the codec tests: fixture paths and manifests, and a bit writer
// for streams crafted by hand (RFC 1951 bit order, fixed Huffman codes).
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace codec_test {

inline std::wstring Fixture(const std::string& relative) {
  std::wstring rel = text::FromUtf8(relative);
  for (auto& c : rel) {
    if (c == L'/') c = L'\\';
  }
  return testing_support::FixtureDir("readers") + L"codecs\\" + rel;
}

inline std::vector<uint8_t> ReadFixture(const std::string& relative) {
  return testing_support::ReadAll(Fixture(relative));
}

// Tab-separated lines of a manifest.
inline std::vector<std::vector<std::string>> Manifest(const std::string& relative) {
  return testing_support::TabSeparatedRows(ReadFixture(relative));
}

class Bits {
 public:
  Bits& Put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) PutBit((value >> i) & 1);
    return *this;
  }
  // A Huffman code, most significant bit first.
  Bits& Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) PutBit((code >> i) & 1);
    return *this;
  }
  // RFC 1951 fixed literal/length code of a symbol.
  Bits& Fixed(int sym) {
    if (sym < 144) return Code(0x30 + sym, 8);
    if (sym < 256) return Code(0x190 + (sym - 144), 9);
    if (sym < 280) return Code(sym - 256, 7);
    return Code(0xC0 + (sym - 280), 8);
  }
  Bits& FixedDist(int code) { return Code(code, 5); }
  Bits& Bytes(std::initializer_list<uint8_t> bytes) {
    Align();
    for (uint8_t b : bytes) Put(b, 8);
    return *this;
  }
  Bits& Align() {
    while (nbits_ % 8) PutBit(0);
    return *this;
  }
  std::vector<uint8_t> Done() {
    Align();
    return out_;
  }

 private:
  void PutBit(uint32_t bit) {
    if (nbits_ % 8 == 0) out_.push_back(0);
    out_.back() |= static_cast<uint8_t>(bit << (nbits_ % 8));
    ++nbits_;
  }
  std::vector<uint8_t> out_;
  size_t nbits_ = 0;
};

// Canonical codes (RFC 1951 3.2.2) of a set of lengths.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lens) {
  int count[16] = {};
  for (int l : lens) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int b = 1; b < 16; ++b) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  std::vector<uint32_t> codes(lens.size());
  for (size_t s = 0; s < lens.size(); ++s) {
    if (lens[s]) codes[s] = next[lens[s]]++;
  }
  return codes;
}

// Header of a dynamic block (BFINAL, BTYPE 2) for the given literal/length
// and distance code lengths, sent with a code-length code that gives each of
// the symbols 0 to 15 four bits (no repeat codes). Returns the codes to write
// the block's symbols with.
struct DynamicCodes {
  std::vector<int> lit_lens, dist_lens;
  std::vector<uint32_t> lit, dist;
};
inline DynamicCodes DynamicHeader(Bits& bits, bool final, std::vector<int> lit_lens,
                                  std::vector<int> dist_lens) {
  static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  bits.Put(final ? 1 : 0, 1).Put(2, 2);
  bits.Put(static_cast<uint32_t>(lit_lens.size() - 257), 5);
  bits.Put(static_cast<uint32_t>(dist_lens.size() - 1), 5);
  bits.Put(19 - 4, 4);
  for (int i = 0; i < 19; ++i) bits.Put(kOrder[i] < 16 ? 4 : 0, 3);
  for (int l : lit_lens) bits.Code(static_cast<uint32_t>(l), 4);  // CL code of symbol l is l itself
  for (int l : dist_lens) bits.Code(static_cast<uint32_t>(l), 4);
  DynamicCodes c{lit_lens, dist_lens, CanonicalCodes(lit_lens), CanonicalCodes(dist_lens)};
  return c;
}

inline std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace codec_test
