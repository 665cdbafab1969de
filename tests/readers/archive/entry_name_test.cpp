/*
 * Checks that names stored in an archive cannot lead a write out of the destination folder. Two
 * tests judge the name rules on plain strings; the others unpack whole zip and tar fixtures
 * through a shared check that compares the folder tree on disk with the paths the reader reports.
 * Names that cannot be used as stored must still leave their content inside the destination.
 */
#include <gtest/gtest.h>

#include "readers/archive/entry_name.h"
#include "readers/archive/archive_test_util.h"
#include "readers/tar/tar_reader.h"
#include "readers/zip/zip_reader.h"

namespace {

TEST(EntryName, SanitisedNamesStayRelative) {
  // Parent steps are dropped, not resolved: a/../../y keeps its a. Drive, server and share
  // prefixes go, and trailing dots and blanks are cut. A device name gets an underscore even with
  // an extension, while console only begins like one. An empty result means no usable name is
  // left.
  struct Case {
    const wchar_t* stored;
    const wchar_t* clean;
  } cases[] = {
      {L"a/b/c.txt", L"a\\b\\c.txt"},
      {L"../x", L"x"},
      {L"..\\x", L"x"},
      {L"/abs", L"abs"},
      {L"C:x", L"x"},
      {L"C:\\Windows\\evil.dll", L"Windows\\evil.dll"},
      {L"\\\\server\\share\\z", L"z"},
      {L"\\\\?\\C:\\z", L"z"},
      {L"a/../../y", L"a\\y"},
      {L".. /dots", L"dots"},
      {L"a/./b//c", L"a\\b\\c"},
      {L"dir/name:stream", L"dir\\name_stream"},
      {L"q?<>|*\"\x01.txt", L"q_______.txt"},
      {L"trail. . /f", L"trail\\f"},
      {L"CON", L"_CON"},
      {L"x/nul.txt", L"x\\_nul.txt"},
      {L"com1", L"_com1"},
      {L"console", L"console"},
      {L"..", L""},
      {L"/", L""},
      {L"", L""},
  };
  for (auto& c : cases)
    EXPECT_EQ(basEntryName::SanitiseEntryName(c.stored), c.clean) << c.stored;
}

TEST(EntryName, BelowFolderIsJudgedAfterFolding) {
  EXPECT_TRUE(basEntryName::IsBelowFolder(L"C:\\t\\a\\b", L"C:\\t\\"));
  EXPECT_TRUE(basEntryName::IsBelowFolder(L"c:\\T\\a", L"C:\\t"));
  // The text begins with the folder, but folding the parent step gives C:\x.
  EXPECT_FALSE(basEntryName::IsBelowFolder(L"C:\\t\\..\\x", L"C:\\t\\"));
  EXPECT_FALSE(basEntryName::IsBelowFolder(L"C:\\t", L"C:\\t\\"));
  // A matching prefix must end at a separator, or the sibling tx would pass for t.
  EXPECT_FALSE(basEntryName::IsBelowFolder(L"C:\\tx\\a", L"C:\\t"));
  EXPECT_FALSE(basEntryName::IsBelowFolder(L"\\t\\a", L"t"));
  EXPECT_EQ(basEntryName::TargetPath(L"C:\\t", L"../../x"), L"C:\\t\\x");
  EXPECT_EQ(basEntryName::TargetPath(L"C:\\t\\", L".."), L"");
}

// Every hostile archive unpacks only below its destination; the outer
// folder holds nothing but the destination afterwards.
void ExpectContained(ArchiveReader& reader, const std::string& fixture) {
  testing_support::TempFolder tmp;
  // The destination lies one level down, so an entry that climbs out by one step lands in tmp,
  // where the listing finds it.
  std::wstring dest = tmp / L"d";
  ASSERT_TRUE(basZipDiskIO::MakeDirectories(dest));
  archive_test::Messages msgs(reader);
  ASSERT_TRUE(reader.GetContents(archive_test::Fixture("hostile", fixture)));
  // With no entries the containment loops below would pass without checking anything.
  ASSERT_GT(reader.FileCount(), 0);
  EXPECT_EQ(reader.Unpack(archive_test::All(reader.FileCount()), dest), kUnpackDone);
  for (auto& [rel, item] : archive_test::ListTree(tmp.path()))
    EXPECT_TRUE(rel == "d" || rel.starts_with("d/")) << rel;
  for (int32_t i = 1; i <= reader.FileCount(); ++i) {
    std::wstring w = reader.WrittenPath(i);
    if (!w.empty()) {
      EXPECT_TRUE(basEntryName::IsBelowFolder(w, dest)) << w;
    }
  }
  // The names too long to write are noted and written under a short
  // substitute in the destination itself, so their content is still there.
  bool noted = false;
  for (auto& t : msgs.texts) noted |= t.starts_with(L"文件名无效或太长");
  EXPECT_TRUE(noted);
  auto tree = archive_test::ListTree(dest);
  bool long_written = false;
  // The substitute name is not known here, so the entry is recognised by its content.
  for (auto& [rel, item] : tree)
    long_written |= std::string(item.bytes.begin(), item.bytes.end()) == "payload of " + std::string(300, 'q');
  EXPECT_TRUE(long_written);
  EXPECT_TRUE(tree.count("ok.txt"));
  EXPECT_TRUE(tree.count("x"));
  EXPECT_TRUE(tree.count("abs"));
  EXPECT_TRUE(tree.count("_CON"));
}

TEST(EntryName, HostileZipWritesNothingOutside) {
  cZip zip;
  ExpectContained(zip, "hostile.zip");
}

TEST(EntryName, HostileTarWritesNothingOutsideAndOnlyWhatExists) {
  cTar tar;
  ExpectContained(tar, "hostile.tar");
  testing_support::TempFolder tmp;
  ASSERT_TRUE(tar.GetContents(archive_test::Fixture("hostile", "hostile.tar")));
  archive_test::Messages msgs(tar);
  tar.Unpack(archive_test::All(tar.FileCount()), tmp.path());
  // The 2 GB claim gets the 1,000 bytes that exist; the link is no file and
  // the entry behind it lands in a plain folder.
  auto tree = archive_test::ListTree(tmp.path());
  // Asserted first because the map's [] would add a missing name as an empty item.
  ASSERT_TRUE(tree.count("claims_two_gb"));
  EXPECT_EQ(tree["claims_two_gb"].bytes.size(), 1000u);
  EXPECT_TRUE(msgs.Has(L"错误的解压大小"));
  EXPECT_TRUE(tree["link"].folder);
  EXPECT_TRUE(tree.count("link/through_link"));
}

}  // namespace
