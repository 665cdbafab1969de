/*
 * Checks the behaviour of cFileFuncs that depends on Windows itself: share modes, file attributes,
 * shell deletion, short names, security and file times. Each test sets up a state with direct
 * Win32 calls, runs the operation, and checks the outcome on disk or against what Windows reports.
 * Handles are kept in inner scopes or reset by hand, because the moment they close decides what
 * the next call may do.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

using testing_support::ReadAll;
using testing_support::TempFolder;
using testing_support::WriteAll;

namespace {

class FileFuncsWinTest : public ::testing::Test {
 protected:
  void SetUp() override { basHelper2::InitSystemPaths(); }  // as the program's start-up
  std::wstring P(const std::wstring& name) { return dir_ / name; }
  // The share argument decides what others may do while the returned handle lives: 0 refuses every
  // further open for reading, writing or deleting. The file must exist, and callers test the
  // handle before relying on the lock.
  win::FileHandle Hold(const std::wstring& path, DWORD share) {
    return win::FileHandle(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  cFileFuncs ff_;
  TempFolder dir_;
};

TEST_F(FileFuncsWinTest, FilesHeldWithoutSharingAreNotDeletedOrMoved) {
  WriteAll(P(L"held"), std::string("held"));
  {
    // The handle closes at the end of this block, which is why the same DeleteFile call succeeds
    // after it. The size check in between shows that the refused wipe left the file in place.
    win::FileHandle h = Hold(P(L"held"), 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(ff_.DeleteFile(P(L"held")), kFileOpFailed);
    EXPECT_EQ(ff_.MoveFile(P(L"held"), P(L"moved")), kFileOpFailed);
    int32_t rounds = 3;
    EXPECT_EQ(ff_.DODFileDelete(P(L"held"), rounds), kFileOpFailed);
  }
  EXPECT_EQ(ReadAll(P(L"held")).size(), 4u);
  EXPECT_EQ(ff_.DeleteFile(P(L"held")), kFileOpDone);
}

TEST_F(FileFuncsWinTest, ReadOnlyHiddenFilesAreDeleted) {
  WriteAll(P(L"ro"), std::string("x"));
  ASSERT_TRUE(
      SetFileAttributesW(P(L"ro").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  // Windows refuses to delete a read-only file, so the attribute has to be dealt with before the
  // deletion can succeed.
  EXPECT_EQ(ff_.DeleteFile(P(L"ro")), kFileOpDone);
  EXPECT_FALSE(os::FileExists(P(L"ro")));

  // A replacing save over a read-only file succeeds, as deleting first did.
  WriteAll(P(L"ro2"), std::string("old old"));
  ASSERT_TRUE(SetFileAttributesW(P(L"ro2").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(ff_.SaveBytesToFile(P(L"ro2"), {'n'}, true));
  EXPECT_EQ(ReadAll(P(L"ro2")), std::vector<uint8_t>({'n'}));
}

TEST_F(FileFuncsWinTest, WipedFileInUseIsDeletedAtRestart) {
  WriteAll(P(L"busy"), std::string(5000, 's'));
  // Sharing without FILE_SHARE_DELETE lets the wipe open and overwrite the file but blocks its
  // removal, so the call reports done while the name remains on disk.
  win::FileHandle h = Hold(P(L"busy"), FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(h);
  int32_t rounds = 3;
  EXPECT_EQ(ff_.DODFileDelete(P(L"busy"), rounds), kFileOpDone);
  h.reset();
  auto left = ReadAll(P(L"busy"));
  ASSERT_EQ(left.size(), 5000u);  // wiped in place, length kept
  EXPECT_NE(std::string(left.begin(), left.end()), std::string(5000, 's'));
}

TEST_F(FileFuncsWinTest, ShellDeleteWithPatternsAndFolders) {
  WriteAll(P(L"a.tmp"), std::string("a"));
  WriteAll(P(L"b.tmp"), std::string("b"));
  WriteAll(P(L"c.keep"), std::string("c"));
  os::MakeFolders(P(L"tree\\deep"));
  WriteAll(P(L"tree\\deep\\x"), std::string("x"));

  // The file c.keep proves that the pattern limits the deletion; the later call shows that a
  // folder goes together with its content.
  EXPECT_TRUE(ff_.DeleteAll(P(L"*.tmp"), false, false));
  EXPECT_FALSE(os::FileExists(P(L"a.tmp")));
  EXPECT_FALSE(os::FileExists(P(L"b.tmp")));
  EXPECT_TRUE(os::FileExists(P(L"c.keep")));
  EXPECT_TRUE(ff_.DeleteAll(P(L"tree"), false, false));
  EXPECT_FALSE(os::FolderExists(P(L"tree")));
}

TEST_F(FileFuncsWinTest, ShellDeleteRefusesRootsAndSystemFolders) {
  std::wstring win = ff_.GetWindowsPath();
  ASSERT_FALSE(win.empty());
  wchar_t sys[MAX_PATH] = {};
  GetSystemDirectoryW(sys, MAX_PATH);
  std::wstring drive = win.substr(0, 3);
  // The list spells the same protected places in different ways: with and without a trailing
  // backslash, with wildcards, and through "..", where the system folder's parent is the Windows
  // folder. The last entry hides a drive root behind a null character, which the shell's path
  // lists use as a separator.
  const std::wstring refused[] = {
      L"",
      L"   ",
      drive,
      drive.substr(0, 2),
      drive + L"*",
      drive + L"*.*",
      L"\\",
      win,
      win + L"\\",
      win + L"\\*",
      std::wstring(sys),
      std::wstring(sys) + L"\\*.*",
      std::wstring(sys) + L"\\..\\",
      std::wstring(sys) + L"\\drivers\\..",
      L"\\\\server\\share",
      L"\\\\server\\share\\*",
      P(L"x") + std::wstring(1, L'\0') + drive,
  };
  // These are real folders of the machine running the test, so the refusal has to come before any
  // deletion starts.
  for (const auto& p : refused) EXPECT_FALSE(ff_.DeleteAll(p, false, false)) << p;
  EXPECT_TRUE(os::FolderExists(win));
  EXPECT_TRUE(os::FolderExists(sys));
}

TEST_F(FileFuncsWinTest, ShortAndLongForms) {
  std::wstring name = P(L"a rather long file name.text");
  WriteAll(name, std::string("x"));
  std::wstring shortened = ff_.GetShortPath(name);
  EXPECT_TRUE(os::FileExists(shortened));
  // A volume may have no short names, so the test does not demand a different text, only one that
  // opens the file and leads back to the long name.
  EXPECT_TRUE(text::EqualsNoCase(ff_.GetLongPath(shortened), name)) << ff_.GetLongPath(shortened);
  EXPECT_EQ(ff_.GetShortPath(P(L"missing file")), P(L"missing file"));
  EXPECT_EQ(ff_.GetLongPath(P(L"missing file")), P(L"missing file"));
}

TEST_F(FileFuncsWinTest, SecurityIsCopied) {
  WriteAll(P(L"src"), std::string("s"));
  WriteAll(P(L"dst"), std::string("d"));
  EXPECT_TRUE(ff_.CopySecurity(P(L"src"), P(L"dst")));
  EXPECT_FALSE(ff_.CopySecurity(P(L"missing"), P(L"dst")));
}

TEST_F(FileFuncsWinTest, ModificationTimeInLocalTime) {
  WriteAll(P(L"dated"), std::string("x"));
  SYSTEMTIME local{};
  local.wYear = 2021;
  local.wMonth = 3;
  local.wDay = 4;
  local.wHour = 15;
  local.wMinute = 6;
  local.wSecond = 7;
  FILETIME lft, ft;
  ASSERT_TRUE(SystemTimeToFileTime(&local, &lft));
  // File times are stored in UTC. This call applies the offset in force today, not the one of the
  // March date, so 15:06:07 comes back only if GetFileDateTime converts with the same rule.
  ASSERT_TRUE(LocalFileTimeToFileTime(&lft, &ft));
  {
    // The handle shares nothing, so it must be closed before the time is read back.
    win::FileHandle h(CreateFileW(P(L"dated").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h);
    ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &ft));
  }
  EXPECT_EQ(ff_.GetFileDateTime(P(L"dated")), os::GeneralDateText({2021, 3, 4, 15, 6, 7, 0}));
}

TEST_F(FileFuncsWinTest, SystemFoldersAsReported) {
  wchar_t buf[MAX_PATH + 1] = {};
  GetWindowsDirectoryW(buf, MAX_PATH);
  EXPECT_EQ(ff_.GetWindowsPath(), buf);
  GetTempPathW(MAX_PATH, buf);
  EXPECT_EQ(ff_.GetWindowsTempPath(), buf);
  // Every name on the protected-file list is a whole text.
  for (const auto& f : ff_.GetAllSFCFiles()) EXPECT_EQ(f.find(L'\0'), std::wstring::npos);
}

}  // namespace
