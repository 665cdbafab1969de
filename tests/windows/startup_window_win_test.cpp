// The start-up window on a thread of its own: the text set before it stands
// is the one it shows, later texts reach it, and its unload ends the window
// and its thread before it returns.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "controls/base/screen_units.h"
#include "support/gui_support.h"
#include "windows/main/frm_status.h"

namespace {

TEST(StartupWindow, LivesOnItsOwnThreadShowsTheLastTextAndGoesWithItsUnload) {
  frmStatus window;
  window.SetStatus(L"正在加载功能模块(实时保护)...");  // before the window stands: kept
  window.Load();
  ASSERT_TRUE(window.Loaded());
  // The caller goes on at once; the window comes on its own thread.
  ASSERT_TRUE(
      testing_support::PumpUntil([&] { return window.hwnd() && IsWindowVisible(window.hwnd()); }));
  HWND shown = window.hwnd();
  DWORD owner_process = 0;
  EXPECT_NE(GetWindowThreadProcessId(shown, &owner_process), GetCurrentThreadId());
  EXPECT_EQ(owner_process, GetCurrentProcessId());
  RECT rc{};
  GetWindowRect(shown, &rc);
  EXPECT_EQ(rc.right - rc.left, static_cast<int>(frmStatus::kWidth / controls::TwipsPerPixelX()));
  EXPECT_TRUE(GetWindowLongPtrW(shown, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_EQ(window.ShownText(), L"正在加载功能模块(实时保护)...");

  window.SetStatus(L"初始化完成！");
  EXPECT_TRUE(testing_support::PumpUntil([&] { return window.ShownText() == L"初始化完成！"; }))
      << "shown: " << window.ShownText().size() << " characters";

  window.Unload();
  EXPECT_FALSE(window.Loaded());
  EXPECT_EQ(window.hwnd(), nullptr);
  EXPECT_FALSE(IsWindow(shown));
  window.Unload();  // a second unload changes nothing
}

TEST(StartupWindow, AnUnloadRightAfterTheLoadEndsTheWindowThatWasStillBeingMade) {
  frmStatus window;
  window.Load();
  window.Unload();
  EXPECT_FALSE(window.Loaded());
  EXPECT_EQ(window.hwnd(), nullptr);
  // None of this process's start-up windows is left (the program's own may
  // stand in another process on the same display).
  for (HWND w = FindWindowExW(nullptr, nullptr, L"frmStatus", nullptr); w;
       w = FindWindowExW(nullptr, w, L"frmStatus", nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    EXPECT_NE(process, GetCurrentProcessId()) << "a start-up window stayed";
  }
}

}  // namespace
