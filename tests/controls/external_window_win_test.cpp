// The helper mode of this test program (a window shown by another process) and
// the ExternalWindow that starts it.
#include "external_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/gui_support.h"

namespace controls_test {

ExternalWindow::ExternalWindow() {
  const std::wstring title = L"Korvanta external " + std::to_wstring(GetCurrentProcessId());
  wchar_t exe[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  std::wstring command = L"\"" + std::wstring(exe) +
                         L"\" --gtest_also_run_disabled_tests"
                         L" --gtest_filter=ControlsHelper.DISABLED_ShowWindowUntilClosed";
  SetEnvironmentVariableW(L"KORVANTA_HELPER_TITLE", title.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;  // the helper's test report stays out of ours
  BOOL started = CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &process_);
  SetEnvironmentVariableW(L"KORVANTA_HELPER_TITLE", nullptr);
  if (!started) return;
  // The helper is idle once its window is shown and it waits for messages.
  for (int attempt = 0; attempt < 200 && !hwnd_; ++attempt) {
    WaitForInputIdle(process_.hProcess, 30000);
    hwnd_ = FindWindowW(kHelperClass, title.c_str());
    if (!hwnd_ && WaitForSingleObject(process_.hProcess, 100) == WAIT_OBJECT_0) break;
  }
}

ExternalWindow::~ExternalWindow() {
  if (!process_.hProcess) return;
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0)
    TerminateProcess(process_.hProcess, 1);
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
}

}  // namespace controls_test

namespace {

// Three coloured bands and a caption, so a screenshot of it has several colours.
LRESULT HelperPaint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  const COLORREF colours[] = {RGB(200, 30, 30), RGB(30, 160, 60), RGB(40, 60, 200)};
  for (int i = 0; i < 3; ++i) {
    RECT band{rc.left, rc.top + (rc.bottom * i) / 3, rc.right, rc.top + (rc.bottom * (i + 1)) / 3};
    HBRUSH brush = CreateSolidBrush(colours[i]);
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  DrawTextW(dc, L"Korvanta", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(h, &ps);
  return 0;
}

// Not a test of its own: the window that ExternalWindow and host-side screenshot
// checks look at. It ends when the window is closed, or when the file named by
// KORVANTA_HELPER_UNTIL_FILE appears (checked on a timer), or after a minute.
TEST(ControlsHelper, DISABLED_ShowWindowUntilClosed) {
  const char* title = std::getenv(controls_test::kHelperTitleVariable);
  const char* until = std::getenv(controls_test::kHelperUntilFileVariable);
  std::wstring wtitle = title ? std::wstring(title, title + strlen(title)) : L"Korvanta helper";
  std::filesystem::path until_file = until ? std::filesystem::path(until) : std::filesystem::path();
  bool closed = false;
  testing_support::TestWindow w(
      [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_PAINT) return HelperPaint(h);
        if (m == WM_TIMER && !until_file.empty() && std::filesystem::exists(until_file))
          DestroyWindow(h);
        if (m == WM_DESTROY) closed = true;
        return DefWindowProcW(h, m, wp, lp);
      },
      wtitle, WS_OVERLAPPEDWINDOW, 360, 240);
  ASSERT_TRUE(w.hwnd());
  SetTimer(w.hwnd(), 1, 50, nullptr);
  testing_support::PumpUntil([&] { return closed; }, 60000);
}

}  // namespace
