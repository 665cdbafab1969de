#include "readers/codecs/reduce.h"

#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "foundation/error_log.h"

using codec_test::Bits;

namespace {

// Follower sets all empty: every character is then a plain 8-bit value.
Bits EmptyFollowerSets() {
  Bits b;
  for (int j = 0; j < 256; ++j) b.Put(0, 6);
  return b;
}

std::vector<uint8_t> Characters(std::initializer_list<uint8_t> chars) {
  Bits b = EmptyFollowerSets();
  for (uint8_t c : chars) b.Put(c, 8);
  return b.Done();
}

std::vector<uint8_t> Unreduce(std::vector<uint8_t> data, int method, size_t size) {
  basZipReduce::Unreduce(data, static_cast<int16_t>(method), static_cast<int32_t>(size) - 1);
  return data;
}

TEST(ReduceTest, FixturesOfEveryFactorDecodeToTheOriginal) {
  auto rows = codec_test::Manifest("reduce/manifest.txt");
  ASSERT_EQ(rows.size(), 16u);
  for (const auto& r : rows) {
    auto original = codec_test::ReadFixture("reduce/" + r[2]);
    auto reduced = codec_test::ReadFixture("reduce/" + r[0]);
    int method = std::stoi(r[1]) + 1;
    EXPECT_EQ(Unreduce(reduced, method, original.size()), original) << r[0];
    // Decoding stops at the expected size; a shorter entry is a prefix, even
    // when the size falls inside a copy.
    for (size_t cut : {size_t{1}, original.size() / 2, original.size() - 1}) {
      auto prefix = std::vector<uint8_t>(original.begin(), original.begin() + cut);
      EXPECT_EQ(Unreduce(reduced, method, cut), prefix) << r[0] << " cut " << cut;
    }
  }
}

TEST(ReduceTest, HandMadeStreams) {
  const uint8_t kDle = 144;
  struct Case {
    const char* what;
    int method;
    std::vector<uint8_t> stream;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"literals", 2, Characters({'a', 'b', 'c'}), {'a', 'b', 'c'}},
      {"DLE 0 is a literal 144", 3, Characters({'x', kDle, 0, 'y'}), {'x', kDle, 'y'}},
      // Factor 1: V = 5 (length 5 + 3), C = 2 (distance 3).
      {"overlapping copy",
       2,
       Characters({'a', 'b', 'c', kDle, 0x05, 0x02}),
       {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}},
      // Factor 4: V = 0x2F has all four length bits set: one more length byte
      // (2, so 15 + 2 + 3 = 20 bytes) before the distance byte; distance 2*256+0+1.
      {"extra length byte", 5, Characters({'z', kDle, 0x2F, 2, 0}), std::vector<uint8_t>(1, 'z')},
      {"copy from before the start gives zeros",
       4,
       Characters({kDle, 0x01, 0x09, 'q'}),
       {0, 0, 0, 0, 'q'}},
  };
  // The factor-4 copy reaches 513 bytes back from 1 byte of output: all zeros.
  cases[3].expected.resize(21, 0);
  for (const auto& c : cases) {
    EXPECT_EQ(Unreduce(c.stream, c.method, c.expected.size()), c.expected) << c.what;
  }
}

TEST(ReduceTest, FollowerSetIndexes) {
  // Byte 'a' (97) has followers {'b', 'c', 'd'}: index width 2. After 'a': bit 0
  // + index 2 -> 'd'; after 'd' (empty set): 8 bits.
  Bits b;
  for (int j = 255; j >= 0; --j) {
    if (j == 'a') {
      b.Put(3, 6).Put('b', 8).Put('c', 8).Put('d', 8);
    } else {
      b.Put(0, 6);
    }
  }
  // Last starts at 0 (empty set): 'a' in 8 bits; then index 2; then 'a'; then
  // flag 1 + 8 bits 'z'.
  b.Put('a', 8).Put(0, 1).Put(2, 2).Put('a', 8).Put(1, 1).Put('z', 8);
  EXPECT_EQ(Unreduce(b.Done(), 3, 4), (std::vector<uint8_t>{'a', 'd', 'a', 'z'}));
}

TEST(ReduceTest, BadInputRaises) {
  EXPECT_THROW(Unreduce(Characters({'a'}), 3, 5), errors::KorvantaError);  // input ends early
  EXPECT_THROW(Unreduce({}, 3, 1), errors::KorvantaError);
  EXPECT_THROW(Unreduce(Characters({'a'}), 1, 1), errors::KorvantaError);
  EXPECT_THROW(Unreduce(Characters({'a'}), 6, 1), errors::KorvantaError);
  // A claimed size far beyond what the input can hold is not allocated up front.
  EXPECT_THROW(Unreduce(Characters({'a'}), 3, 0x7FFFFFFF), errors::KorvantaError);
}

}  // namespace
