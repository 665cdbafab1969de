#include <gtest/gtest.h>
#include <windows.h>
// (needs windows.h first)
#include <shlobj.h>
#include <winioctl.h>

#include <algorithm>

#include "file_search_order.h"
#include "foundation/file_search.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

using search_order::Recorder;

namespace {

void MakeFile(const std::wstring& path, const std::string& content, DWORD attributes = 0) {
  testing_support::WriteAll(path, content);
  if (attributes) SetFileAttributesW(path.c_str(), attributes);
}

void SetCreationDaysAgo(const std::wstring& path, int days) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ULL;
  FILETIME then{t.LowPart, t.HighPart};
  // Wine on Linux cannot store a creation time and reports the older of the
  // change and write times instead; setting both works on either.
  EXPECT_TRUE(SetFileTime(h, &then, nullptr, &then));
  CloseHandle(h);
}

// T\ visible.exe, hidden.exe (hidden), system.dll (system), empty.txt (0 bytes),
// old.log (created 40 days ago), hiddir\ (hidden, system) with inside.exe,
// emptydir\, outer\inner\ (only an empty folder).
class FileSearchWin : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFile(dir_ / L"visible.exe", "abc");
    MakeFile(dir_ / L"hidden.exe", "abc", FILE_ATTRIBUTE_HIDDEN);
    MakeFile(dir_ / L"system.dll", "abc", FILE_ATTRIBUTE_SYSTEM);
    MakeFile(dir_ / L"empty.txt", "");
    MakeFile(dir_ / L"old.log", "log");
    SetCreationDaysAgo(dir_ / L"old.log", 40);
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"hiddir").c_str(), nullptr));
    MakeFile(dir_ / L"hiddir\\inside.exe", "x");
    SetFileAttributesW((dir_ / L"hiddir").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"emptydir").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"outer").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir_ / L"outer\\inner").c_str(), nullptr));
    root_ = search_order::StripSlashes(dir_.path());
  }
  void TearDown() override {
    SetFileAttributesW((dir_ / L"hiddir").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((dir_ / L"hidden.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((dir_ / L"system.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  std::vector<std::wstring> Found(const Recorder& r, const std::wstring& kind) {
    std::vector<std::wstring> out;
    for (const auto& e : r.events)
      if (e.kind == kind) out.push_back(e.path.substr(root_.size() + 1));
    std::sort(out.begin(), out.end());
    return out;
  }

  testing_support::TempFolder dir_;
  std::wstring root_;
};

}  // namespace

TEST_F(FileSearchWin, WalksHiddenAndSystemEntriesInOrder) {
  for (const wchar_t* masks : {L"*.exe;*.dll", L"*.exe; *.dll", L"*.exe;  *.dll"}) {
    cSearchCore s;
    s.SetShowEmptyFolder(true);
    Recorder r(s);
    s.SearchForFiles(root_, true, masks, L"");
    EXPECT_TRUE(search_order::WalkOrderHolds(r.events, root_)) << masks;
    EXPECT_EQ(Found(r, L"file"), (std::vector<std::wstring>{L"hidden.exe", L"hiddir\\inside.exe",
                                                            L"system.dll", L"visible.exe"}))
        << masks;
    EXPECT_EQ(Found(r, L"empty"), (std::vector<std::wstring>{L"emptydir", L"outer\\inner"}));
    auto folders = Found(r, L"folder");
    for (const wchar_t* f : {L"hiddir", L"emptydir", L"outer", L"outer\\.", L"outer\\..",
                             L"hiddir\\.", L"outer\\inner\\.."})
      EXPECT_TRUE(std::binary_search(folders.begin(), folders.end(), f)) << f;
    EXPECT_EQ(s.FoundFolderCount(), 4);
  }
}

TEST_F(FileSearchWin, AgeSizeAndExcludes) {
  struct {
    const wchar_t* masks;
    const wchar_t* excludes;
    bool zero_size;
    int32_t unused_days;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"*.dll", L"", false, 30, {L"old.log", L"system.dll"}},
      {L"*.dll", L"", false, 41, {L"system.dll"}},
      {L"*.dll", L"*.log", false, 30, {L"system.dll"}},
      {L"*.dll", L"", true, 0, {L"empty.txt", L"system.dll"}},
      {L"*.dll", L"*.txt", true, 0, {L"system.dll"}},
  };
  for (const auto& c : cases) {
    cSearchCore s;
    s.SetZeroSize(c.zero_size);
    s.SetUnusedDays(c.unused_days);
    Recorder r(s);
    s.SearchForFiles(root_, false, c.masks, c.excludes);
    EXPECT_EQ(Found(r, L"file"), c.expected) << c.masks << " / " << c.excludes;
  }
}

TEST_F(FileSearchWin, CancelInFirstFileFound) {
  cSearchCore s;
  Recorder r(s);
  auto stop = s.FileFound.Subscribe(
      [](const std::wstring&, int32_t, int32_t, bool& cancel) { cancel = true; });
  s.SetShowEmptyFolder(true);
  EXPECT_TRUE(s.SearchForFilesEx(root_, true, L"*.*", L""));
  auto first = std::find_if(r.events.begin(), r.events.end(),
                            [](const auto& e) { return e.kind == L"file"; });
  ASSERT_NE(first, r.events.end());
  ASSERT_EQ(r.events.end() - first, 2);
  EXPECT_EQ(r.events.back().kind, L"finished");
  EXPECT_EQ(s.FoundFileCount(), 1);
  EXPECT_EQ(s.FoundFile(0), first->path);
}

// A junction (a mount point that names a folder) made through the file
// system's own reparse call: the search lists it and does not walk into it,
// so a junction back up the tree costs nothing.
TEST_F(FileSearchWin, JunctionIsListedNotWalked) {
  const std::wstring junction = dir_ / L"outer\\back";
  ASSERT_TRUE(CreateDirectoryW(junction.c_str(), nullptr));
  win::FileHandle h(CreateFileW(junction.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
  ASSERT_TRUE(h);
  // Mount-point reparse data: the substitute name \??\<folder>, an empty print name.
  const std::wstring target = L"\\??\\" + search_order::StripSlashes(dir_.path());
  std::vector<uint8_t> data;
  auto u16 = [&data](size_t v) {
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
  };
  u16(0x0003);
  u16(0xA000);
  u16(8 + target.size() * 2 + 2 + 2);
  u16(0);
  u16(0);
  u16(target.size() * 2);
  u16(target.size() * 2 + 2);
  u16(0);
  for (wchar_t c : target) u16(static_cast<size_t>(c));
  u16(0);
  u16(0);
  DWORD got = 0;
  if (!DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                       static_cast<DWORD>(data.size()), nullptr, 0, &got, nullptr)) {
    const DWORD error = GetLastError();
    h.reset();
    RemoveDirectoryW(junction.c_str());
    GTEST_SKIP() << "this file system makes no junctions (error " << error << ")";
  }
  h.reset();
  // The junction leads back to the root: a walk into it would find visible.exe again.
  ASSERT_NE(GetFileAttributesW((junction + L"\\visible.exe").c_str()), INVALID_FILE_ATTRIBUTES);

  cSearchCore s;
  Recorder r(s);
  s.SearchForFiles(root_, true, L"*.exe", L"");
  RemoveDirectoryW(junction.c_str());
  const std::vector<std::wstring> files = Found(r, L"file");
  EXPECT_EQ(files,
            (std::vector<std::wstring>{L"hidden.exe", L"hiddir\\inside.exe", L"visible.exe"}));
  const std::vector<std::wstring> folders = Found(r, L"folder");
  EXPECT_NE(std::find(folders.begin(), folders.end(), L"outer\\back"), folders.end());
}

// Wine links the user's own folders (Desktop, Documents, Downloads, Music,
// Pictures, Videos) to the home folder. A walk of the drive, as 所有硬盘 walks
// every fixed drive, reaches what is saved there once, through the first link
// that leads there; the others, leading to the same folder, are listed only.
TEST(FileSearchWinUserFolders, ReachedThroughTheirLinksOnce) {
  const std::wstring desktop = basHelper2::SpecialFolder(CSIDL_DESKTOPDIRECTORY);
  ASSERT_FALSE(desktop.empty());
  const DWORD attributes = GetFileAttributesW(desktop.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "the desktop is a folder of its own here";
  // A name of this run's own: other test programs save into the same home.
  const std::wstring name = L"kvwalk-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring folder = desktop + L"\\" + name;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  testing_support::WriteAll(folder + L"\\" + name + L".com", "saved by the user");
  const std::wstring drive = desktop.substr(0, 3);
  cSearchCore s;
  std::vector<std::wstring> found;
  auto file = s.FileFound.Subscribe(
      [&](const std::wstring& f, int32_t, int32_t, bool&) { found.push_back(f); });
  s.SearchForFiles(drive, true, name + L".com", L"");
  DeleteFileW((folder + L"\\" + name + L".com").c_str());
  RemoveDirectoryW(folder.c_str());
  ASSERT_EQ(found.size(), 1u) << "found " << found.size() << " times";
  // Named through a link that leads to the user's folder (Wine links the
  // templates folder there too, and that one comes first).
  const std::wstring under = found[0].substr(0, found[0].size() - name.size() * 2 - 6);
  EXPECT_EQ(file_search::IdentityOf(under), file_search::IdentityOf(desktop))
      << text::ToUtf8(found[0]);
}
