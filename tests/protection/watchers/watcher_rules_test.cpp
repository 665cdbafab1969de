// The watchers' rules without a window: the clipboard format read, the
// trimmed clipboard text, the new programs since the last look and the
// shell notification table.
#include <gtest/gtest.h>

#include "protection/watcher_rules.h"

namespace {

using namespace basShieldWatchers;

TEST(WatcherRules, ClipboardFormatTable) {
  struct Case {
    std::vector<uint32_t> formats;
    uint32_t text;
    bool files;
  } cases[] = {
      {{13, 16, 1, 7}, 1, false},  // text comes first in the order 1, 7, 13
      {{13, 7}, 7, false},
      {{13}, 13, false},
      {{15}, 0, true},             // a file list alone
      {{15, 49161}, 0, true},      // with a format of its own program
      {{2, 8}, 0, false},          // pictures are not read
      {{}, 0, false},
  };
  for (const Case& c : cases) {
    const ClipboardChoice choice = ChooseClipboardFormat(c.formats);
    EXPECT_EQ(choice.TextFormat, c.text) << c.formats.size();
    EXPECT_EQ(choice.FileList, c.files) << c.formats.size();
  }
}

TEST(WatcherRules, ClipboardTextLosesItsBlanks) {
  EXPECT_EQ(TrimClipboardText(L"  hello 世界  "), L"hello 世界");
  EXPECT_EQ(TrimClipboardText(L"\t\r\n  a b \r\n"), L"a b");
  EXPECT_EQ(TrimClipboardText(L"\x3000文字\x3000"), L"文字");
  EXPECT_EQ(TrimClipboardText(L"    "), L"");
  EXPECT_EQ(TrimClipboardText(std::wstring(L"ab \0junk", 8)), L"ab");
  EXPECT_EQ(TrimClipboardText(L""), L"");
}

TEST(WatcherRules, NewProgramsAreTheNewItemsOfLowerCasedSnapshots) {
  const std::vector<std::wstring> before = {L"C:\\Windows\\explorer.exe", L"C:\\a\\one.exe",
                                            L"C:\\a\\two.exe"};
  // A second copy of a running program, entries moved, one new program
  // started twice and one empty path (a process without a readable file).
  const std::vector<std::wstring> now = {L"C:\\a\\TWO.exe", L"",
                                         L"C:\\b\\new.exe", L"C:\\A\\one.exe",
                                         L"C:\\Windows\\explorer.exe", L"c:\\b\\NEW.exe",
                                         L"C:\\a\\two.exe"};
  EXPECT_EQ(NewProcessFiles(before, now), std::vector<std::wstring>{L"C:\\b\\new.exe"});
  // Many new entries ahead of an old one do not hide it or make it new.
  std::vector<std::wstring> crowded;
  for (int i = 0; i < 40; ++i) crowded.push_back(L"C:\\n\\p" + std::to_wstring(i) + L".exe");
  crowded.push_back(L"C:\\a\\one.exe");
  EXPECT_EQ(NewProcessFiles(before, crowded).size(), 40u);
  EXPECT_TRUE(NewProcessFiles(before, before).empty());
  EXPECT_TRUE(NewProcessFiles(before, {}).empty());
  // A long list read back in reverse: every program sits far outside the
  // window around its old place and still none is new; one started since is.
  std::vector<std::wstring> many;
  for (int i = 0; i < 60; ++i) many.push_back(L"C:\m\p" + std::to_wstring(i) + L".exe");
  std::vector<std::wstring> reversed(many.rbegin(), many.rend());
  EXPECT_TRUE(NewProcessFiles(many, reversed).empty());
  reversed.insert(reversed.begin() + 30, L"C:\m\Late.exe");
  EXPECT_EQ(NewProcessFiles(many, reversed), std::vector<std::wstring>{L"C:\m\Late.exe"});
}

TEST(WatcherRules, DriveRootIsALetterAColonAndABackslash) {
  EXPECT_TRUE(IsDriveRoot(L"E:\\"));
  EXPECT_TRUE(IsDriveRoot(L"z:\\"));
  EXPECT_FALSE(IsDriveRoot(L"E:"));
  EXPECT_FALSE(IsDriveRoot(L"E:\\share"));
  EXPECT_FALSE(IsDriveRoot(L"\\\\s\\"));
  EXPECT_FALSE(IsDriveRoot(L"1:\\"));
}

TEST(WatcherRules, ShellNotificationTable) {
  using namespace basShellNotifier;
  struct Row {
    uint32_t value;
    ShellEvent event;
  } rows[] = {
      {0x4, kFileDeleted},          {0x2, kFileCreated},       {0x1, kFileRenamed},
      {0x8, kFolderCreated},        {0x10, kFolderDeleted},    {0x1000, kFolderUpdated},
      {0x20000, kFolderRenamed},    {0x200, kNetFolderShared}, {0x400, kNetFolderUnShared},
      {0x20, kMediaAdded},          {0x40, kMediaRemoved},     {0x100, kDriveAdded},
      {0x80, kDriveRemoved},        {0x8000, kSystemImgListChanged},
      {0x4000, kServerDisconnected}, {0x800, kItemUpdated},    {0x2000, kItemUpdated},
      // Free space, associations, extended and combined values raise nothing.
      {0x40000, kNoEvent},          {0x8000000, kNoEvent},     {0x4000000, kNoEvent},
      {0x80000100, kNoEvent},       {0x101, kNoEvent},         {0, kNoEvent},
  };
  for (const Row& r : rows) EXPECT_EQ(EventForNotification(r.value), r.event) << std::hex << r.value;
  EXPECT_EQ(kItemUpdated, 16);
  EXPECT_TRUE(HasTwoItems(kFileRenamed));
  EXPECT_TRUE(HasTwoItems(kFolderRenamed));
  EXPECT_FALSE(HasTwoItems(kDriveAdded));
  EXPECT_TRUE(CarriesIndex(kSystemImgListChanged));
}

}  // namespace
