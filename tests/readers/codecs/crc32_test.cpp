/*
 * Checks cCRC32 against the standard check value, a manifest of expected checksums and its own
 * byte-at-a-time register. The register path needs ResetCRC32 first, then one SetCalcCRC32Byte per
 * byte, and CRC32 to read the finished value. The buffer, text, chunked and file paths must all
 * give that same value. Bad table indexes and missing files must raise.
 */
#include "readers/codecs/crc32.h"

#include <gtest/gtest.h>

#include <random>

#include "codec_test_util.h"
#include "foundation/error_log.h"

using codec_test::Bytes;

namespace {

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

TEST(Crc32Test, CheckValueOfTheStandard) {
  cCRC32 crc;
  EXPECT_EQ(U(crc.CalcCRC32Text(L"123456789")), 0xCBF43926u);
  EXPECT_EQ(U(crc.CalcCRC32FileEx(Bytes("123456789"))), 0xCBF43926u);
  EXPECT_LT(crc.CalcCRC32FileEx(Bytes("123456789")), 0);  // top bit set reads negative
  EXPECT_EQ(crc.HexLong(crc.CalcCRC32Text(L"123456789")), L"CBF43926");
  EXPECT_EQ(crc.CalcCRC32FileEx({}), 0);
  EXPECT_EQ(crc.CalcCRC32Text(L""), 0);
}

TEST(Crc32Test, TextIsHashedAsCodePage936Bytes) {
  cCRC32 crc;
  // "病毒" in code page 936 is B2 A1 B6 BE.
  std::vector<uint8_t> gbk = {0xB2, 0xA1, 0xB6, 0xBE};
  EXPECT_EQ(crc.CalcCRC32Text(L"病毒"), crc.CalcCRC32FileEx(gbk));
}

TEST(Crc32Test, EqualsZlibOnRandomBuffers) {
  cCRC32 crc;
  for (const auto& row : codec_test::Manifest("crc/manifest.txt")) {
    // Rows whose names begin with "big" are skipped here; FileCrcCoversEveryChunk reads them from
    // disk.
    if (row[0].rfind("big", 0) == 0) continue;
    auto data = codec_test::ReadFixture("crc/" + row[0]);
    EXPECT_EQ(crc.HexLong(crc.CalcCRC32FileEx(data)), text::FromUtf8(row[1])) << row[0];
    // Every way of feeding the same bytes agrees.
    crc.ResetCRC32();
    for (uint8_t b : data) crc.SetCalcCRC32Byte(b);
    EXPECT_EQ(crc.HexLong(crc.CRC32()), text::FromUtf8(row[1])) << row[0];
    size_t cut = data.size() / 3;
    int32_t first = crc.CalcCRC32FileEx(std::span<const uint8_t>(data.data(), cut));
    // The finished CRC of the first third is the starting value for the rest, so a caller can
    // chain pieces without touching the register.
    EXPECT_EQ(crc.HexLong(crc.CalcCRC32Content(
                  first, std::span<const uint8_t>(data.data() + cut, data.size() - cut))),
              text::FromUtf8(row[1]))
        << row[0];
  }
}

TEST(Crc32Test, WideLoopsAgreeWithTheByteLoopAtEveryLengthAndAlignment) {
  std::vector<uint8_t> data(400);
  // The shifted term breaks the 256-byte period that i * 131 alone would have.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
  cCRC32 crc;
  for (size_t start = 0; start < 16; ++start) {
    // Lengths 0 to 140 are tried one by one, then 177, 214 and so on, at 16 successive start
    // offsets.
    for (size_t len = 0; len + start <= data.size(); len += (len < 140 ? 1 : 37)) {
      crc.ResetCRC32();
      for (size_t i = 0; i < len; ++i) crc.SetCalcCRC32Byte(data[start + i]);
      int32_t bytewise = crc.CRC32();
      EXPECT_EQ(crc.CalcCRC32FileEx(std::span<const uint8_t>(data.data() + start, len)), bytewise)
          << start << "+" << len;
    }
  }
}

TEST(Crc32Test, FileCrcCoversEveryChunk) {
  cCRC32 crc;
  for (const auto& row : codec_test::Manifest("crc/manifest.txt")) {
    EXPECT_EQ(crc.CalcCRC32File(codec_test::Fixture("crc/" + row[0])), text::FromUtf8(row[1]))
        << row[0];
  }
  testing_support::TempFolder dir;
  testing_support::WriteAll(dir / L"empty.bin", std::vector<uint8_t>{});
  EXPECT_EQ(crc.CalcCRC32File(dir / L"empty.bin"), L"00000000");
}

TEST(Crc32Test, FailuresReachTheCaller) {
  cCRC32 crc;
  testing_support::TempFolder dir;
  EXPECT_THROW(crc.CalcCRC32File(dir / L"missing.bin"), errors::KorvantaError);
  // Valid table indexes are 0 to 255; the values on either side must raise.
  EXPECT_THROW(crc.GetCRCTable(256), errors::KorvantaError);
  EXPECT_THROW(crc.GetCRCTable(-1), errors::KorvantaError);
  EXPECT_EQ(U(crc.GetCRCTable(1)), 0x77073096u);
  EXPECT_EQ(U(crc.GetCRCTable(255)), 0x2D02EF8Du);
}

TEST(Crc32Test, RegisterAndHexForms) {
  cCRC32 crc;
  crc.SetCRC32(0x1234);
  // SetCRC32 stores the raw register and CRC32 returns its complement, so 0x1234 reads back as
  // 0xFFFFEDCB.
  EXPECT_EQ(U(crc.CRC32()), ~0x1234u);
  struct Case {
    int32_t value;
    const wchar_t* hex;
  } cases[] = {{31, L"0000001F"}, {0, L"00000000"}, {-1, L"FFFFFFFF"}, {INT32_MIN, L"80000000"}};
  for (const auto& c : cases) EXPECT_EQ(crc.HexLong(c.value), c.hex);
}

}  // namespace
