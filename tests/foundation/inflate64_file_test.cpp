/*
 * Builds small DEFLATE streams bit by bit and checks what InflateBytes makes of them, then sends a
 * large text through DeflateBytes and back. InflateBytes works in place: it replaces the buffer
 * with the output and returns a code, or throws and leaves the buffer as it was. The codes seen
 * here are 0 for success, 254 for a stored block whose length check is wrong and 255 for block
 * type 3.
 */
#include "foundation/inflate64_file.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/error_log.h"
#include "readers/codecs/deflate.h"

namespace {

// RFC 1951 bit order: values least significant bit first, Huffman codes most
// significant bit first (fixed codes only).
class Bits {
 public:
  Bits& Put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
    return *this;
  }
  Bits& Code(uint32_t c, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((c >> i) & 1);
    return *this;
  }
  // Picks the fixed code of a literal or length symbol by range. For example 'a' (97) is sent as
  // 0x91 in eight bits, the end mark 256 as seven zero bits, and 285 as 0xC5 in eight bits.
  Bits& Fixed(int s) {
    return s < 144   ? Code(0x30 + s, 8)
           : s < 256 ? Code(0x190 + s - 144, 9)
           : s < 280 ? Code(s - 256, 7)
                     : Code(0xC0 + s - 280, 8);
  }
  Bits& Stored(bool final, const std::string& payload, bool bad_nlen = false) {
    // After the final flag and the two type bits, zero bits fill up the byte, because LEN must
    // start on a byte boundary.
    Put(final, 1).Put(0, 2);
    while (n_ % 8) Bit(0);
    uint32_t len = static_cast<uint32_t>(payload.size());
    // NLEN is the complement of LEN: for 5 it is 0xFFFA, while the bad form repeats the 5. Both
    // fields have 16 bits, so a payload must stay below 65536 bytes.
    uint32_t nlen = bad_nlen ? len : (~len & 0xFFFF);
    Put(len, 16).Put(nlen, 16);
    for (char c : payload) Put(static_cast<uint8_t>(c), 8);
    return *this;
  }
  std::vector<uint8_t> Done() const { return out_; }

 private:
  // Bytes fill from the lowest bit up, and a new zero byte is added when the last is full, so
  // unused bits at the end of a stream are zero.
  void Bit(uint32_t b) {
    if (n_ % 8 == 0) out_.push_back(0);
    out_.back() |= static_cast<uint8_t>(b << (n_ % 8));
    ++n_;
  }
  std::vector<uint8_t> out_;
  size_t n_ = 0;
};

struct Case {
  const char* what;
  std::vector<uint8_t> stream;
  int result;  // -1: raises
  std::string output;
};

TEST(Inflate64FileTest, ResultsAndOutputs) {
  // In the overlapping copy, symbol 260 means length 6 and distance code 2 means 3 back, so the
  // copy reads bytes it has just written and abc grows to abcabcabc. The type 3 and NLEN cases
  // show that decoding goes on after such a block and that the last fault sets the result.
  std::vector<Case> cases = {
      {"stored, LEN 5", Bits().Stored(true, "hello").Done(), 0, "hello"},
      {"stored, wrong NLEN", Bits().Stored(true, "hello", true).Done(), 254, "hello"},
      {"overlapping copy",
       Bits()
           .Put(1, 1)
           .Put(1, 2)
           .Fixed('a')
           .Fixed('b')
           .Fixed('c')
           .Fixed(260)
           .Code(2, 5)
           .Fixed(256)
           .Done(),
       0, "abcabcabc"},
      {"final type 3", Bits().Stored(false, "ab").Put(1, 1).Put(3, 2).Done(), 255, "ab"},
      {"type 3 then more blocks",
       Bits().Stored(false, "ab").Put(0, 1).Put(3, 2).Stored(true, "cd").Done(), 255, "abcd"},
      {"NLEN then type 3: the later is reported",
       Bits().Stored(false, "ab", true).Put(0, 1).Put(3, 2).Stored(true, "c").Done(), 255, "abc"},
      {"type 3 then NLEN: the later is reported",
       Bits().Put(0, 1).Put(3, 2).Stored(true, "ab", true).Done(), 254, "ab"},
      {"code 285 is 258 in plain DEFLATE",
       Bits().Put(1, 1).Put(1, 2).Fixed('z').Fixed(285).Code(0, 5).Fixed(256).Done(), 0,
       std::string(259, 'z')},
      {"empty stored block ends the stream", Bits().Stored(false, "ok").Stored(true, "").Done(), 0,
       "ok"},
      // Failures the callers treat as missing data.
      {"ends before the final block", Bits().Stored(false, "ab").Done(), -1, ""},
      {"ends inside a block", Bits().Put(1, 1).Put(1, 2).Fixed('a').Fixed('b').Done(), -1, ""},
      {"stored block past the input", Bits().Stored(true, "abc").Done(), -1, ""},
      {"distance before the start",
       Bits().Put(1, 1).Put(1, 2).Fixed('a').Fixed(257).Code(3, 5).Fixed(256).Done(), -1, ""},
      {"no bytes at all", Bits().Put(1, 1).Put(1, 2).Fixed(256).Done(), -1, ""},
      // Code-length code: symbols 0 and 16 of one bit each; the first length sent is 16.
      {"repeat with no previous length",
       Bits()
           .Put(1, 1)
           .Put(2, 2)
           .Put(0, 5)
           .Put(0, 5)
           .Put(0, 4)
           .Put(1, 3)
           .Put(0, 3)
           .Put(0, 3)
           .Put(1, 3)
           .Code(1, 1)
           .Put(0, 8)
           .Done(),
       -1, ""},
      {"empty input", {}, -1, ""},
  };
  // Index 11 is the "stored block past the input" case, so adding or removing a case before it
  // means changing this number. LEN still says 3, but only two payload bytes remain.
  cases[11].stream.resize(cases[11].stream.size() - 1);  // cut the stored payload short
  for (const auto& c : cases) {
    auto data = c.stream;
    if (c.result < 0) {
      EXPECT_THROW(basInflate64File::InflateBytes(data, 100, false), errors::KorvantaError)
          << c.what;
      EXPECT_EQ(data, c.stream) << c.what;
    } else {
      // The hint of 100 is no limit: the case with code 285 returns 259 bytes, one literal and a
      // copy of 258.
      EXPECT_EQ(basInflate64File::InflateBytes(data, 100, false), c.result) << c.what;
      EXPECT_EQ(std::string(data.begin(), data.end()), c.output) << c.what;
    }
  }
}

TEST(Inflate64FileTest, OutputBeyondTheHintIsReturnedWhole) {
  std::vector<uint8_t> original;
  // The unsigned product wraps at 32 bits and scatters the numbers from line to line. The text
  // reaches at least 8388608 bytes, more than the largest hint below.
  for (uint32_t i = 0; original.size() < (8u << 20); ++i) {
    std::string line = "record " + std::to_string(i * 2654435761u % 100000) + " of the database\n";
    original.insert(original.end(), line.begin(), line.end());
  }
  for (bool deflate64 : {false, true}) {
    std::vector<uint8_t> data = original;
    basDeflate64File::DeflateBytes(data, 1, deflate64);
    for (int32_t hint : {0, 1, 100000, 7000000}) {
      // Each hint needs its own copy because InflateBytes overwrites the compressed data. The
      // deflate64 flag has to match the one used for compressing.
      std::vector<uint8_t> copy = data;
      EXPECT_EQ(basInflate64File::InflateBytes(copy, hint, deflate64), 0);
      EXPECT_TRUE(copy == original) << hint;
    }
  }
}

}  // namespace
