// The pause-protection dialog in this process: each way of answering gives
// its pause method (or no call), through clicks on its option buttons and
// buttons, its list, and the keys Enter and Esc through the program's loop;
// the protection page's pause command shows it, owned by the main window
// unless that sits in the tray, and "never" switches protection off in the
// settings file.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "controls/edit/key_filter.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "page_check.h"
#include "protection/protection_windows.h"
#include "protection/shield_controller.h"
#include "startup/realtime_shield_options.h"
#include "startup/settings_files.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/main/main_window_services.h"
#include "windows/pause_monitor/frm_confirm_pause_monitor.h"
#include "windows/pause_monitor/pause_monitor_choice.h"
#include "windows/shield_results/protection_windows.h"

namespace {

void Click(HWND control) {
  testing_support::PostClick(control, 5, 5);
  testing_support::PumpUntilIdle();
}

// The settings files in a folder of the test's own; the old base folder is
// put back when the test ends.
struct OwnSettingsFolder {
  OwnSettingsFolder() {
    SetBaseFolder(folder.path() + L"\\");
    FileFuncs().MakePath(ConfigFolder());
    basDefender::OpenSettingsFiles();
  }
  ~OwnSettingsFolder() { SetBaseFolder(old_base); }
  testing_support::TempFolder folder;
  const std::wstring old_base = BaseFolder();
};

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
      if (row.option >= 0) SetFocus(row.key == VK_RETURN ? d->cboMethods() : d->Option(row.option));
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
          {"Enter", 0, 2, VK_RETURN, false, 2},
          {"Enter at once", -1, -1, VK_RETURN, false, 9}});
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

TEST(PauseMonitorDialog, NeverFromThePauseCommandSwitchesProtectionOff) {
  OwnSettingsFolder settings;
  const RealtimeShieldOptionsRecord old_options = basDefender::RealtimeShieldOptions();
  basDefender::RealtimeShieldOptions().EnableShield = 1;
  testing_support::TestWindow main_window({}, L"Korvanta main stand-in");
  const HWND old_main = MainWindow().hWnd();
  MainForm().SetHWnd(main_window.hwnd());
  ConnectProtectionWindows();  // as the main window's start-up does
  {
    frmShield shield;  // running, no server: the pause command asks
    for (bool in_tray : {true, false}) {
      MainForm().SetInSysTray(in_tray);
      shield.PauseResumeMonitor();
      frmConfirmPauseMonitor* d = frmConfirmPauseMonitor::Current();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(GetWindow(d->hWnd(), GW_OWNER), in_tray ? nullptr : main_window.hwnd());
      if (in_tray) {
        Click(d->cmdCancel());
        EXPECT_FALSE(shield.Paused());
        continue;
      }
      Click(d->Option(2));
      Click(d->cmdConfirm());
    }
    EXPECT_EQ(frmConfirmPauseMonitor::Current(), nullptr);
    EXPECT_FALSE(shield.Paused());
  }
  cINI ini;
  ini.SetPath(basDefender::GetSettingsFilePath());
  ini.SetSection(L"Korvanta");
  ini.SetKey(L"RealtimeShield.EnableShield");
  ini.SetDefault(L"<absent>");
  EXPECT_EQ(ini.Value(), L"0");
  MainForm().SetHWnd(old_main);
  MainForm().SetInSysTray(false);
  basDefender::RealtimeShieldOptions() = old_options;
  testing_support::PumpUntilIdle();
}

// Protection reaches its pause dialog only through the windows the window
// layer hands it: before they are connected the pause command shows nothing
// and pauses nothing; connected, it asks.
TEST(PauseMonitorDialog, ProtectionAsksOnlyThroughTheConnectedWindows) {
  OwnSettingsFolder settings;
  SetProtectionWindows(nullptr);
  {
    frmShield shield;
    shield.PauseResumeMonitor();
    testing_support::PumpUntilIdle();
    EXPECT_EQ(frmConfirmPauseMonitor::Current(), nullptr) << "a dialog without the windows";
    EXPECT_FALSE(shield.Paused());
    ConnectProtectionWindows();
    shield.PauseResumeMonitor();
    frmConfirmPauseMonitor* d = frmConfirmPauseMonitor::Current();
    ASSERT_NE(d, nullptr) << "the connected windows showed no dialog";
    Click(d->cmdCancel());
    EXPECT_EQ(frmConfirmPauseMonitor::Current(), nullptr);
    EXPECT_FALSE(shield.Paused());
  }
  testing_support::PumpUntilIdle();
}

}  // namespace
