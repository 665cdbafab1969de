/*
 * Checks how unpacked entries reach the disk: their DOS date and time, the folders made on the
 * way, the limit on the target path, and the memory store that takes small entries instead of
 * files. The tests that write do so in temporary folders and read the result back. One output
 * serves several entries in turn, each opened with Begin, filled with Write and closed with
 * Finish.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ole_date.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "readers/archive/archive_test_util.h"
#include "readers/archive/disk_io.h"

namespace {

// Seven bits count the years from 1980, four hold the month and five the day: here 29, 1 and 1.
constexpr uint16_t kDate = 0x3A21;  // 2009-01-01
// Five bits of hours, six of minutes and five of halved seconds: 15, 41 and 15, so an odd second
// cannot be stored.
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
  // Keeps the unsigned subtraction below from wrapping round.
  ASSERT_LT(base + 10, basZipDiskIO::kMaxTargetPathBytes);
  size_t room = basZipDiskIO::kMaxTargetPathBytes - base;
  // Names are split into folders so no single component exceeds file-system limits.
  auto name_of = [](size_t bytes) {
    // Gives exactly the asked length in runs of 99 letters and a slash. For 101 the loop ends on a
    // slash, and the closing z keeps the name from ending there.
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
  // WriteEntryFile answers true for a path over the limit and false for one that fits.
  EXPECT_TRUE(basZipDiskIO::WriteEntryFile(over, tmp.path(), b, 0, 0));
  // Chinese characters count two bytes each.
  std::wstring cn = name_of(room - 1);
  // The last of room - 1 characters now takes two bytes, which makes room bytes; the added x is
  // one too many, though the characters number only room.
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

// With a memory store, an entry that fits stays in memory (no file, no
// folder); one that grows past the limit is written whole to its file; the
// check values are those of the bytes either way.
TEST(ZipDiskIO, SmallEntriesStayInMemoryLargerOnesAreWrittenWhole) {
  testing_support::TempFolder tmp;
  const std::vector<uint8_t> five = {1, 2, 3, 4, 5}, more = {6, 7, 8, 9, 10};
  // Five bytes stay within the limit of 8, ten do not.
  cMemoryEntries memory(8, 100);
  basZipDiskIO::cUnpackOutput out(tmp.path(), nullptr, &memory);
  basZipDiskIO::cUnpackOutput disk(tmp / L"disk", nullptr);
  std::wstring note, written;

  ASSERT_EQ(out.Begin(L"sub/a.txt", 1, note), basZipDiskIO::WriteResult::kWritten);
  ASSERT_TRUE(out.Write(five.data(), five.size()));
  const int32_t kept_crc = out.Crc();
  written = out.Finish(kDate, kTime);
  EXPECT_EQ(written, tmp.path() + L"sub\\a.txt");
  // Finish answers the entry's path even when it stayed in memory, so a path does not prove a
  // file.
  EXPECT_FALSE(os::FileExists(written));
  EXPECT_FALSE(os::FolderExists(tmp / L"sub"));
  ASSERT_NE(memory.Find(1), nullptr);
  EXPECT_EQ(*memory.Find(1), five);
  ASSERT_EQ(disk.Begin(L"a.txt", 1, note), basZipDiskIO::WriteResult::kWritten);
  ASSERT_TRUE(disk.Write(five.data(), five.size()));
  EXPECT_EQ(kept_crc, disk.Crc());

  ASSERT_EQ(out.Begin(L"sub/b.txt", 2, note), basZipDiskIO::WriteResult::kWritten);
  ASSERT_TRUE(out.Write(five.data(), five.size()));
  // The entry grows from 5 to 10 bytes here, so the five already held must reach the file ahead of
  // these.
  ASSERT_TRUE(out.Write(more.data(), more.size()));
  EXPECT_EQ(out.Produced(), 10u);
  written = out.Finish(kDate, kTime);
  EXPECT_EQ(memory.Find(2), nullptr);
  std::vector<uint8_t> both = five;
  both.insert(both.end(), more.begin(), more.end());
  EXPECT_EQ(testing_support::ReadAll(written), both);

  // An empty entry is kept too, and the same name twice gets two places.
  ASSERT_EQ(out.Begin(L"sub/a.txt", 3, note), basZipDiskIO::WriteResult::kWritten);
  written = out.Finish(0, 0);
  // The first a.txt never reached the disk, so looking for an existing file would not reveal the
  // clash.
  EXPECT_NE(written, tmp.path() + L"sub\\a.txt");
  ASSERT_NE(memory.Find(3), nullptr);
  EXPECT_TRUE(memory.Find(3)->empty());
}

}  // namespace
