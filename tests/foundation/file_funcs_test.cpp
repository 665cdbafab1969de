/*
 * Runs cFileFuncs against path texts and against real files, and compares results, bytes on disk
 * and log text with fixed expectations. The path tests touch no disk. The file tests build their
 * inputs in a temporary folder, call one operation, then read the result back through the test
 * helpers rather than through cFileFuncs, so a fault in its reading cannot hide one in its
 * writing. The log test redirects the program's base folder and switches debug mode on, because
 * both are shared settings that decide where and whether a failure is recorded.
 */
#include "foundation/file_funcs.h"

#include <gtest/gtest.h>

#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;

namespace {

// The multiplier 7 alone would repeat every 256 bytes, so i / 251 adds a slow drift that makes
// misplaced blocks visible. For example, byte 0 is 0 and byte 1 is 7, but byte 256 is (1792 + 1) &
// 0xFF = 1, not 0 again.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return v;
}

// Positions are 1-based and both ends are included, matching the positions the range copies take.
// Slice(v, 11, 20) yields the ten bytes at indexes 10 to 19. The caller must keep first1 at 1 or
// more and last1 within the size, as nothing is checked here.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t first1, size_t last1) {
  return std::vector<uint8_t>(v.begin() + static_cast<long>(first1 - 1),
                              v.begin() + static_cast<long>(last1));
}

// The rows fix the edge cases: both slash kinds separate, only the last dot starts the extension,
// a dot in a folder name does not count, and a trailing backslash leaves the file name empty while
// the folder name becomes the last part.
TEST(FileFuncsPathText, NamesAndFoldersOfPaths) {
  cFileFuncs ff;
  struct Case {
    std::wstring path, name, base, ext, folder, file_path;
  } cases[] = {
      {L"a/b\\c.txt", L"c.txt", L"c", L"txt", L"a/b", L"a/b"},
      {L"c:\\x\\archive.tar.gz", L"archive.tar.gz", L"archive.tar", L"gz", L"x", L"c:\\x"},
      {L"c:\\x.y\\file", L"file", L"file", L"", L"x.y", L"c:\\x.y"},
      {L"C:\\Windows\\", L"", L"", L"", L"Windows", L"C:\\Windows"},
      {L"plain.dat", L"plain.dat", L"plain", L"dat", L"", L""},
      {L"ab", L"ab", L"", L"", L"", L""},
      {L"c:\\中文\\报告.txt", L"报告.txt", L"报告", L"txt", L"中文", L"c:\\中文"},
  };
  for (const auto& c : cases) {
    // The row number comes from the address of c, so the loop variable must stay a reference into
    // cases; a copy would make the subtraction meaningless.
    SCOPED_TRACE(testing::Message() << "path #" << (&c - cases));
    EXPECT_EQ(ff.GetFileName(c.path), c.name);
    EXPECT_EQ(ff.GetFileBaseName(c.path), c.base);
    EXPECT_EQ(ff.GetFileExtName(c.path), c.ext);
    EXPECT_EQ(ff.GetFolderName(c.path), c.folder);
    EXPECT_EQ(ff.GetFilePath(c.path), c.file_path);
  }
}

TEST(FileFuncsPathText, FixPathExtensionAndFileNameRules) {
  cFileFuncs ff;
  EXPECT_EQ(ff.GetFullPath(L""), L"\\");
  EXPECT_EQ(ff.GetFullPath(L"C:\\"), L"C:\\");
  EXPECT_EQ(ff.GetFixPath(L"C:\\x"), L"C:\\x\\");
  // The extension is compared without regard to case and only at the very end, so Report.TXT is
  // kept as it is while a.txt.bak still gains .txt.
  EXPECT_EQ(ff.FixExtension(L"c:\\r\\Report.TXT", L".txt"), L"c:\\r\\Report.TXT");
  EXPECT_EQ(ff.FixExtension(L"c:\\r\\Report", L".txt"), L"c:\\r\\Report.txt");
  EXPECT_EQ(ff.FixExtension(L"c:\\r\\a.txt.bak", L".txt"), L"c:\\r\\a.txt.bak.txt");
  // Forbidden characters are dropped, not replaced: the nine between the letters a to j vanish,
  // while the space and the Chinese text stay.
  EXPECT_EQ(ff.ValidateFileName(L"a/b\\c|d\"e:f*g?h<i>j 病毒.txt"), L"abcdefghij 病毒.txt");
  // A local path needs a drive letter, a colon and a backslash, so the drive-relative C:x and the
  // bare C: are refused.
  EXPECT_TRUE(ff.IsLocalFile(L"C:\\x"));
  EXPECT_TRUE(ff.IsLocalFile(L"d:\\"));
  EXPECT_FALSE(ff.IsLocalFile(L"\\\\server\\share\\x"));
  EXPECT_FALSE(ff.IsLocalFile(L"C:x"));
  EXPECT_FALSE(ff.IsLocalFile(L"C:"));
}

TEST(FileFuncsPathText, TranslatePathIgnoresCase) {
  cFileFuncs ff;
  std::wstring app = ff.GetAppPath();
  ASSERT_FALSE(app.empty());
  // The application path carries no trailing backslash; the placeholder is followed by one in the
  // texts below, so a second would double it.
  EXPECT_NE(app.back(), L'\\');
  EXPECT_EQ(ff.TranslatePath(L"%apppath%\\x.dat"), app + L"\\x.dat");
  EXPECT_EQ(ff.TranslatePath(L"%APPPATH%\\a;%AppPath%\\b"), app + L"\\a;" + app + L"\\b");
  EXPECT_EQ(ff.TranslatePath(L"c:\\none"), L"c:\\none");
}

class FileFuncsLogTest : public ::testing::Test {
 protected:
  // The base folder is set before ConfigFolder() is asked for, so the log lands in the temporary
  // folder. Debug mode is needed because entries that are not forced are written only then.
  void SetUp() override {
    SetBaseFolder(dir_.path());
    os::MakeFolders(ConfigFolder());
    basCoreEngine::SetDebugMode(true);
  }
  // These settings outlive the fixture object, so they are put back for the tests that follow,
  // before dir_ is destroyed.
  void TearDown() override {
    basCoreEngine::SetDebugMode(false);
    SetBaseFolder(L"");
  }
  // A log that cannot be read counts as empty text, which lets a test assert that nothing has been
  // logged yet.
  std::string Log() {
    auto r = os::ReadFile(basCoreEngine::ErrorLogPath());
    return r ? std::string(r->begin(), r->end()) : std::string();
  }
  TempFolder dir_;
};

TEST_F(FileFuncsLogTest, ParentFolderOfRootIsEmptyAndLogged) {
  cFileFuncs ff;
  EXPECT_EQ(ff.GetParentFolder(L"C:\\Windows\\System32\\"), L"C:\\Windows");
  EXPECT_EQ(ff.GetParentFolder(L"C:\\Windows\\System32"), L"C:\\Windows");
  // The parent of a first-level folder is the drive without its backslash, whereas the root
  // itself, below, has no parent and counts as a failure.
  EXPECT_EQ(ff.GetParentFolder(L"C:\\Windows"), L"C:");
  EXPECT_EQ(ff.GetParentFolder(L""), L"");
  EXPECT_EQ(ff.GetParentFolder(L"   "), L"");
  EXPECT_EQ(Log(), "");  // blanks are no failure
  EXPECT_EQ(ff.GetParentFolder(L"C:\\"), L"");
  // Only the tag line is searched for, since the entry begins with a date and time that change
  // with each run.
  EXPECT_NE(Log().find("(FileFuncs.GetParentFolder)Folder=C:\\\r\n"), std::string::npos) << Log();
}

// Google Test builds a new fixture object for each test, so every test gets its own folder and
// names such as src or dst cannot collide.
class FileFuncsFileTest : public ::testing::Test {
 protected:
  std::wstring P(const std::wstring& name) { return dir_ / name; }
  std::vector<uint8_t> Bytes(const std::wstring& name) { return ReadAll(P(name)); }
  cFileFuncs ff_;
  TempFolder dir_;
};

TEST_F(FileFuncsFileTest, ExistenceOfFilesAndFolders) {
  WriteAll(P(L"f.bin"), std::string("x"));
  os::MakeFolders(P(L"sub"));
  EXPECT_TRUE(ff_.DoesFileExist(P(L"f.bin")));
  // A trailing backslash asks for a folder, so even an existing file is not found under that form.
  EXPECT_FALSE(ff_.DoesFileExist(P(L"f.bin\\")));
  EXPECT_FALSE(ff_.DoesFileExist(P(L"sub")));
  EXPECT_FALSE(ff_.DoesFileExist(P(L"sub\\")));
  EXPECT_FALSE(ff_.DoesFileExist(L""));
  EXPECT_TRUE(ff_.DoesFolderExist(P(L"sub")));
  EXPECT_TRUE(ff_.DoesFolderExist(P(L"sub\\")));
  EXPECT_FALSE(ff_.DoesFolderExist(P(L"f.bin")));
  EXPECT_FALSE(ff_.DoesFolderExist(P(L"none\\")));
  // A pattern counts as the find-first sees it.
  EXPECT_TRUE(ff_.DoesFileExist(P(L"*.bin")));
  EXPECT_FALSE(ff_.DoesFileExist(P(L"*.none")));
}

TEST_F(FileFuncsFileTest, DeleteAndMoveResults) {
  WriteAll(P(L"a"), std::string("aaa"));
  WriteAll(P(L"b"), std::string("bbbbbb"));
  WriteAll(P(L"c"), std::string("c"));

  EXPECT_EQ(ff_.DeleteFile(P(L"missing")), kFileMissing);
  EXPECT_EQ(ff_.MoveFile(P(L"missing"), P(L"x")), kFileMissing);

  // Without replace an existing target stays and so does the source.
  EXPECT_EQ(ff_.MoveFile2(P(L"a"), P(L"b"), false), kFileOpFailed);
  EXPECT_EQ(Bytes(L"a"), std::vector<uint8_t>({'a', 'a', 'a'}));
  EXPECT_EQ(Bytes(L"b").size(), 6u);

  // MoveFile replaces an existing target, unlike MoveFile2 with false above, so b shrinks from six
  // bytes to the three of a.
  EXPECT_EQ(ff_.MoveFile(P(L"a"), P(L"b")), kFileOpDone);
  EXPECT_FALSE(os::FileExists(P(L"a")));
  EXPECT_EQ(Bytes(L"b"), std::vector<uint8_t>({'a', 'a', 'a'}));

  EXPECT_EQ(ff_.MoveFile2(P(L"c"), P(L"new"), false), kFileOpDone);
  // A missing target folder is not created, and the source must survive the failed move.
  EXPECT_EQ(ff_.MoveFile2(P(L"new"), P(L"nofolder\\x"), true), kFileOpFailed);
  EXPECT_TRUE(os::FileExists(P(L"new")));

  EXPECT_EQ(ff_.DeleteFile(P(L"new")), kFileOpDone);
  EXPECT_FALSE(os::FileExists(P(L"new")));
  ff_.SafeKill(P(L"new"));  // missing: nothing happens
}

TEST_F(FileFuncsFileTest, WholeCopyIsExactAcrossTheBlockEdge) {
  // 409601 is 400 * 1024 + 1, so copying in blocks of 409600 bytes leaves a last block of a single
  // byte, which a wrong loop end would lose.
  auto src = Pattern(409601);
  WriteAll(P(L"src"), src);
  ASSERT_TRUE(ff_.CopyFileToFile(P(L"src"), P(L"dst"), false));
  EXPECT_EQ(Bytes(L"dst"), src);
  EXPECT_EQ(ff_.GetFileSize(P(L"dst")), 409601);

  // A longer existing target ends where the copy ends (with and without delete first).
  for (bool delete_first : {false, true}) {
    // The old target is 490399 bytes longer than the source, so a copy that only overwrote the
    // front would leave a visible tail.
    WriteAll(P(L"long"), Pattern(900000));
    ASSERT_TRUE(ff_.CopyFileToFile(P(L"src"), P(L"long"), delete_first));
    EXPECT_EQ(Bytes(L"long"), src) << delete_first;
  }
  EXPECT_FALSE(ff_.CopyFileToFile(P(L"missing"), P(L"dst"), true));
  EXPECT_EQ(Bytes(L"dst"), src);  // a failed copy leaves the target alone
}

TEST_F(FileFuncsFileTest, RangeCopiesAreExact) {
  auto src = Pattern(1000);
  WriteAll(P(L"src"), src);
  // A start of 0 means the first byte and an end of 0 means the end of the file; an end past the
  // file is cut back to it. So {991, 0} copies the last ten of 1000 bytes, and {500, 5000} stops
  // at 1000.
  struct Case {
    int64_t start, end;
    size_t first1, last1;  // expected 1-based positions
  } cases[] = {
      {11, 20, 11, 20},      {0, 20, 1, 20},  {1, 1, 1, 1},           {991, 0, 991, 1000},
      {1000, 0, 1000, 1000}, {0, 0, 1, 1000}, {500, 5000, 500, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    // The target is refilled each time with more bytes than any range holds, so leftovers from the
    // old content would fail the comparison.
    WriteAll(P(L"dst"), Pattern(3000));
    ASSERT_TRUE(ff_.ExtractFileToFileEx(P(L"src"), P(L"dst"), c.start, c.end, false));
    EXPECT_EQ(Bytes(L"dst"), Slice(src, c.first1, c.last1));
  }
  // From a position to the end keeps the last byte.
  ASSERT_TRUE(ff_.ExtractFileToFile(P(L"src"), P(L"tail"), 11, true));
  EXPECT_EQ(Bytes(L"tail"), Slice(src, 11, 1000));
  // An end before the start copies nothing and leaves the target as it was.
  WriteAll(P(L"keep"), std::string("keep"));
  EXPECT_FALSE(ff_.ExtractFileToFileEx(P(L"src"), P(L"keep"), 20, 10, false));
  EXPECT_EQ(Bytes(L"keep").size(), 4u);
  // An empty source copied whole gives an empty target.
  WriteAll(P(L"empty"), std::string());
  EXPECT_TRUE(ff_.CopyFileToFile(P(L"empty"), P(L"keep"), false));
  EXPECT_TRUE(Bytes(L"keep").empty());
}

TEST_F(FileFuncsFileTest, AppendCreatesAndExtends) {
  WriteAll(P(L"one"), std::string("one"));
  WriteAll(P(L"two"), std::string("two"));
  ASSERT_TRUE(ff_.AppendFileToFile(P(L"one"), P(L"new")));
  ASSERT_TRUE(ff_.AppendFileToFile(P(L"two"), P(L"new")));
  EXPECT_EQ(Bytes(L"new"), std::vector<uint8_t>({'o', 'n', 'e', 't', 'w', 'o'}));
  EXPECT_FALSE(ff_.AppendFileToFile(P(L"missing"), P(L"new")));

  // With false the text is appended as a line of its own, and CR LF is added by the call. The
  // three Chinese characters take two bytes each, so the file holds 6 + 2 + 1 + 2 = 11 bytes and
  // has no byte order mark.
  ASSERT_TRUE(ff_.SaveTextToFile(P(L"t.txt"), L"第一行", false));
  ASSERT_TRUE(ff_.SaveTextToFile(P(L"t.txt"), L"2", false));
  EXPECT_EQ(Bytes(L"t.txt"), std::vector<uint8_t>({0xB5, 0xDA, 0xD2, 0xBB, 0xD0, 0xD0, '\r', '\n',
                                                   '2', '\r', '\n'}));
  EXPECT_EQ(ff_.LoadTextContent(P(L"t.txt")), L"第一行\r\n2\r\n");
  ASSERT_TRUE(ff_.SaveTextToFile(P(L"t.txt"), L"x", true));
  EXPECT_EQ(ff_.LoadTextContent(P(L"t.txt")), L"x\r\n");
  EXPECT_EQ(ff_.LoadTextContent(P(L"missing")), L"");
}

TEST_F(FileFuncsFileTest, ReadingRanges) {
  auto src = Pattern(1000);
  WriteAll(P(L"src"), src);
  WriteAll(P(L"empty"), std::string());
  std::vector<uint8_t> got;
  ASSERT_TRUE(ff_.ReadBytesFromFile(P(L"src"), got, 0, 0));
  EXPECT_EQ(got, src);
  // The last argument is a length here, not an end position as in ExtractFileToFileEx: 200 bytes
  // from position 101 end at 300. A length of 0 reads to the end.
  ASSERT_TRUE(ff_.ReadBytesFromFile(P(L"src"), got, 101, 200));
  EXPECT_EQ(got, Slice(src, 101, 300));
  ASSERT_TRUE(ff_.ReadBytesFromFile(P(L"src"), got, 901, 0));
  EXPECT_EQ(got, Slice(src, 901, 1000));
  // Bytes asked for past the end stay 0.
  ASSERT_TRUE(ff_.ReadBytesFromFile(P(L"src"), got, 999, 4));
  EXPECT_EQ(got, std::vector<uint8_t>({src[998], src[999], 0, 0}));
  // Reading an empty file fails, although copying one whole succeeds; a start just past the last
  // byte fails too.
  EXPECT_FALSE(ff_.ReadBytesFromFile(P(L"empty"), got, 0, 0));
  EXPECT_FALSE(ff_.ReadBytesFromFile(P(L"missing"), got, 0, 0));
  EXPECT_FALSE(ff_.ReadBytesFromFile(P(L"src"), got, 1001, 0));
}

TEST_F(FileFuncsFileTest, SavedBytesEndTheFile) {
  std::vector<uint8_t> small = {1, 2, 3};
  for (bool delete_first : {false, true}) {
    WriteAll(P(L"f"), Pattern(5000));
    ASSERT_TRUE(ff_.SaveBytesToFile(P(L"f"), small, delete_first));
    EXPECT_EQ(Bytes(L"f"), small) << delete_first;
  }
  ASSERT_TRUE(ff_.SaveBytesToFile(P(L"created"), small, false));
  EXPECT_EQ(Bytes(L"created"), small);
  EXPECT_FALSE(ff_.SaveBytesToFile(P(L"nofolder\\f"), small, true));
}

// When the new version cannot be written, the old file stays whole.
TEST_F(FileFuncsFileTest, FailedReplacingSavesKeepTheOldFile) {
  auto old = Pattern(2000);
  WriteAll(P(L"rec"), old);
  WriteAll(P(L"src"), Pattern(10));
  // A folder where the temporary file would go makes the write fail.
  ASSERT_TRUE(os::MakeFolders(file_ops::TemporaryPathFor(P(L"rec"))));
  // Each of the three saves asks for replacement, and the full 2000 bytes are compared after each,
  // so a target emptied or deleted too early would show.
  EXPECT_FALSE(ff_.SaveBytesToFile(P(L"rec"), {9, 9}, true));
  EXPECT_EQ(Bytes(L"rec"), old);
  EXPECT_FALSE(ff_.CopyFileToFile(P(L"src"), P(L"rec"), true));
  EXPECT_EQ(Bytes(L"rec"), old);
  EXPECT_FALSE(ff_.SaveTextToFile(P(L"rec"), L"text", true));
  EXPECT_EQ(Bytes(L"rec"), old);
}

TEST_F(FileFuncsFileTest, OverwritingDelete) {
  int32_t rounds = 0;
  EXPECT_EQ(ff_.DODFileDelete(P(L"missing"), rounds), kFileMissing);
  // The round count is handed over as a variable and must come back unchanged, also for 0, which
  // still wipes with a default number of passes.
  for (int32_t r : {0, 3, 4, 5}) {
    WriteAll(P(L"secret"), Pattern(409700));
    rounds = r;
    EXPECT_EQ(ff_.DODFileDelete(P(L"secret"), rounds), kFileOpDone);
    EXPECT_EQ(rounds, r);
    EXPECT_FALSE(os::FileExists(P(L"secret")));
  }
  WriteAll(P(L"empty"), std::string());
  EXPECT_EQ(ff_.DODFileDelete(P(L"empty"), rounds), kFileOpDone);
  EXPECT_FALSE(os::FileExists(P(L"empty")));
}

TEST(FileFuncsTest, OverwritingPassesPerRounds) {
  struct Case {
    int32_t rounds, passes;
  };
  // Up to 3 rounds give 3 passes, and more give one pass beyond the rounds: 4 becomes 5 and 7
  // becomes 8.
  for (Case c : {Case{-1, 3}, Case{0, 3}, Case{3, 3}, Case{4, 5}, Case{5, 6}, Case{7, 8}})
    EXPECT_EQ(cFileFuncs::DODPassCount(c.rounds), c.passes) << c.rounds;
}

TEST(FileFuncsTest, DeviceNamesAndStreamsAreMembers) {
  cFileFuncs ff;
  // Both sides are computed at run time, so the test holds whatever device the drive maps to on
  // the machine.
  for (std::wstring_view p : {L"\\\\server\\share\\a", L"relative\\a", L"C:\\x\\y.exe"})
    EXPECT_EQ(ff.GetNTDeviceFileName(p), disk::GetNTDeviceFileName(p)) << std::wstring(p);
  // Streams are copied only from a local path.
  EXPECT_FALSE(ff.CopyNTFSStreams(L"\\\\server\\share\\src", L"C:\\dst"));
}

TEST_F(FileFuncsFileTest, FoldersAndSizes) {
  EXPECT_TRUE(ff_.MakePath(P(L"a\\b\\c")));
  EXPECT_TRUE(os::FolderExists(P(L"a\\b\\c")));
  EXPECT_TRUE(ff_.MakePath(P(L"a\\b\\c\\")));
  EXPECT_FALSE(ff_.RemovePath(P(L"a\\b")));  // not empty
  EXPECT_TRUE(ff_.RemovePath(P(L"a\\b\\c")));
  EXPECT_FALSE(os::FolderExists(P(L"a\\b\\c")));
  EXPECT_FALSE(ff_.MakePath(L""));

  WriteAll(P(L"s"), Pattern(1234));
  EXPECT_EQ(ff_.GetFileSize(P(L"s")), 1234);
  EXPECT_EQ(ff_.GetFileSize(P(L"missing")), 0);
  // The folder a is still there because RemovePath took only the innermost folder, so this checks
  // a folder's size and not a missing path's.
  EXPECT_EQ(ff_.GetFileSize(P(L"a")), 0);

  std::wstring temp = ff_.GetWindowsTempPath();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), L'\\');
  EXPECT_TRUE(ff_.DoesFolderExist(temp));
}

}  // namespace
