/*
 * Checks that an archive sitting behind or inside an executable is found and written out to a file
 * of its own. The fixture writes the given bytes to a temporary program, runs the extraction with
 * a fake scanner as host, and leaves the tests to compare the returned type, the offset and the
 * carved file. The type is 9 for ZIP, 11 for RAR, 14 for a cabinet and 2 when nothing was found.
 * Offsets are 1-based, so an archive at byte 60,000 is reported as 60,001.
 */
#include "scanner/pe/self_extract.h"

#include <gtest/gtest.h>

#include "../scanner_test_util.h"

namespace {

class SelfExtractTest : public ::testing::Test {
 protected:
  int32_t Carve(const std::vector<uint8_t>& file, int32_t& offset) {
    std::wstring path = dir_ / L"in.exe";
    testing_support::WriteAll(path, file);
    return basSelfExtract::ExtractSelfPackage(host_, path, static_cast<int32_t>(file.size()),
                                              offset, out());
  }
  std::wstring out() const { return dir_ / L"carved"; }
  static void Put(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  }
  testing_support::TempFolder dir_;
  scanner_test::FakeScanner host_;
};

// A scanner without a loaded table searches for the built-in table's archive
// rows, read from their escaped text: the same bytes, in the same order.
TEST(SelfExtractSignatures, BuiltInArchiveRowsAreTheTablesBytes) {
  // The order of the rows counts as well as their bytes: a ZIP is preferred to a RAR that comes
  // earlier in the file.
  const std::vector<FileTypeSignatureRecord> want = {
      {9, {{0x50, 0x4B, 0x03, 0x04}, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}}},
      {11, {{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07}, {0x52, 0x60, 0x72, 0x21, 0x1A, 0x07}}},
      {14, {{0x4D, 0x53, 0x43, 0x46}}},
  };
  const std::vector<FileTypeSignatureRecord> got = BuiltInArchiveSignatures();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].signatures, want[i].signatures);
  }
}

TEST_F(SelfExtractTest, StubAndZipMadeByCat) {
  auto stub = testing_support::ReadAll(scanner_test::PEFixture("stub.exe"));
  auto sfx = testing_support::ReadAll(scanner_test::PEFixture("sfx.exe"));
  ASSERT_GT(stub.size(), 45000u);
  int32_t offset = 0;
  EXPECT_EQ(Carve(sfx, offset), 9);
  EXPECT_EQ(offset, static_cast<int32_t>(stub.size()) + 1);
  // The carved file runs from the end of the stub to the end of the program.
  EXPECT_EQ(testing_support::ReadAll(out()),
            std::vector<uint8_t>(sfx.begin() + stub.size(), sfx.end()));
}

TEST_F(SelfExtractTest, WindowAndTableOrder) {
  struct Case {
    const char* what;
    size_t size;
    std::vector<std::pair<size_t, std::string>> marks;
    int32_t type, offset;
  } cases[] = {
      {"45,000 bytes are not searched", 45000, {{44990, "PK\x03\x04"}}, 2, 0},
      {"a one-byte window holds nothing", 45001, {}, 2, 0},
      {"ZIP at offset 60,000", 70000, {{60000, "PK\x03\x04"}}, 9, 60001},
      {"ZIP behind RAR still wins",
       70000,
       {{50000, std::string("Rar!\x1A\x07", 6)}, {55000, "PK\x03\x04"}},
       9,
       55001},
      {"cabinet", 70000, {{50000, "MSCF"}}, 14, 50001},
      {"first window byte is never a start", 70000, {{44999, "PK\x03\x04"}}, 2, 0},
      {"past the window", 300000, {{44999 + 150001, "PK\x03\x04"}}, 2, 0},
  };
  for (const auto& c : cases) {
    // The filler byte 0x90 occurs in none of the signatures, so only the marks can match.
    std::vector<uint8_t> file(c.size, 0x90);
    for (const auto& m : c.marks) Put(file, m.first, m.second);
    int32_t offset = 0;
    EXPECT_EQ(Carve(file, offset), c.type) << c.what;
    // With type 2 the offset column is a filler and is not compared.
    if (c.type != 2) {
      EXPECT_EQ(offset, c.offset) << c.what;
    }
  }
}

TEST_F(SelfExtractTest, DisguisedRarMarkerIsRestored) {
  std::vector<uint8_t> file(70000, 0x90);
  // The length is given because the text holds a zero byte, which would otherwise end it after six
  // characters.
  Put(file, 50000, std::string("R`r!\x1A\x07\x00rest", 11));
  int32_t offset = 0;
  EXPECT_EQ(Carve(file, offset), 11);
  auto carved = testing_support::ReadAll(out());
  // 70,000 bytes less the 50,000 in front of the marker.
  ASSERT_EQ(carved.size(), 20000u);
  EXPECT_EQ(std::string(carved.begin(), carved.begin() + 11),
            std::string("Rar!\x1A\x07\x00rest", 11));
}

}  // namespace
