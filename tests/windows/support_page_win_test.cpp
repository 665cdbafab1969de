// The support page in the windows tests' page frame: its title strip, text
// and nine links in two columns; each link clicked with the mouse (xdotool)
// runs its command on the main window or hands its address to the shell
// (recorded; nothing is opened); the manual link opens the manual with the
// shell (its "open" command for .chm is the tests' recorder) when it is in
// the program folder and says it is missing otherwise; a function key
// pressed on the page reaches HandleMainKeys; resizing widens the
// description. The page check pictures it at 96 and 120 DPI.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "controls/buttons/hyperlink_label.h"
#include "controls/headers/function_header.h"
#include "controls/modal_dialog_driver.h"
#include "foundation/text_codec.h"
#include "page_check.h"
#include "page_frame.h"
#include "shell_open_recorder.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "support/call_log.h"
#include "support/test_support.h"
#include "windows/about/about_texts.h"
#include "windows/about/support_page.h"
#include "windows/helpers/shell_commands.h"
#include "windows/main/main_window_services.h"
#include "windows/setup_wizard/setup_wizard.h"
#include "xdo_input.h"

namespace {


struct SupportPageTest : ::testing::Test {
  PageFrame frame{L"Korvanta windows - support page", 720, 420};
  frmSupport page;
  std::vector<std::wstring> shell;  // what went to the shell, in order
  std::function<void(const std::wstring&)> saved_open = controls::ucHyperLink::OpenLink();

  SupportPageTest() {
    basHelper::ShellSeam() = [this](const basHelper::ShellRequest& r) {
      shell.push_back(L"shell " + r.verb + L" " + r.file);
      return intptr_t{42};
    };
    controls::ucHyperLink::OpenLink() = [this](const std::wstring& url) {
      shell.push_back(L"link " + url);
    };
    testing_support::MainCalls().clear();
    frame.AddPage(L"frmSupport", page);
    frame.ShowPage(L"frmSupport");
    ShowWindow(frame.hwnd(), SW_SHOW);
  }
  ~SupportPageTest() override {
    basHelper::ShellSeam() = nullptr;
    controls::ucHyperLink::OpenLink() = saved_open;
    DeleteFileW(basDefender::GetManualFilePath().c_str());
    testing_support::MainCalls().clear();
  }
  bool Called(const std::wstring& call) const {
    const auto& calls = testing_support::MainCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  bool Shelled(const std::wstring& entry) const {
    return std::find(shell.begin(), shell.end(), entry) != shell.end();
  }
  // A real click on the link's text, then the page's messages until done.
  // A link starts out hovered and its first move over the text only ends
  // that; the pointer comes in first and the click follows.
  bool ClickLink(const std::wstring& name, const std::function<bool()>& done) {
    controls::ucHyperLink* link = page.Link(name);
    if (!link) return false;
    HWND text = link->TextHwnd();
    RECT rc{};
    GetClientRect(text, &rc);
    xdo::BringToFront(text);
    xdo::Run(L"mousemove --sync " + xdo::Xy(xdo::ScreenPoint(text, rc.right / 2 - 2, rc.bottom / 2)));
    frame.PumpUntil([&] { return !link->Hover(); }, 3000);
    if (!xdo::Click(text, rc.right / 2, rc.bottom / 2)) return false;
    return frame.PumpUntil(done);
  }
};

TEST_F(SupportPageTest, EachLinkClickedRunsItsCommandOrOpensItsAddress) {
  ASSERT_NE(page.FunctionHeader(), nullptr);
  EXPECT_EQ(page.FunctionHeader()->Title(), L"支持");
  EXPECT_EQ(page_check::TextOf(page.hwnd()), basDefender::GetAppTitle());
  EXPECT_EQ(page_check::TextOf(page.lblDescription()), about_texts::kSupportDescription);
  // Two columns: five command links at the left, four web links at the
  // right, each column downwards in the table's order, underlined 宋体.
  RECT previous[2] = {};
  int left[2] = {-1, -1};
  for (const about_texts::SupportLink& spec : about_texts::SupportLinks()) {
    controls::ucHyperLink* link = page.Link(spec.name);
    ASSERT_NE(link, nullptr) << text::ToUtf8(spec.name);
    EXPECT_EQ(link->Caption(), spec.caption);
    EXPECT_EQ(link->AutoOpen(), spec.action == about_texts::SupportAction::kWeb) << text::ToUtf8(spec.name);
    EXPECT_TRUE(link->Text().Font().Description().Underline) << text::ToUtf8(spec.name);
    EXPECT_EQ(link->Text().Font().Description().Name, L"宋体") << text::ToUtf8(spec.name);
    RECT rc{};
    GetWindowRect(link->hwnd(), &rc);
    if (left[spec.column] < 0) left[spec.column] = rc.left;
    EXPECT_EQ(rc.left, left[spec.column]) << text::ToUtf8(spec.name);
    EXPECT_GE(rc.top, previous[spec.column].bottom) << text::ToUtf8(spec.name);
    previous[spec.column] = rc;
  }
  EXPECT_LT(previous[0].right, left[1]) << "the columns overlap";
  EXPECT_EQ(page.Link(L"hlkHome")->Caption(), L"官方网站 " + basDefender::HomePageHost());

  // The command links.
  ASSERT_TRUE(ClickLink(L"hlkAbout", [&] { return Called(L"ShowAbout True"); }))
      << "关于 did not show the about window";
  ASSERT_TRUE(ClickLink(L"hlkWizard", [&] { return Called(L"ShowSetupWizard"); }));
  SetupWizard().Cancel();  // the link opened the real window
  ASSERT_TRUE(ClickLink(L"hlkUninstall", [&] { return Called(L"UninstallMe"); }));
  ASSERT_TRUE(ClickLink(L"hlkFeedback", [&] { return !shell.empty(); }));
  EXPECT_EQ(shell.back().rfind(L"shell open mailto:" + basDefender::SupportMailAddress() +
                                   L"?subject=",
                               0),
            0u)
      << text::ToUtf8(shell.back());
  // The web links open their own addresses.
  for (const about_texts::SupportLink& spec : about_texts::SupportLinks()) {
    if (spec.action != about_texts::SupportAction::kWeb) continue;
    EXPECT_TRUE(ClickLink(spec.name, [&] { return Shelled(L"link " + spec.url); }))
        << text::ToUtf8(spec.name) << " opened nothing";
  }
  EXPECT_TRUE(Shelled(L"link https://www.korvanta.com/"));
  // No command link handed anything else to the shell.
  EXPECT_EQ(shell.size(), 5u);
}

TEST_F(SupportPageTest, TheManualOpensWhenPresentAndIsReportedMissingOtherwise) {
  const std::wstring manual = basDefender::GetManualFilePath();
  DeleteFileW(manual.c_str());
  ShellOpenRecorder chm(L".chm");
  std::wstring said, title;
  {
    dialog_driver::ModalDriver driver([&] {
      for (HWND box : dialog_driver::ThreadDialogs()) {
        title = dialog_driver::WindowText(box);
        said = dialog_driver::ItemText(box, 0xFFFF);
        return dialog_driver::Press(box, IDOK);
      }
      return false;
    });
    ASSERT_TRUE(ClickLink(L"hlkManual", [&] { return driver.done(); })) << "no message";
  }
  EXPECT_EQ(said, L"卫犀用户手册.chm文件丢失。");
  EXPECT_EQ(title, basDefender::GetAppTitle());
  EXPECT_TRUE(shell.empty()) << text::ToUtf8(shell.front());
  // With the manual in the program folder the shell opens it.
  testing_support::WriteAll(manual, "ITSF");
  ASSERT_TRUE(ClickLink(L"hlkManual", [&] { return chm.Has(manual); }))
      << "the manual did not open";
  EXPECT_EQ(chm.Opened(), std::vector<std::wstring>{manual}) << "opened when missing";
}

TEST_F(SupportPageTest, FunctionKeysOnThePageReachTheMainWindowAndResizingWidensTheText) {
  // A click on the page's free space gives it the keys.
  RECT rc{};
  GetClientRect(page.hwnd(), &rc);
  ASSERT_TRUE(xdo::Click(page.hwnd(), rc.right - 10, rc.bottom - 10));
  frame.PumpUntil([&] { return GetFocus() == page.hwnd(); }, 5000);
  ASSERT_TRUE(xdo::Key(page.hwnd(), L"F6"));
  EXPECT_TRUE(frame.PumpUntil([&] { return Called(L"HandleMainKeys 117 0"); }))
      << "F6 did not reach HandleMainKeys";
  // The description spans the page less its left edge and 60 twips.
  for (float width : {9000.0f, 6000.0f}) {
    page.ResizeFormEx(width, 5000);
    RECT text{};
    GetWindowRect(page.lblDescription(), &text);
    const float expected = (width - frmSupport::kDescriptionLeft - frmSupport::kRightMargin) /
                           controls::TwipsPerPixelX();
    EXPECT_NEAR(text.right - text.left, expected, 1.5) << width;
  }
}

TEST(PageCheck, SupportPage) {
  PageFrame frame(L"Korvanta windows - support page", 720, 420);
  frmSupport page;
  frame.AddPage(L"frmSupport", page);
  ASSERT_TRUE(frame.ShowPage(L"frmSupport"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  xdo::BringToFront(frame.hwnd());
  testing_support::PumpUntilIdle();
  // The description wraps within its label (the check measures it as one
  // line); the rest fits; the links do not run into it.
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(page.hwnd()))
    if (p.rfind(L"lblDescription:", 0) != 0) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  {
    HWND label = page.lblDescription();
    RECT box{}, need{};
    GetClientRect(label, &box);
    need.right = box.right;
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    DrawTextW(dc, about_texts::kSupportDescription, -1, &need, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    EXPECT_LE(need.bottom, box.bottom) << "the description's lines do not fit its label";
    EXPECT_LE(need.right, box.right);
  }
  RECT text{}, first{};
  GetWindowRect(page.lblDescription(), &text);
  GetWindowRect(page.Link(L"hlkManual")->hwnd(), &first);
  EXPECT_GE(first.top, text.bottom);
  // Each link is as wide as its caption.
  for (const about_texts::SupportLink& spec : about_texts::SupportLinks()) {
    controls::ucHyperLink* link = page.Link(spec.name);
    HWND label = link->TextHwnd();
    RECT box{};
    GetClientRect(label, &box);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, spec.caption.c_str(), static_cast<int>(spec.caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    EXPECT_GE(box.right, size.cx) << text::ToUtf8(spec.name);
  }
  // (OCR reads the page on controls_demo's "support" page.)
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "support"), L"");
}

}  // namespace
