/*
 * Checks the cipher in two layers: single blocks through gentables, gkey, Encrypt and
 * wSlxTqRkJpQw, and whole messages, texts and files through the password calls. Known answers come
 * from a fixture file read by Vectors and from AES vectors held in the code; most are compared as
 * hex text so that a failure prints readably. The block calls need the tables first, then a key,
 * then a block of the chosen size, while the password calls work on a fresh object. Failures show
 * as false or as an empty result.
 */
#include "foundation/rijndael.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/os.h"
#include "support/test_support.h"

using Bytes = cTea::Bytes;

namespace {

// Reads two digits per byte, so "0a1b" gives 0x0A, 0x1B; an odd last digit is dropped, and
// std::stoi throws on a pair that holds no hex number.
Bytes Hex(const std::string& s) {
  Bytes b;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    b.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

std::string ToHex(const Bytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Rows are split at white space, with the kind in field 0, so an empty field cannot be written: it
// would vanish and shift the ones after it. Callers assert that rows were found, or a missing kind
// would pass without testing anything.
std::vector<std::vector<std::string>> Vectors(const std::string& kind) {
  auto bytes =
      testing_support::ReadAll(testing_support::FixtureDir("foundation") + L"rijndael_vectors.txt");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string f; fields >> f;) row.push_back(f);
    if (!row.empty() && row[0] == kind) rows.push_back(row);
  }
  return rows;
}

// One block through the block members; answers the cipher text and checks the way back.
Bytes CipherBlock(int nb, int nk, const Bytes& key, const Bytes& plain) {
  cTea tea;
  // The key is refused while the tables are missing, so this comes first.
  tea.gentables();
  EXPECT_TRUE(tea.gkey(nb, nk, key));
  Bytes block = plain;
  EXPECT_TRUE(tea.Encrypt(block));
  Bytes back = block;
  EXPECT_TRUE(tea.wSlxTqRkJpQw(back));
  EXPECT_EQ(ToHex(back), ToHex(plain));
  return block;
}

TEST(RijndaelTest, BlocksMatchLibmcrypt) {
  auto rows = Vectors("block");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    // nb and nk count 32-bit words: 4 means 16 bytes, 8 means 32. Fields 3, 4 and 5 are key, plain
    // text and cipher text.
    int nb = std::stoi(r[1]), nk = std::stoi(r[2]);
    EXPECT_EQ(ToHex(CipherBlock(nb, nk, Hex(r[3]), Hex(r[4]))), r[5])
        << "block " << nb << " key " << nk << " " << r[3];
  }
}

TEST(RijndaelTest, AesVectorsOfTheStandard) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& c : cases) {
    Bytes key = Hex(c.key);
    // The key length picks the variant: 16, 24 and 32 bytes give nk 4, 6 and 8, while the AES
    // block stays at 4 words.
    EXPECT_EQ(ToHex(CipherBlock(4, int(key.size() / 4), key, Hex(c.plain))), c.cipher) << c.key;
  }
}

TEST(RijndaelTest, BlockMembersRefuseWrongSizes) {
  cTea tea;
  Bytes block(32, 0), key(32, 1);
  EXPECT_FALSE(tea.Encrypt(block));   // no key yet
  EXPECT_FALSE(tea.gkey(8, 8, key));  // no tables yet
  tea.gentables();
  EXPECT_FALSE(tea.gkey(5, 8, key));
  EXPECT_FALSE(tea.gkey(8, 8, Bytes(31, 1)));
  ASSERT_TRUE(tea.gkey(8, 8, key));
  // The key set above fixed the block at 8 words, so both directions want 32 bytes and refuse 16.
  Bytes short_block(16, 0);
  EXPECT_FALSE(tea.Encrypt(short_block));
  EXPECT_FALSE(tea.wSlxTqRkJpQw(short_block));
}

TEST(RijndaelTest, FramedMessagesMatchLibmcrypt) {
  auto rows = Vectors("frame");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    Bytes password = Hex(r[1]), message = Hex(r[2]);
    cTea tea;
    Bytes sealed = tea.EncryptData(message, password);
    EXPECT_EQ(ToHex(sealed), r[3]) << "message of " << message.size() << " bytes";
    EXPECT_EQ(ToHex(tea.DecryptData(sealed, password)), r[2]);
  }
}

TEST(RijndaelTest, FramingSizesAndFailSoftCases) {
  cTea tea;
  const Bytes pw = {'k', 'e', 'y'};
  struct Size {
    // The sealed size is the message plus a 4-byte length prefix, rounded up to a multiple of 32:
    // 28 + 4 = 32 fits one block, 29 + 4 = 33 needs two.
    size_t message, sealed;
  } sizes[] = {{1, 32}, {28, 32}, {29, 64}, {60, 64}, {61, 96}};
  for (auto s : sizes) {
    Bytes message(s.message, 0x5A);
    Bytes sealed = tea.EncryptData(message, pw);
    EXPECT_EQ(sealed.size(), s.sealed) << s.message;
    EXPECT_EQ(tea.DecryptData(sealed, pw), message) << s.message;
  }
  EXPECT_TRUE(tea.EncryptData({}, pw).empty());
  EXPECT_TRUE(tea.EncryptData({1}, {}).empty());
  Bytes sealed = tea.EncryptData({1, 2, 3}, pw);
  EXPECT_TRUE(tea.DecryptData(sealed, {}).empty());
  Bytes longer = sealed;
  longer.push_back(0);
  EXPECT_TRUE(tea.DecryptData(longer, pw).empty());  // 33 bytes
}

TEST(RijndaelTest, PasswordsBeyond32BytesAreCutAndWrongOnesFail) {
  cTea tea;
  Bytes pw40(40);
  for (size_t i = 0; i < pw40.size(); ++i) pw40[i] = uint8_t('A' + i);
  Bytes pw32(pw40.begin(), pw40.begin() + 32);
  Bytes message = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(tea.EncryptData(message, pw40), tea.EncryptData(message, pw32));
  // A short password is filled with zero bytes.
  Bytes pw3 = {'a', 'b', 'c'}, pw3z = {'a', 'b', 'c', 0, 0};
  EXPECT_EQ(tea.EncryptData(message, pw3), tea.EncryptData(message, pw3z));

  // A wrong password gives a random length prefix: almost always refused, and
  // never the message.
  Bytes sealed = tea.EncryptData(message, pw32);
  for (uint8_t b = 0; b < 8; ++b) {
    Bytes wrong = pw32;
    wrong[b] ^= 0x01;
    Bytes got = tea.DecryptData(sealed, wrong);
    EXPECT_NE(got, message);
    // sealed is 32 bytes here, so even a wrong length that gets accepted can yield at most 28
    // bytes.
    EXPECT_LE(got.size(), sealed.size() - 4);
  }
}

TEST(RijndaelTest, TextsUseCodePage936) {
  cTea tea;
  Bytes sealed = tea.EncryptText(L"病毒库 abc", L"口令");
  // Three double-byte characters and four single bytes make 10, with the length prefix 14, which
  // is filled up to one 32-byte block.
  EXPECT_EQ(sealed.size(), 32u);
  EXPECT_EQ(tea.DecryptText(sealed, L"口令"), L"病毒库 abc");
  // The password is the 936 bytes of the text, not its UTF-16 form.
  EXPECT_EQ(tea.DecryptData(sealed, {0xBF, 0xDA, 0xC1, 0xEE}),
            (Bytes{0xB2, 0xA1, 0xB6, 0xBE, 0xBF, 0xE2, ' ', 'a', 'b', 'c'}));
}

TEST(RijndaelTest, FilesRoundTripAndKeepExistingOutput) {
  testing_support::TempFolder dir;
  const std::wstring in = dir / L"plain.bin", sealed = dir / L"sealed.bin",
                     back = dir / L"back.bin";
  testing_support::WriteAll(in, std::string("file contents \x01\x02", 16));
  cTea tea;
  ASSERT_TRUE(tea.EncryptFile(in, sealed, false, L"pw"));
  EXPECT_EQ(testing_support::ReadAll(sealed).size(), 32u);
  ASSERT_TRUE(tea.DecryptFile(sealed, back, false, L"pw"));
  EXPECT_EQ(testing_support::ReadAll(back), testing_support::ReadAll(in));

  // Existing output without overwrite: refused, file untouched.
  testing_support::WriteAll(back, std::string("keep"));
  EXPECT_FALSE(tea.EncryptFile(in, back, false, L"pw"));
  EXPECT_EQ(testing_support::ReadAll(back), (Bytes{'k', 'e', 'e', 'p'}));
  // A deciphering that fails (length not a multiple of 32) writes nothing.
  EXPECT_FALSE(tea.DecryptFile(in, back, true, L"pw"));
  EXPECT_EQ(testing_support::ReadAll(back), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(tea.EncryptFile(in, back, true, L"pw"));
  // Equal to the first sealed file: the same input and password give the same bytes.
  EXPECT_EQ(testing_support::ReadAll(back), testing_support::ReadAll(sealed));
  EXPECT_FALSE(tea.EncryptFile(dir / L"missing.bin", dir / L"out.bin", true, L"pw"));
  EXPECT_FALSE(os::FileExists(dir / L"out.bin"));
}

}  // namespace
