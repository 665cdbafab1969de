/*
 * Compares the digests of cMD5X and of the portable hashing functions with values made elsewhere:
 * a table in the fixture folder for files and texts, and written-out values for MD2 and MD4.
 * Answers() loads the table and Fixture() turns a name into a path, so a file test uses one name
 * for both the input and its expected digest. The comparisons are exact, so the hex digits in the
 * table have to be upper case, as HexUpper writes them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "foundation/md5.h"
#include "foundation/md5x.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

using testing_support::FixtureDir;

namespace {

struct Answer {
  std::wstring md5, sha1;
};

// Digests computed by md5sum and sha1sum when the fixtures were made.
const std::map<std::string, Answer>& Answers() {
  // The table is read on the first call and shared by later ones. Callers look names up with at(),
  // so a name that is not in the table throws and fails the test instead of being compared with an
  // empty digest.
  static const std::map<std::string, Answer> answers = [] {
    std::map<std::string, Answer> m;
    auto bytes = testing_support::ReadAll(FixtureDir("foundation") + L"hashing\\answers.txt");
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    // A record is three fields split at white space, so a fixture name cannot contain a blank, and
    // reading stops at the first incomplete record.
    std::string name, md5, sha1;
    while (in >> name >> md5 >> sha1) m[name] = {text::FromUtf8(md5), text::FromUtf8(sha1)};
    return m;
  }();
  return answers;
}

std::wstring Fixture(const std::string& name) {
  return FixtureDir("foundation") + L"hashing\\" + text::FromUtf8(name);
}

TEST(HashingTest, FileDigestsEqualMd5sumAndSha1sumAtEveryBlockSize) {
  // Speed 13 reads 1,000,000-byte blocks: the 1,000,000-byte file is one whole
  // block, the 1,000,001-byte file a block and a one-byte remainder. Speed 0
  // (1,000-byte blocks) and 10 (100,000) walk the same files in many blocks.
  for (const char* name : {"empty.bin", "65.bin", "1000000.bin", "1000001.bin"}) {
    const Answer& a = Answers().at(name);
    for (int speed : {13, 0, 10, 15}) {
      // A new object starts with MD5, which is why the MD5 digest is taken before SetAlgorithm
      // switches the same object to SHA-1.
      cMD5X h;
      h.SetSpeed(speed);
      EXPECT_EQ(h.HashDigestFileData(Fixture(name)), a.md5) << name << " speed " << speed;
      h.SetAlgorithm(kHashSHA1);
      EXPECT_EQ(h.HashDigestFileData(Fixture(name)), a.sha1) << name << " speed " << speed;
    }
  }
}

TEST(HashingTest, TextDigestsUseCodePage936AndTheEmptyTextIsOneZeroByte) {
  cMD5X h;
  EXPECT_EQ(h.HashDigestTextData(L"abc"), Answers().at("abc.txt").md5);
  EXPECT_EQ(h.HashDigestTextData(L""), Answers().at("zero_byte.bin").md5);
  // In code page 936 the two Chinese characters take two bytes each, 13 bytes in all with the
  // blank and eight letters; UTF-8 would take 15 and give another digest.
  EXPECT_EQ(h.HashDigestTextData(L"卫犀 Korvanta"), Answers().at("chinese_cp936.bin").md5);
  h.SetAlgorithm(kHashSHA1);
  EXPECT_EQ(h.HashDigestTextData(L"abc"), Answers().at("abc.txt").sha1);
  // Two digests in a row on one object are independent.
  EXPECT_EQ(h.HashDigestTextData(L"abc"), Answers().at("abc.txt").sha1);
}

TEST(HashingTest, Md2AndMd4GiveTheRfcTestValues) {
  // RFC 1319 and RFC 1320 appendix A.5.
  struct Case {
    int32_t algorithm;
    std::string message;
    std::wstring digest;
  };
  // Eighty bytes are more than one 64-byte MD4 block and several 16-byte MD2 blocks, so this
  // message also tests the carrying of state from block to block.
  const std::string digits =
      "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
  const Case cases[] = {
      {kHashMD2, "", L"8350E5A3E24C153DF2275C9F80692773"},
      {kHashMD2, "abc", L"DA853B0D3F88D99B30283A69E6DED6BB"},
      {kHashMD2, "message digest", L"AB4F496BFB2A530B219FF33031FE06B0"},
      {kHashMD2, digits, L"D5976F79D83D3A0DC9806C3C66F3EFD8"},
      {kHashMD4, "", L"31D6CFE0D16AE931B73C59D7E0C089C0"},
      {kHashMD4, "abc", L"A448017AAF21D8525FC10AE87AA6729D"},
      {kHashMD4, "message digest", L"D9130A8164549FE818874806E1C7014B"},
      {kHashMD4, digits, L"E33B4DDC9C38F2199C3E7B164FCC0536"},
  };
  for (const auto& c : cases) {
    cMD5X h;
    h.SetAlgorithm(c.algorithm);
    // The hash object must exist before bytes are fed in; without one the digest stays empty, as
    // DigestFormats shows after DestroyHash.
    h.CreateHash();
    h.HashDigestBytes(c.message.data(), c.message.size());
    EXPECT_EQ(h.GetDigestedData(kDigestHex), c.digest) << c.algorithm << " " << c.message;
    h.DestroyHash();
  }
}

TEST(HashingTest, BytesAndThePortableMd5AgreeWithTheFileDigests) {
  for (const char* name : {"empty.bin", "65.bin", "1000000.bin", "1000001.bin"}) {
    auto bytes = testing_support::ReadAll(Fixture(name));
    const Answer& a = Answers().at(name);
    cMD5X h;
    h.CreateHash();
    h.HashDigestBytes(bytes);
    EXPECT_EQ(h.GetDigestedData(kDigestHex), a.md5) << name;
    EXPECT_EQ(hashing::Md5Hex(bytes.data(), bytes.size()), a.md5) << name;
    // Fed in uneven pieces, across the 64-byte block edges.
    hashing::Md5 m;
    size_t at = 0;
    // The step runs 1, 4, 13, 40, 121, 107 and so on, between 1 and 257, so the loop moves forward
    // each time. A 65-byte input is fed as 1, 4, 13, 40 and a last piece cut to 7. For the empty
    // file the loop does not run, and Final must give the digest of no bytes.
    for (size_t step = 1; at < bytes.size(); step = step * 3 % 257 + 1) {
      size_t n = std::min(step, bytes.size() - at);
      m.Update(bytes.data() + at, n);
      at += n;
    }
    auto v = m.Final();
    EXPECT_EQ(hashing::HexUpper(v.data(), v.size()), a.md5) << name;
  }
}

TEST(HashingTest, DigestFormats) {
  cMD5X h;
  h.CreateHash();
  // The decimal form runs the byte values together without padding: 90 01 50 98 are 144, 1, 80 and
  // 152, so the text begins with 144180152.
  h.HashDigestText(L"abc");
  // 90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72
  EXPECT_EQ(h.GetDigestedData(kDigestDecimal), L"14418015260210791762141506312540225127114");
  // Reading the digest does not use it up: the hex form is still there after the decimal one, and
  // an unknown format number gives the empty text.
  EXPECT_EQ(h.GetDigestedData(kDigestHex), Answers().at("abc.txt").md5);
  EXPECT_EQ(h.GetDigestedData(3), L"");
  h.DestroyHash();
  // Without a hash object nothing is digested and the digest is empty.
  h.HashDigestText(L"abc");
  EXPECT_EQ(h.GetDigestedData(kDigestHex), L"");
}

TEST(HashingTest, HexadecimalPairsReadBackOnlyWhenWhole) {
  using Out = std::optional<std::vector<uint8_t>>;
  // An empty vector and nullopt mean different things here: empty text is valid and holds no
  // bytes, while nullopt refuses the whole text, even if some of its pairs could be read.
  struct Case {
    std::wstring hex;
    Out bytes;
  } cases[] = {
      {L"", std::vector<uint8_t>{}},
      {L"00FFa5", std::vector<uint8_t>{0x00, 0xFF, 0xA5}},
      {L"7f", std::vector<uint8_t>{0x7F}},
      {L"ABC", std::nullopt},  // odd count
      {L"0G", std::nullopt},   // not a digit
      {L" 1", std::nullopt},   // no blanks
      {L"1/", std::nullopt},   // the characters beside the digits
      {L"g0", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hashing::BytesFromHex(c.hex), c.bytes) << text::ToUtf8(c.hex);
  // Sending all 256 byte values out and back covers each hex digit in both the high and the low
  // place.
  const std::vector<uint8_t> all = [] {
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return v;
  }();
  EXPECT_EQ(hashing::BytesFromHex(hashing::HexUpper(all.data(), all.size())), Out(all));
}

TEST(HashingTest, IllegalAlgorithmAndSpeedKeepWhatIsInUse) {
  cMD5X h;
  EXPECT_EQ(h.Algorithm(), kHashMD5);
  EXPECT_EQ(h.Speed(), 13);
  EXPECT_EQ(h.BlockSize(), 1000000);
  h.SetSpeed(16);
  h.SetSpeed(-1);
  EXPECT_EQ(h.Speed(), 13);
  EXPECT_EQ(h.BlockSize(), 1000000);
  h.SetSpeed(5);
  EXPECT_EQ(h.BlockSize(), 30000);
  h.SetAlgorithm(kHashSHA1);
  // Algorithm() reports the 4 just set, yet the digest below still comes from SHA-1, the last
  // valid choice. A refused speed differs: Speed() keeps its old value.
  h.SetAlgorithm(4);
  EXPECT_EQ(h.Algorithm(), 4);
  EXPECT_EQ(h.HashDigestTextData(L"abc"), Answers().at("abc.txt").sha1);
}

TEST(HashingTest, FilesThatCannotBeReadHaveNoDigest) {
  testing_support::TempFolder dir;
  // Failure shows as the empty text and not as an exception, for a missing path and for a folder
  // alike.
  cMD5X h;
  EXPECT_EQ(h.HashDigestFileData(dir / L"missing.bin"), L"");
  EXPECT_EQ(h.HashDigestFileData(dir.path()), L"");
  EXPECT_EQ(h.HashDigestFileData(dir.path().substr(0, dir.path().size() - 1)), L"");
  // The object still works afterwards.
  EXPECT_EQ(h.HashDigestFileData(Fixture("1000001.bin")), Answers().at("1000001.bin").md5);
}

TEST(HashingTest, FilesOfTwoGibibytesAndMoreAreDigestedWhole) {
  // 2^31 + 3 bytes: the length no longer fits in 31 bits.
  std::wstring big = Fixture("big.bin");
  // A size that cannot be read counts as 0 and ends the test here, before the long digest. As a
  // signed 32-bit number this length, 2147483651, would be negative.
  ASSERT_EQ(os::FileSize(big).value_or(0), (uint64_t{1} << 31) + 3);
  cMD5X h;
  h.SetSpeed(15);
  EXPECT_EQ(h.HashDigestFileData(big), Answers().at("big.bin").md5);
}

}  // namespace
