/*
 * Checks the browser monitor's decisions with plain values and no browser: how the block page's
 * address is built and recognised, what happens to a navigation, what the balloon says and how
 * long a list reload waits. Since the functions take all they need as arguments, the tests share
 * no state and can run in any order.
 */
#include "protection/browser_monitor.h"

#include <gtest/gtest.h>

namespace {

using namespace basBrowserMonitor;

TEST(BrowserMonitor, BlockedPageAddress) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* file;
    const wchar_t* address;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\Korvanta\\", L"Korvanta.exe",
       L"res://C:\\Program Files\\Korvanta\\Korvanta.exe/WebBlock.htm"},
      // The folder without its backslash, the file with its path and another extension.
      {L"D:\\Tools", L"D:\\Tools\\kv.scr", L"res://D:\\Tools\\kv.exe/WebBlock.htm"},
      {L"C:\\", L"Korvanta", L"res://C:\\Korvanta.exe/WebBlock.htm"},
  };
  // In the third case the folder's own backslash is not doubled, and a file name without an
  // extension gains .exe.
  for (const Case& c : cases) EXPECT_EQ(BlockedPageAddress(c.folder, c.file), c.address);

  const std::wstring page = L"res://C:\\Korvanta\\Korvanta.exe/WebBlock.htm";
  EXPECT_TRUE(IsBlockedPageAddress(page, page));
  // Letter case is ignored, and the next check accepts a third slash after res: as well.
  EXPECT_TRUE(IsBlockedPageAddress(L"RES://c:\\korvanta\\KORVANTA.EXE/webblock.htm", page));
  EXPECT_TRUE(IsBlockedPageAddress(L"res:///C:\\Korvanta\\Korvanta.exe/WebBlock.htm", page));
  EXPECT_FALSE(IsBlockedPageAddress(L"res://C:\\Korvanta\\Korvanta.exe/Other.htm", page));
  EXPECT_FALSE(IsBlockedPageAddress(L"http://bad.test/", page));
  EXPECT_FALSE(IsBlockedPageAddress(L"", page));
}

TEST(BrowserMonitor, NavigationVerdicts) {
  struct Case {
    bool harmful, blockedPage, mainFrame;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {false, false, true, NavigationVerdict::kPass},
      {false, false, false, NavigationVerdict::kPass},
      {true, false, true, NavigationVerdict::kBlock},
      {true, false, false, NavigationVerdict::kLogOnly},
      // The blocked page is never blocked, even were its address listed.
      {true, true, true, NavigationVerdict::kPass},
      {true, true, false, NavigationVerdict::kPass},
  };
  // Blocking needs a harmful address in the main frame. Sending the browser to the blocked page is
  // itself a navigation that gets judged, so blocking that one too would repeat without end.
  for (const Case& c : cases)
    EXPECT_EQ(JudgeNavigation(c.harmful, c.blockedPage, c.mainFrame), c.verdict)
        << c.harmful << c.blockedPage << c.mainFrame;
}

TEST(BrowserMonitor, BalloonText) {
  EXPECT_EQ(HarmSiteBalloonText(L"http://bad.test/a/b.html"),
            L"发现以下不良网站并屏蔽：\r\nhttp://bad.test/a/b.html");
}

TEST(BrowserMonitor, QuietReloadDelay) {
  struct Case {
    int64_t last, now, delay;
  };
  const Case cases[] = {
      {10000, 10000, 2000},                     // a registration at the load's own moment
      {10900, 11000, 1000},                     // one whole second apart: still quiet
      {10900, 11999, 1},    {10900, 12000, 0},  // two whole seconds apart: over
      {10000, 11999, 1},    {10000, 12000, 0}, {10000, 60000, 0}, {0, 1500, 500},
  };
  // Both times count in whole seconds, and the quiet ends two seconds after the last load's
  // second. A load at 10900 falls in second 10, so the quiet ends at 12000 and at 11000 there are
  // 1000 ms left; past the end the delay stays 0.
  for (const Case& c : cases)
    EXPECT_EQ(QuietReloadDelayMs(c.last, c.now), c.delay) << c.last << " " << c.now;
}

}  // namespace
