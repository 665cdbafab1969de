/*
 * Runs cGZip over fixture archives and compares what it writes with reference files, byte for
 * byte. The usual path is GetContents to open the archive, FileName and FileCount to look at it,
 * then Unpack into a temporary folder, after which WrittenPath tells where the output went.
 * Entries are numbered from 1, and a gzip file shows a single entry however many members it holds.
 * Return codes tell whether the unpack ran through, was refused or was stopped, while damage shows
 * only in the texts that Messages collects, so tests check both.
 */
#include <gtest/gtest.h>

#include "foundation/ole_date.h"
#include "readers/archive/archive_test_util.h"
#include "readers/gzip/gzip_reader.h"
#include "readers/tar/tar_reader.h"

namespace {

using archive_test::All;
using archive_test::Fixture;

TEST(GZipReader, MembersOfGzipAndPigz) {
  // The fixture folder is listed the same way as the output folder later, so payload.bin supplies
  // the DOS date and time to compare as well as the bytes.
  auto payload = archive_test::ListTree(Fixture("gzip", ""))["payload.bin"];
  struct Case {
    const char* file;
    const wchar_t* name;
    // When false, the date and time are left unchecked and only name and bytes count.
    bool timed;
  } cases[] = {{"named.gz", L"payload.bin", true},
               {"named_pigz.gz", L"payload.bin", true},
               {"noname_gzip.gz", L"noname_gzip", false},
               {"noname_pigz.gz", L"noname_pigz", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    cGZip gz;
    archive_test::Messages msgs(gz);
    ASSERT_TRUE(gz.GetContents(Fixture("gzip", c.file)));
    EXPECT_EQ(gz.FileCount(), 1);
    EXPECT_EQ(gz.FileName(1), c.name);
    testing_support::TempFolder tmp;
    EXPECT_EQ(gz.Unpack(All(1), tmp.path()), kUnpackDone);
    EXPECT_TRUE(msgs.texts.empty());
    auto tree = archive_test::ListTree(tmp.path());
    ASSERT_EQ(tree.size(), 1u);
    auto& item = tree.begin()->second;
    EXPECT_EQ(item.bytes, payload.bytes);
    if (c.timed) {
      EXPECT_EQ(item.dos_date, payload.dos_date);
      EXPECT_EQ(item.dos_time, payload.dos_time);
    }
  }
}

TEST(GZipReader, NamesFromArchivePaths) {
  struct Case {
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {{L"C:\\t\\x.gz", L"x"},          {L"x.Z", L"x"},     {L"d\\x.tgz", L"x.tar"},
               {L"x.TAZ", L"x.tar"},            {L"archive.tar.gz", L"archive.tar"},
               {L"a.zoo.tgz", L"a"},            {L"data.bin", L""}, {L"C:y.gz", L"y"}};
  // The path is cut after the last backslash or drive colon, so C:y.gz gives y. The suffix is
  // matched in either case: .gz and .Z go, .tgz and .TAZ turn into .tar, but a.zoo.tgz loses both
  // parts. A suffix that is not known gives an empty name.
  for (auto& c : cases) EXPECT_EQ(cGZip::NameFromArchivePath(c.path), c.name) << c.path;
}

TEST(GZipReader, TarInsideGzipIsReached) {
  cGZip gz;
  ASSERT_TRUE(gz.GetContents(Fixture("gzip", "bundle.tar.gz")));
  EXPECT_EQ(gz.FileName(1), L"bundle.tar");
  testing_support::TempFolder tmp;
  ASSERT_EQ(gz.Unpack(All(1), tmp.path()), kUnpackDone);
  EXPECT_EQ(testing_support::ReadAll(gz.WrittenPath(1)),
            testing_support::ReadAll(Fixture("gzip", "expected_bundle.tar")));
  // The tar reader opens the file just written, so this also proves the unpacked output is
  // complete on disk when Unpack returns.
  cTar tar;
  ASSERT_TRUE(tar.GetContents(gz.WrittenPath(1)));
  testing_support::TempFolder inner;
  ASSERT_EQ(tar.Unpack(All(tar.FileCount()), inner.path()), kUnpackDone);
  EXPECT_EQ(archive_test::ListTree(inner.path())["payload.bin"].bytes,
            testing_support::ReadAll(Fixture("gzip", "payload.bin")));
}

TEST(GZipReader, DamageIsReportedAndEmptyStateRefused) {
  cGZip none;
  EXPECT_FALSE(none.GetContents(L""));
  EXPECT_EQ(none.Unpack(All(1), L"x"), kUnpackRefused);
  EXPECT_EQ(none.FileName(1), L"");

  auto bytes = testing_support::ReadAll(Fixture("gzip", "named.gz"));
  // XOR with a nonzero value changes each of the 30 bytes. Starting at the middle leaves the
  // header whole, so GetContents still succeeds and the damage first shows in Unpack.
  for (size_t k = 0; k < 30; ++k) bytes[bytes.size() / 2 + k] ^= 0x33;
  testing_support::TempFolder tmp;
  testing_support::WriteAll(tmp / L"bad.gz", bytes);
  cGZip gz;
  archive_test::Messages msgs(gz);
  ASSERT_TRUE(gz.GetContents(tmp / L"bad.gz"));
  // 0 and 2 lie on either side of the one valid number.
  EXPECT_EQ(gz.FileName(0), L"");
  EXPECT_EQ(gz.FileName(2), L"");
  EXPECT_EQ(gz.SystemMadeBy(5), L"UNIX");
  testing_support::TempFolder out;
  // Damaged data still ends in kUnpackDone; a caller learns of it from the messages alone.
  EXPECT_EQ(gz.Unpack(All(1), out.path()), kUnpackDone);
  EXPECT_FALSE(msgs.texts.empty());
}

// What gzip -d gives: every member decoded to its end, the trailer's size a
// check (reported) rather than a cap, and a member with no stored name in a
// file not named .gz written under the file's own name.
TEST(GZipReader, EveryMemberToItsEndLikeGzip) {
  struct Case {
    const char* file;
    const char* expected;
    const wchar_t* name;
    // Checked both ways: where this is false, the size message must be absent.
    bool size_error;
  } cases[] = {{"multi.gz", "expected_multi", L"multi", false},
               {"lying_size.gz", "expected_lying_size", L"payload.bin", true},
               {"attachment.bin", "payload.bin", L"attachment", false},
               {"many_members.gz", "expected_many_members", L"many_members", false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.file);
    cGZip gz;
    archive_test::Messages msgs(gz);
    ASSERT_TRUE(gz.GetContents(Fixture("gzip", c.file)));
    EXPECT_EQ(gz.FileName(1), c.name);
    testing_support::TempFolder tmp;
    ASSERT_EQ(gz.Unpack(All(1), tmp.path()), kUnpackDone);
    ASSERT_FALSE(gz.WrittenPath(1).empty());
    EXPECT_EQ(testing_support::ReadAll(gz.WrittenPath(1)),
              testing_support::ReadAll(Fixture("gzip", c.expected)));
    EXPECT_EQ(msgs.Has(L"解压大小错误"), c.size_error);
  }
  // The fallback when the archive's own name leaves nothing either.
  EXPECT_EQ(cGZip::FallbackName(L"C:\\t\\..."), L"gzip_content");
  // Only the extension is dropped here, whatever it is, unlike NameFromArchivePath, which gives
  // nothing for data.bin.
  EXPECT_EQ(cGZip::FallbackName(L"C:\\t\\mail.part"), L"mail");
}

// A budget too small for the payload stops the unpack part way.
TEST(GZipReader, BudgetStopsTheOutput) {
  cGZip gz;
  archive_test::Messages msgs(gz);
  ASSERT_TRUE(gz.GetContents(Fixture("gzip", "multi.gz")));
  cUnpackBudget budget(100000, 0);
  // The reader gets only the address, so the budget has to live until Unpack returns.
  gz.SetBudget(&budget);
  testing_support::TempFolder tmp;
  EXPECT_EQ(gz.Unpack(All(1), tmp.path()), kUnpackStoppedBudget);
  EXPECT_TRUE(msgs.Has(kBudgetSpentMessage));
  // The part written before the stop stays on disk and WrittenPath still names it.
  EXPECT_LE(testing_support::ReadAll(gz.WrittenPath(1)).size(), 100000u);
}

// The stop test (a time limit, a cancel) is asked between members: a file of
// countless empty members is cut part way, not only once it is through.
TEST(GZipReader, StopTestCutsBetweenMembers) {
  cGZip gz;
  archive_test::Messages msgs(gz);
  ASSERT_TRUE(gz.GetContents(Fixture("gzip", "many_members.gz")));
  cUnpackBudget budget(0, 0);
  int asked = 0;
  // The first 1000 calls answer false and call 1001 answers true, so the stop falls well inside
  // the run of members.
  budget.SetStopTest([&asked] { return ++asked > 1000; });
  gz.SetBudget(&budget);
  testing_support::TempFolder tmp;
  EXPECT_EQ(gz.Unpack(All(1), tmp.path()), kUnpackStoppedBudget);
  EXPECT_TRUE(msgs.Has(kBudgetSpentMessage));
  EXPECT_TRUE(testing_support::ReadAll(gz.WrittenPath(1)).empty());
}

}  // namespace
