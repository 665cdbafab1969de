// The real Korvanta.exe's threat-report page as a user meets it: F11 shows
// it, a click on 自动生成报告 appends the system report to the 内容 box, and
// the box shows it laid out: a click into it puts the caret there, keys
// typed go into the report, and the program goes on running. Run by
// main_window_win_test.sh (it starts the real program).
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <string>

#include "foundation/text_codec.h"
#include "main_program_support.h"
#include "xdo_input.h"

namespace {

using main_program::ProgramCopy;
using main_program::RunningProgram;
using main_program::WaitUntil;

// The report page shown in the main window; nullptr while there is none.
HWND ReportPage(HWND main) {
  const std::vector<HWND> pages = main_program::Children(main, L"KorvantaReportThreatPage");
  return pages.empty() ? nullptr : pages.front();
}

// The class of the window that has the keyboard focus in the program's
// window's thread, and whether that window is in front: what a lost key
// went to.
std::string FocusClass(HWND main) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  wchar_t name[64] = L"(none)";
  if (GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) && info.hwndFocus)
    GetClassNameW(info.hwndFocus, name, 64);
  return text::ToUtf8(name) + (GetForegroundWindow() == main ? ", in front" : ", not in front");
}

TEST(ReportThreatProgram, TheGeneratedReportShowsAndTakesAClickAndKeys) {
  KORVANTA_PROGRAM_TEST();
  ProgramCopy program;
  RunningProgram run(program, L"");
  ASSERT_TRUE(run.started);
  HWND main = run.ShownMainWindow();
  ASSERT_NE(main, nullptr) << "the main window did not show";
  ASSERT_TRUE(main_program::WaitUntilTakesKeys(main, 30));
  HWND page = nullptr;
  ASSERT_TRUE(main_program::KeyUntil(
      main, L"F11", [&] { return (page = ReportPage(main)) != nullptr; }, 60))
      << "F11 did not show the threat-report page";
  const std::vector<HWND> boxes = main_program::Children(page, L"RichEdit20A");
  ASSERT_EQ(boxes.size(), 1u) << "no 内容 box";
  HWND body = boxes.front();
  const std::wstring before = main_program::RemoteRichText(body);
  ASSERT_NE(before.find(L"非常感谢"), std::wstring::npos)
      << "the box holds no template: " << text::ToUtf8(before);

  HWND bar = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (bar = main_program::PageToolbar(page, 8, L"自动生成报告")) != nullptr; }, 30))
      << "no 自动生成报告 button";
  // The report goes in once, at its end; a click the display lost is given again.
  std::wstring after;
  const auto generated = [&] {
    after = main_program::RemoteRichText(body);
    return after.find(L"自动启动列表：") != std::wstring::npos;
  };
  bool clicked = false;
  for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
    if (attempt > 0) std::printf("自动生成报告 clicked again\n");
    xdo::Run(L"mousemove 0 0");
    ASSERT_TRUE(main_program::ClickIn(bar, main_program::RemoteRect(bar, TB_GETRECT, 8)));
    clicked = WaitUntil(
        [&] { return generated() || after.find(L"可疑文件列表") != std::wstring::npos; }, 30);
  }
  ASSERT_TRUE(clicked) << "the click on 自动生成报告 started no report";
  ASSERT_TRUE(WaitUntil(generated, 600)) << "the report did not reach the box";
  EXPECT_EQ(after.rfind(before.substr(0, before.find_last_not_of(L"\r\n") + 1), 0), 0u)
      << "the template was not kept in front of the report";

  // Laid out: the box counts a line for every line of its text, and the
  // last character has its place.
  const size_t breaks = static_cast<size_t>(std::count(after.begin(), after.end(), L'\r'));
  DWORD_PTR lines = 0;
  ASSERT_TRUE(SendMessageTimeoutW(body, EM_GETLINECOUNT, 0, 0, SMTO_NORMAL, 30000, &lines));
  EXPECT_GE(static_cast<size_t>(lines), breaks) << "the box laid out fewer lines than its text has";
  main_program::KeepScreenPicture(main, "report_threat_generated");

  // A click into the report, then keys at its end. A lost click or key is
  // given again, the click first, so the keys go to the report.
  RECT area{};
  GetClientRect(body, &area);
  const auto typed = [&] {
    return main_program::RemoteRichText(body).find(L"kvt") != std::wstring::npos;
  };
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    if (attempt > 0) std::printf("click and keys given again (focus on %s)\n", FocusClass(main).c_str());
    ASSERT_TRUE(main_program::ClickIn(body, area));
    ASSERT_TRUE(main_program::Settled(main)) << "the program did not answer after the click";
    ASSERT_TRUE(run.Running()) << "the click into the report ended the program";
    if (attempt > 0) xdo::FocusX(main);
    ASSERT_TRUE(xdo::KeyUnwaited(main, L"ctrl+End k v t"));
    reached = WaitUntil(typed, attempt < 2 ? 10 : 30);
  }
  EXPECT_TRUE(reached) << "the keys did not reach the report; focus on " << FocusClass(main)
                       << "; " << main_program::InFrontOf(main);
  ASSERT_TRUE(run.Running()) << "typing into the report ended the program";
  main_program::KeepScreenPicture(main, "report_threat_typed");

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.EndCode(60), 0) << "the program did not end cleanly";
}

}  // namespace
