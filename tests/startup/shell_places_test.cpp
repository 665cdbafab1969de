// The portable rules of the shell places and the uninstall: shortcut places,
// the Explorer verb's type keys and command, the batch text, and which
// user-set folders the uninstall may clear.
#include <gtest/gtest.h>

#include "startup/context_menu.h"
#include "startup/shortcuts.h"
#include "startup/uninstall.h"

namespace {

using namespace basDefender;

TEST(ShellPlaces, ShortcutPlaces) {
  struct Case {
    int32_t place;
    int csidl;
    const wchar_t* below;
    const wchar_t* word;
  };
  // A csidl of 0 is the desktop and so a valid folder; an unknown place must therefore answer -1,
  // not 0. For quick launch the folder is csidl 26, the user's application data, plus the path in
  // below.
  const Case cases[] = {
      {0, 0, L"", L"桌面"},
      {1, 26, L"\\Microsoft\\Internet Explorer\\Quick Launch", L"快捷启动栏"},
      {2, 7, L"", L"启动菜单"},
      {3, -1, L"", L""},
      {-1, -1, L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortcutFolderOf(c.place).csidl, c.csidl) << c.place;
    EXPECT_EQ(ShortcutFolderOf(c.place).below, c.below) << c.place;
    EXPECT_EQ(ShortcutPlaceWord(c.place), c.word) << c.place;
  }
  // Comparing whole vectors fixes the order of the names as well as their text.
  EXPECT_EQ(ProgramFolderShortcutNames(),
            (std::vector<std::wstring>{L"澄岚工坊－卫犀(Korvanta).lnk", L"运行卫犀(Korvanta).lnk",
                                       L"安全模式运行卫犀(Korvanta).lnk",
                                       L"!!!卸载卫犀(Korvanta).lnk"}));
}

TEST(ShellPlaces, ContextMenuTypeKeysInOrder) {
  // Some names differ only in case, such as COMfile and comfile. Registry key names ignore case,
  // so these pairs reach the same key twice.
  const std::vector<std::wstring> expected = {
      L"TXTfile", L"EXEfile", L"COMfile", L"PIFfile", L"REGfile",  L"BATfile",  L"SCRfile",
      L"CHMfile", L"HLPfile", L"INIfile", L"INFfile", L"VBSfile",  L"JSfile",   L"LNKfile",
      L"cplfile", L"dllfile", L"ocxfile", L"comfile", L"cabfile",  L"rarfile",  L"zipfile",
      L"gzipfile", L"jarfile", L"chmfile", L"emlfile", L"folder", L"directory"};
  EXPECT_EQ(ContextMenuTypeKeys(), expected);
}

TEST(ShellPlaces, ScanCommandQuotesBothPaths) {
  // Explorer puts the chosen item in place of %1; the quotes keep a path with spaces in one
  // argument.
  EXPECT_EQ(ScanCommandLine(L"C:\\Program Files\\Korvanta Test\\Korvanta.exe"),
            L"\"C:\\Program Files\\Korvanta Test\\Korvanta.exe\" /Scan=\"%1\"");
}

TEST(Uninstall, BatchQuotesThePathAndStopsAfterItsBound) {
  // A percent sign starts a variable in a batch file, so the folder "K 100%" has to appear as "K
  // 100%%".
  const std::wstring text =
      UninstallBatchText(L"C:\\Program Files\\K 100%\\Korvanta.exe", L"C:\\windows\\system32\\");
  const std::wstring path = L"\"C:\\Program Files\\K 100%%\\Korvanta.exe\"";
  // The delete is retried because a running program's file cannot be removed. Each round counts n
  // up and waits about a second through ping, and the loop gives up when n reaches 120, roughly
  // two minutes. The last line makes the batch file delete itself.
  EXPECT_EQ(text,
            L"@echo off\r\n"
            L"set n=0\r\n"
            L":pp\r\n"
            L"DEL /q/f " + path + L"\r\n"
            L"if not exist " + path + L" goto done\r\n"
            L"set /a n+=1\r\n"
            L"if %n% GEQ 120 goto done\r\n"
            L"\"C:\\windows\\system32\\ping.exe\" -n 2 127.0.0.1 > nul\r\n"
            L"goto pp\r\n"
            L":done\r\n"
            L"del \"%~f0\"\r\n");
}

TEST(Uninstall, ClearableFolders) {
  struct Case {
    const wchar_t* folder;
    bool clearable;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Korvanta Test\\KorvantaConfig\\Quarantine\\", true},
      {L"D:\\q", true},
      {L"\\\\server\\share\\q\\", true},
      {L"", false},
      {L"   ", false},
      {L"C:", false},
      {L"C:\\", false},
      {L"c:\\\\", false},
      {L"\\\\server\\share\\", false},
      {L"\\\\server", false},
      {L"Quarantine\\", false},
      {L"\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsClearableDataFolder(c.folder), c.clearable) << c.folder;
  EXPECT_EQ(WithTrailingBackslash(L"C:\\q"), L"C:\\q\\");
  // Several trailing backslashes shrink to one.
  EXPECT_EQ(WithTrailingBackslash(L"C:\\q\\\\"), L"C:\\q\\");
}

}  // namespace
