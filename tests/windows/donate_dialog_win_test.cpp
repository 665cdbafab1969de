// The donation dialog in this process with a settings file of its own: its
// controls and texts (measured against their windows, and read back from a
// picture by OCR), the picture's tip; Enter opens the page and writes
// nothing, the check box writes ShowDonate "0"/"1", the picture opens the
// page and writes "0", "关闭" writes NextDonate = UsageTimes + 6 and a new
// showing writes ShowDonate "1" again. Real clicks and keys.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "controls/edit/key_filter.h"
#include "foundation/ini.h"
#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "page_check.h"
#include "shell_open_recorder.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/settings_files.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/frm_donate.h"
#include "xdo_input.h"

namespace {

// Waits up to seconds for the test while this process's windows run.
template <typename F>
bool WaitInProgramLoop(F&& test, int seconds) {
  // Through the program's own loop steps, which give keys to the dialog's key filter.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end) {
    controls::ProcessWaitingMessages();
    if (test()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return test();
}

struct DonateDialogTest : ::testing::Test {
  testing_support::TempFolder settings;
  std::wstring old_path = MainSettingsINI().Path(), old_section = MainSettingsINI().Section();
  int32_t old_usage = basDefender::Settings().UsageTimes;
  ShellOpenRecorder browser{L"https"};  // the donation page's address goes to the shell
  int Opened() const {
    const auto all = browser.Opened();
    return static_cast<int>(std::count(all.begin(), all.end(), basDefender::DonationPageAddress()));
  }
  DonateDialogTest() {
    MainSettingsINI().SetPath(settings / L"Korvanta.cfg");
    MainSettingsINI().SetSection(L"Korvanta");
    basDefender::Settings().UsageTimes = 8;
  }
  ~DonateDialogTest() override {
    if (frmDonate* open = DonateDialog()) open->Unload();
    testing_support::PumpUntilIdle();
    basDefender::Settings().UsageTimes = old_usage;
    MainSettingsINI().SetPath(old_path);
    MainSettingsINI().SetSection(old_section);
  }
  static std::wstring Key(const wchar_t* key) { return basDefender::ReadText(key, L"<none>"); }
};

std::wstring TipOf(HWND dialog) {
  for (HWND w = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); w;
       w = FindWindowExW(nullptr, w, TOOLTIPS_CLASSW, nullptr)) {
    if (GetWindow(w, GW_OWNER) != dialog) continue;
    wchar_t text[80] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.lpszText = text;
    if (SendMessageW(w, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&ti))) return text;
  }
  return L"<none>";
}

TEST_F(DonateDialogTest, ShowsItsTextsAndKeepsTheStartupRuleGoing) {
  HWND dialog = ShowDonateDialog(nullptr);
  ASSERT_NE(dialog, nullptr);
  frmDonate& d = *DonateDialog();
  EXPECT_EQ(Key(L"ShowDonate"), L"1");
  EXPECT_EQ(page_check::TextOf(dialog), L"支持 澄岚工坊－卫犀(Korvanta) 开发");
  EXPECT_EQ(page_check::TextOf(d.chkShowNextTime()), L"下次启动显示本窗口(&S)");
  EXPECT_EQ(SendMessageW(d.chkShowNextTime(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(page_check::TextOf(d.cmdCancel()), L"关闭");
  EXPECT_EQ(page_check::TextOf(d.lblThanks()), L"非常感谢您的支持！");
  EXPECT_EQ(TipOf(dialog), L"在线捐助");
  const std::wstring text = page_check::TextOf(d.txtDonate());
  EXPECT_EQ(text, DonationText());
  EXPECT_GT(text.size(), 400u);
  EXPECT_EQ(text.find(L"PayPal"), std::wstring::npos);
  // The text box spans the window less its margins (twips 60 each side).
  RECT client{}, box{};
  GetClientRect(dialog, &client);
  GetWindowRect(d.txtDonate(), &box);
  EXPECT_NEAR(box.right - box.left, client.right - 120 * page_check::Dpi() / 1440.0, 2.0);
  // The smallest size the window can be dragged to.
  MINMAXINFO limits{};
  SendMessageW(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, static_cast<int>(frmDonate::kMinWidth * page_check::Dpi() / 1440));

  // Every text fits its window, and what the user sees reads back.
  xdo::BringToFront(dialog);
  ASSERT_TRUE(WaitInProgramLoop([&] { return IsWindowVisible(dialog) != FALSE; }, 10));
  for (const std::wstring& problem : page_check::Problems(dialog))
    ADD_FAILURE() << text::ToUtf8(problem);
  page_check::KeepPicture(dialog, "donate");
  std::string seen = main_program::PictureText(dialog, "donate_dialog_test");
  auto read_all = [&] {
    return seen.find("非常感谢") != std::string::npos && seen.find("下次启动") != std::string::npos &&
           seen.find("免费软件") != std::string::npos;
  };
  if (!read_all()) seen = main_program::PictureText(dialog, "donate_dialog_test");
  EXPECT_TRUE(read_all()) << seen;

  // Enter, with the check box focused: the page opens, nothing is written.
  SetFocus(d.chkShowNextTime());
  xdo::Key(dialog, L"Return");
  EXPECT_TRUE(WaitInProgramLoop([&] { return Opened() == 1; }, 10)) << "Enter opened nothing";
  EXPECT_EQ(Key(L"ShowDonate"), L"1");
  EXPECT_EQ(SendMessageW(d.chkShowNextTime(), BM_GETCHECK, 0, 0), BST_CHECKED);

  // The check box writes its state.
  xdo::ClickCentre(d.chkShowNextTime());
  EXPECT_TRUE(WaitInProgramLoop([&] { return Key(L"ShowDonate") == L"0"; }, 10));
  // (A second real click at the same place within the double-click time is
  // lost under Xvfb; the button's own click message stands for it.)
  SendMessageW(d.chkShowNextTime(), BM_CLICK, 0, 0);
  EXPECT_TRUE(WaitInProgramLoop([&] { return Key(L"ShowDonate") == L"1"; }, 10));

  // The picture: the page opens, ShowDonate "0".
  SendMessageW(d.imgDonate(), WM_LBUTTONUP, 0, 0);
  EXPECT_TRUE(WaitInProgramLoop([&] { return Opened() == 2; }, 10)) << "the picture opened nothing";
  EXPECT_EQ(Key(L"ShowDonate"), L"0");
  EXPECT_EQ(Key(L"NextDonate"), L"<none>");

  // "关闭": NextDonate = UsageTimes + 6, the dialog is gone.
  xdo::ClickCentre(d.cmdCancel());
  EXPECT_TRUE(WaitInProgramLoop([&] { return DonateDialog() == nullptr && !IsWindow(dialog); }, 10));
  EXPECT_EQ(Key(L"NextDonate"), L"14");
  EXPECT_EQ(Key(L"ShowDonate"), L"0");

  // A new showing (the task pane's link) writes ShowDonate "1" again.
  HWND again = ShowDonateDialog(nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Key(L"ShowDonate"), L"1");
  SendMessageW(again, WM_CLOSE, 0, 0);
  EXPECT_EQ(DonateDialog(), nullptr);
}

}  // namespace
