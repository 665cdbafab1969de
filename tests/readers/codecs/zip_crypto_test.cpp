#include "readers/codecs/zip_crypto.h"

#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "foundation/error_log.h"
#include "readers/codecs/inflate64.h"

namespace {

struct Member {
  std::string file, name;
  int method;
  uint32_t crc;
  size_t size;
  uint8_t check;  // what byte 11 of the decrypted header must be
};

std::vector<Member> Members() {
  std::vector<Member> members;
  for (const auto& r : codec_test::Manifest("encrypted/manifest.txt")) {
    uint32_t crc = static_cast<uint32_t>(std::stoul(r[2], nullptr, 16));
    // With a data descriptor (flag bit 3) the writer did not know the CRC in
    // time: Info-ZIP then checks against the high byte of the DOS time.
    bool descriptor = std::stoi(r[5]) & 8;
    uint8_t check = static_cast<uint8_t>(descriptor ? std::stoul(r[6]) >> 8 : crc >> 24);
    members.push_back({r[0], r[4], std::stoi(r[1]), crc, std::stoul(r[3]), check});
  }
  return members;
}

std::vector<uint8_t> Original(const std::string& name) {
  if (name == "text.bin") return codec_test::ReadFixture("corpus/text.bin");
  return codec_test::Bytes("short stored member\n");
}

// What a ZIP reader does with one member: key from the password, header
// check, drop the header, decrypt, decompress.
bool Decrypt(cEncrypt& cipher, const Member& m, const std::wstring& password,
             std::vector<uint8_t>& data) {
  data = codec_test::ReadFixture("encrypted/" + m.file);
  cipher.ZipPrepareKey(data, password);
  if (data[11] != m.check) return false;
  data.erase(data.begin(), data.begin() + 12);
  cipher.ZipDecryptArray(data);
  if (m.method == 8) basZipInflate64::Inflate(data, static_cast<int32_t>(m.size) - 1, false);
  return true;
}

TEST(ZipCryptoTest, DecryptsMembersOfZipMinusP) {
  cEncrypt cipher;  // one object for every member, as the reader keeps it
  auto members = Members();
  ASSERT_EQ(members.size(), 4u);
  for (const auto& m : members) {
    std::wstring password = m.file.rfind("enc_cp936", 0) == 0 ? L"密码" : L"secret";
    std::vector<uint8_t> data;
    ASSERT_TRUE(Decrypt(cipher, m, password, data)) << m.file;
    EXPECT_EQ(data, Original(m.name)) << m.file;
  }
}

TEST(ZipCryptoTest, WrongPasswordFailsTheCheckByte) {
  cEncrypt cipher;
  auto members = Members();
  for (const auto& m : members) {
    std::vector<uint8_t> data;
    // The check byte lets a wrong password through once in 256; the content
    // it then yields is still not the member's.
    for (const wchar_t* wrong : {L"Secret", L"secret ", L"密", L"x"})
      if (Decrypt(cipher, m, wrong, data)) {
        EXPECT_NE(data, Original(m.name)) << m.file;
      }
  }
}

TEST(ZipCryptoTest, EncryptThenDecryptRestoresPayload) {
  cEncrypt cipher;
  for (const std::wstring password : {L"secret", L"密码abc", L"p"}) {
    for (size_t size : {1u, 12u, 1000u}) {
      std::vector<uint8_t> payload(size);
      for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 31 + 7);
      std::vector<uint8_t> data = payload;
      cipher.ZipEncryptArray(data, password, static_cast<int32_t>(0xA1B2C3D4u));
      ASSERT_EQ(data.size(), size + 12);
      cEncrypt reader;
      reader.ZipPrepareKey(data, password);
      EXPECT_EQ(data[11], 0xA1);
      std::vector<uint8_t> body(data.begin() + 12, data.end());
      reader.ZipDecryptArray(body);
      EXPECT_EQ(body, payload);
    }
  }
}

TEST(ZipCryptoTest, MisuseRaises) {
  cEncrypt cipher;
  std::vector<uint8_t> short_header(11);
  EXPECT_THROW(cipher.ZipPrepareKey(short_header, L"secret"), errors::KorvantaError);
  std::vector<uint8_t> empty;
  EXPECT_THROW(cipher.ZipEncryptArray(empty, L"secret", 0), errors::KorvantaError);
  std::vector<uint8_t> one{1};
  EXPECT_THROW(cipher.ZipEncryptArray(one, L"", 0), errors::KorvantaError);
  cipher.ZipDecryptArray(empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
