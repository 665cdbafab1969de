// The about window in this process: it opens on "关于" with the about text
// in front, clicked tabs (real clicks) bring their text to the front, the
// two lists end with "(您的名字)", Esc and Enter close it and the next
// opening starts on the first tab again; a window owned by another goes
// with it; under branding (a branding file of the start-up tests' writer)
// the caption gains the branding text. The page check pictures it at 96 and
// 120 DPI.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "controls/base/screen_units.h"
#include "controls/edit/key_filter.h"
#include "controls/tabs/tab_control.h"
#include "foundation/text_codec.h"
#include "foundation/version_info.h"
#include "main_program_support.h"
#include "page_check.h"
#include "startup/command_line.h"
#include "startup/oem_branding.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/about/about_texts.h"
#include "windows/about/frm_about.h"
#include "xdo_input.h"

namespace {

// Waits up to seconds for the test while this process's windows run through
// the program's own loop steps (dialog keys included).
template <typename F>
bool WaitUntil(F&& test, int seconds = 10) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    controls::ProcessWaitingMessages();
    if (test()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return test();
}

struct AboutWindowTest : ::testing::Test {
  ~AboutWindowTest() override {
    if (frmAbout* open = AboutWindow()) open->Unload();
    testing_support::PumpUntilIdle();
    basOEM::ResetOEM();
  }
  static bool Shows(HWND text) { return IsWindowVisible(text) != FALSE; }
  // The text that shows, by its tab number (0 when none or several).
  static int ShownText(frmAbout& w) {
    int shown = 0;
    const HWND texts[] = {w.txtCredits(), w.txtDonates(), w.txtSampleContributors()};
    for (int i = 0; i < 3; ++i)
      if (Shows(texts[i])) shown = shown ? -1 : i + 1;
    return shown < 0 ? 0 : shown;
  }
  static std::wstring Ends(const std::wstring& text, size_t n) {
    return text.size() < n ? text : text.substr(text.size() - n);
  }
};

TEST_F(AboutWindowTest, OpensOnTheFirstTabSwitchesByClickedTabsAndClosesByEscAndEnter) {
  HWND form = ShowAboutWindow(nullptr);
  ASSERT_NE(form, nullptr);
  frmAbout& w = *AboutWindow();
  EXPECT_EQ(GetWindow(form, GW_OWNER), nullptr);
  EXPECT_EQ(page_check::TextOf(form),
            basDefender::GetAppTitle() + L" " + basHelper::GetVersionText());
  controls::ucTabControl& tabs = w.tabItems();
  ASSERT_EQ(tabs.TabCount(), 3);
  EXPECT_EQ(tabs.TabText(1), L"关于");
  EXPECT_EQ(tabs.TabText(2), L"捐助名单");
  EXPECT_EQ(tabs.TabText(3), L"样本提供");
  EXPECT_EQ(page_check::TextOf(w.cmdClose()), L"确定(&O)");
  EXPECT_TRUE(GetWindowLongPtrW(w.cmdClose(), GWL_STYLE) & BS_DEFPUSHBUTTON);
  // The first tab: the about text, which names the maker's address.
  EXPECT_EQ(w.CurrentTab(), 1);
  EXPECT_EQ(tabs.SelectedTab(), 1);
  EXPECT_EQ(ShownText(w), 1);
  EXPECT_NE(page_check::TextOf(w.txtCredits()).find(L"www.korvanta.com"), std::wstring::npos);
  // Read-only, on the dialog colour, without a border.
  EXPECT_TRUE(GetWindowLongPtrW(w.txtCredits(), GWL_STYLE) & ES_READONLY);
  EXPECT_FALSE(GetWindowLongPtrW(w.txtCredits(), GWL_STYLE) & WS_BORDER);
  // The smallest size it can be dragged to.
  MINMAXINFO limits{};
  SendMessageW(form, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x,
            static_cast<int>(frmAbout::kMinWidth * page_check::Dpi() / 1440));

  // Clicked tabs bring their texts to the front; the lists end with "(您的名字)".
  xdo::BringToFront(form);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(form) != FALSE; }));
  HWND strip = tabs.TabCtrlhWnd();
  for (int tab : {2, 3, 1}) {
    RECT item{};
    SendMessageW(strip, TCM_GETITEMRECT, tab - 1, reinterpret_cast<LPARAM>(&item));
    ASSERT_TRUE(xdo::Click(strip, (item.left + item.right) / 2, (item.top + item.bottom) / 2));
    EXPECT_TRUE(WaitUntil([&] { return w.CurrentTab() == tab && ShownText(w) == tab; }))
        << "tab " << tab << " clicked, tab " << w.CurrentTab() << " shows";
  }
  EXPECT_EQ(Ends(page_check::TextOf(w.txtDonates()), 6), L"(您的名字)");
  EXPECT_EQ(Ends(page_check::TextOf(w.txtSampleContributors()), 6), L"(您的名字)");
  // Other tab numbers change nothing.
  w.TabClick(4);
  w.TabClick(0);
  EXPECT_EQ(ShownText(w), 1);

  // Esc closes; the next opening starts on the first tab.
  tabs.SelectTab(3);
  ASSERT_EQ(ShownText(w), 3);
  SetFocus(w.txtSampleContributors());
  ASSERT_TRUE(xdo::Key(form, L"Escape"));
  EXPECT_TRUE(WaitUntil([&] { return AboutWindow() == nullptr; })) << "Esc left the window open";
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(form); }));
  HWND again = ShowAboutWindow(nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(AboutWindow()->CurrentTab(), 1);
  EXPECT_EQ(ShownText(*AboutWindow()), 1);
  // Enter (the default button) closes too.
  ASSERT_TRUE(xdo::Key(again, L"Return"));
  EXPECT_TRUE(WaitUntil([&] { return AboutWindow() == nullptr && !IsWindow(again); }))
      << "Enter left the window open";
}

TEST_F(AboutWindowTest, UnderBrandingTheCaptionEndsWithTheBrandingText) {
  const std::wstring file = testing_support::FixtureDir("windows") + L"oem\\oem_full.dat";
  basOEM::LoadOEMFile(file);
  ASSERT_TRUE(basOEM::OEMEnabled()) << text::ToUtf8(file);
  HWND form = ShowAboutWindow(nullptr);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(page_check::TextOf(form),
            basDefender::GetAppTitle() + L" " + basHelper::GetVersionText() + L" 澄岚合作版");
}

TEST_F(AboutWindowTest, AnOwnedWindowGoesWithItsOwner) {
  testing_support::TestWindow owner;
  HWND form = ShowAboutWindow(owner.hwnd());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(GetWindow(form, GW_OWNER), owner.hwnd());
  // A second showing brings the open window forward instead of a new one.
  EXPECT_EQ(ShowAboutWindow(owner.hwnd()), form);
  owner.Destroy();
  EXPECT_FALSE(IsWindow(form));
  EXPECT_EQ(AboutWindow(), nullptr);
  testing_support::PumpUntilIdle();
  HWND again = ShowAboutWindow(nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(IsWindowVisible(again));
  EXPECT_EQ(AboutWindow()->CurrentTab(), 1);
}

TEST(PageCheck, AboutWindow) {
  HWND form = ShowAboutWindow(nullptr);
  ASSERT_NE(form, nullptr);
  frmAbout& w = *AboutWindow();
  xdo::BringToFront(form);
  testing_support::PumpUntilIdle();
  // The texts lie in the tabs' page area, below the banner and above the button.
  RECT tabs{}, text{}, button{}, banner{};
  GetWindowRect(w.tabItems().hwnd(), &tabs);
  GetWindowRect(w.txtCredits(), &text);
  GetWindowRect(w.cmdClose(), &button);
  HWND header = FindWindowExW(form, nullptr, nullptr, nullptr);
  for (HWND h = header; h; h = GetWindow(h, GW_HWNDNEXT))
    if (controls::ControlName(h) == L"hdrMain") GetWindowRect(h, &banner);
  EXPECT_GE(text.left, tabs.left);
  EXPECT_LE(text.right, tabs.right);
  EXPECT_GT(text.top, tabs.top) << "the text covers the tabs";
  EXPECT_LE(text.bottom, tabs.bottom);
  EXPECT_GE(tabs.top, banner.bottom);
  EXPECT_GE(button.top, tabs.bottom);
  RECT client{};
  GetClientRect(form, &client);
  POINT corner{client.right, client.bottom};
  ClientToScreen(form, &corner);
  EXPECT_LT(corner.x - button.right, 20) << "the button is not at the right";
  EXPECT_LT(corner.y - button.bottom, 20) << "the button is not at the bottom";
  // Every text fits; the only overlap is the texts' lying on the tabs.
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(form))
    if (p.find(L"overlaps tabItems") == std::wstring::npos &&
        p.find(L"tabItems overlaps") == std::wstring::npos)
      problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(form, "about"), L"");
  // What the user sees reads back; a picture taken while a window that went
  // before still covered part of it is taken once more, drawn afresh.
  std::string seen;
  auto read_all = [&] {
    return seen.find("保护您的计算机") != std::string::npos && seen.find("关于") != std::string::npos &&
           seen.find("提供") != std::string::npos && seen.find("免费") != std::string::npos;
  };
  for (int attempt = 0; attempt < 3 && !read_all(); ++attempt) {
    xdo::BringToFront(form);
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    testing_support::PumpUntilIdle();
    seen = main_program::PictureText(form, "about_window_test");
  }
  EXPECT_TRUE(read_all()) << seen;
  w.Unload();
  testing_support::PumpUntilIdle();
}

}  // namespace
