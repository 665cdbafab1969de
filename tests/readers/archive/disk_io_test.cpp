#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ole_date.h"
#include "foundation/text_codec.h"
#include "readers/archive/archive_test_util.h"
#include "readers/archive/disk_io.h"

namespace {

constexpr uint16_t kDate = 0x3A21;  // 2009-01-01
constexpr uint16_t kTime = 0x7D2F;  // 15:41:30

TEST(ZipDiskIO, DosPairNamesItsLocalTime) {
  auto t = oledate::ToLocalTime(basZipDiskIO::DosDateTimeToDate(kDate, kTime));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->year, 2009);
  EXPECT_EQ(t->month, 1);
  EXPECT_EQ(t->day, 1);
  EXPECT_EQ(t->hour, 15);
  EXPECT_EQ(t->minute, 41);
  EXPECT_EQ(t->second, 30);
}

TEST(ZipDiskIO, WritesFoldersAndFileWithTimesAndReplaces) {
  testing_support::TempFolder tmp;
  std::wstring written;
  std::vector<uint8_t> bytes = {1, 2, 3};
  auto cwd = std::filesystem::current_path();
  ASSERT_EQ(basZipDiskIO::WriteEntry(L"One/Two/f.bin", tmp.path(), bytes, kDate, kTime, written),
            basZipDiskIO::WriteResult::kWritten);
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  EXPECT_EQ(written, tmp.path() + L"One\\Two\\f.bin");
  EXPECT_EQ(testing_support::ReadAll(written), bytes);
  uint16_t d = 0, t = 0;
  ASSERT_TRUE(basZipDiskIO::GetFileDosDateTime(written, d, t));
  EXPECT_EQ(d, kDate);
  EXPECT_EQ(t, kTime);
  // Replaced, and a pair of zeros keeps the time of writing.
  std::vector<uint8_t> other = {9};
  ASSERT_EQ(basZipDiskIO::WriteEntry(L"One/Two/f.bin", tmp.path(), other, 0, 0, written),
            basZipDiskIO::WriteResult::kWritten);
  EXPECT_EQ(testing_support::ReadAll(written), other);
  basZipDiskIO::GetFileDosDateTime(written, d, t);
  EXPECT_NE(d, kDate);
}

TEST(ZipDiskIO, TargetPathLimitCountsAnsiBytes) {
  testing_support::TempFolder tmp;
  size_t base = text::ToAnsi(tmp.path()).size();
  ASSERT_LT(base + 10, basZipDiskIO::kMaxTargetPathBytes);
  size_t room = basZipDiskIO::kMaxTargetPathBytes - base;
  // Names are split into folders so no single component exceeds file-system limits.
  auto name_of = [](size_t bytes) {
    std::wstring n;
    while (n.size() + 1 < bytes) {
      n += (n.size() % 100 == 99) ? L'/' : L'a';
    }
    return n + L"z";
  };
  std::wstring fits = name_of(room), over = name_of(room + 1);
  std::vector<uint8_t> b = {1};
  std::wstring w;
  EXPECT_EQ(basZipDiskIO::WriteEntry(fits, tmp.path(), b, 0, 0, w),
            basZipDiskIO::WriteResult::kWritten);
  EXPECT_TRUE(basZipDiskIO::WriteEntryFile(over, tmp.path(), b, 0, 0));
  // Chinese characters count two bytes each.
  std::wstring cn = name_of(room - 1);
  cn.back() = L'中';
  EXPECT_TRUE(basZipDiskIO::WriteEntryFile(cn + L"x", tmp.path(), b, 0, 0));
  EXPECT_FALSE(basZipDiskIO::WriteEntryFile(name_of(room - 2) + L"中", tmp.path(), b, 0, 0));
}

TEST(ZipDiskIO, MakeDirectoriesReportsFailureWithoutMessage) {
  testing_support::TempFolder tmp;
  testing_support::WriteAll(tmp / L"file", std::string("x"));
  EXPECT_FALSE(basZipDiskIO::MakeDirectories(tmp / L"file\\below"));
  EXPECT_TRUE(basZipDiskIO::MakeDirectories(tmp / L"a\\b\\c\\"));
  EXPECT_TRUE(basZipDiskIO::MakeDirectories(tmp / L"a\\b"));
}

}  // namespace
