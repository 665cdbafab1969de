// The pause-protection dialog in this process: each way of answering gives
// its pause method (or no call), through clicks on its option buttons and
// buttons, its list, and the keys Enter and Esc through the program's loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "controls/key_filter.h"
#include "page_check.h"
#include "support/gui_support.h"
#include "windows/pause_monitor/frm_confirm_pause_monitor.h"
#include "windows/pause_monitor/pause_monitor_choice.h"

namespace {

void Click(HWND control) {
  testing_support::PostClick(control, 5, 5);
  testing_support::PumpUntilIdle();
}

TEST(PauseMonitorChoice, MethodsOfTheAnswers) {
  EXPECT_EQ(basPauseMonitor::ShieldPauseMethod(0, 0), 0);
  EXPECT_EQ(basPauseMonitor::ShieldPauseMethod(0, 4), 4);
  EXPECT_EQ(basPauseMonitor::ShieldPauseMethod(0, 8), 8);
  EXPECT_EQ(basPauseMonitor::ShieldPauseMethod(1, 4), 9);
  EXPECT_EQ(basPauseMonitor::ShieldPauseMethod(2, 4), 10);
}

struct Row {
  const char* what;
  int option;    // option clicked first (-1 none)
  int list;      // list position chosen (-1 untouched)
  UINT key;      // key pressed at the end (0: a button is clicked)
  bool confirm;  // the button clicked
  std::optional<int32_t> method;
};

// Each dialog shown costs about two seconds under Wine: two short tables.
void Answer(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    std::optional<int32_t> called;
    frmConfirmPauseMonitor* d =
        frmConfirmPauseMonitor::Show(nullptr, [&](int32_t method) { called = method; });
    if (!d) {
      ADD_FAILURE() << row.what << ": no dialog";
      return;
    }
    HWND form = d->hWnd();
    EXPECT_EQ(page_check::TextOf(form).empty(), false);
    // Option 1 is chosen at the start; the list only goes with option 0.
    EXPECT_EQ(SendMessageW(d->Option(1), BM_GETCHECK, 0, 0), BST_CHECKED) << row.what;
    EXPECT_FALSE(IsWindowEnabled(d->cboMethods())) << row.what;
    if (row.option >= 0) Click(d->Option(row.option));
    EXPECT_EQ(IsWindowEnabled(d->cboMethods()) != FALSE, row.option == 0) << row.what;
    if (row.list >= 0) SendMessageW(d->cboMethods(), CB_SETCURSEL, row.list, 0);
    if (row.key) {
      SetForegroundWindow(form);
      SetFocus(row.key == VK_RETURN ? d->cboMethods() : d->Option(row.option));
      testing_support::PostKey(GetFocus(), row.key);
      testing_support::PumpUntil([] {
        controls::ProcessWaitingMessages();
        return frmConfirmPauseMonitor::Current() == nullptr;
      });
    } else {
      Click(row.confirm ? d->cmdConfirm() : d->cmdCancel());
    }
    EXPECT_EQ(frmConfirmPauseMonitor::Current(), nullptr) << row.what;
    EXPECT_EQ(called, row.method) << row.what;
    testing_support::PumpUntilIdle();
  }
}

TEST(PauseMonitorDialog, ConfirmedChoices) {
  Answer({{"confirm at once", -1, -1, 0, true, 9},
          {"at, list untouched", 0, -1, 0, true, 0},
          {"at, fifth interval", 0, 4, 0, true, 4},
          {"never", 2, -1, 0, true, 10}});
}

TEST(PauseMonitorDialog, CancelEscAndEnter) {
  Answer({{"cancel", 0, 4, 0, false, std::nullopt},
          {"Esc", 2, -1, VK_ESCAPE, false, std::nullopt},
          {"Enter", 0, 2, VK_RETURN, false, 2}});
}

TEST(PauseMonitorDialog, TextsOfTheDialog) {
  frmConfirmPauseMonitor* d = frmConfirmPauseMonitor::Show(nullptr, [](int32_t) {});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(page_check::TextOf(d->Option(0)), L"在：");
  EXPECT_EQ(page_check::TextOf(d->Option(1)), L"下次程序重新启动时");
  EXPECT_EQ(page_check::TextOf(d->Option(2)), L"从不(不启用)");
  EXPECT_EQ(page_check::TextOf(d->cmdConfirm()), L"确定(&O)");
  EXPECT_EQ(page_check::TextOf(d->cmdCancel()), L"取消(&C)");
  EXPECT_EQ(SendMessageW(d->cboMethods(), CB_GETCOUNT, 0, 0), 9);
  wchar_t text[32] = L"";
  SendMessageW(d->cboMethods(), CB_GETLBTEXT, 8, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"5小时后");
  HWND hidden = FindWindowExW(d->hWnd(), nullptr, L"Button", L"Command1");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(IsWindowVisible(hidden));
  d->Cancel();
  testing_support::PumpUntilIdle();
}

}  // namespace
