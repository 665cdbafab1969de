// The scan-result control in a shown host window of a test, built the way
// the system-scan page builds it (scan method 0), with its own settings file.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "controls/base/screen_units.h"
#include "detection/threat_db_sources.h"
#include "foundation/ini.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/scan_result/scan_result.h"

namespace scan_result_test {

using testing_support::PumpUntilIdle;
using namespace scan_result;

// Keeps a subscription to a control's event alive while the result lives.
template <typename E, typename F>
std::shared_ptr<void> On(E& event, F f) {
  return std::make_shared<typename E::Connection>(event.Subscribe(f));
}

// A shown host window with one control filling it, built the host's way.
struct Host {
  testing_support::TempFolder folder;
  std::wstring settings = folder / L"Korvanta.cfg";
  std::wstring old_path = MainSettingsINI().Path(), old_section = MainSettingsINI().Section();
  bool old_loaded = basCoreEngine::IsThreatDBLoaded();
  std::unique_ptr<testing_support::TestWindow> form;
  std::unique_ptr<controls::ControlHost> host;
  std::unique_ptr<ucScanResult> result;

  explicit Host(int screen_width = 0) {
    MainSettingsINI().SetPath(settings);
    MainSettingsINI().SetSection(L"Korvanta");
    Open(screen_width);
  }
  ~Host() {
    Close();
    MainSettingsINI().SetPath(old_path);
    MainSettingsINI().SetSection(old_section);
    basCoreEngine::SetThreatDBLoaded(old_loaded);
    ucScanResult::ScreenWidthOverride() = 0;
  }
  void Open(int screen_width = 0) {
    ucScanResult::ScreenWidthOverride() = screen_width;
    const int w = static_cast<int>(9000 / controls::TwipsPerPixelX());
    const int h = static_cast<int>(6000 / controls::TwipsPerPixelY());
    form = std::make_unique<testing_support::TestWindow>(
        testing_support::TestWindow::Proc{}, L"Korvanta scan results",
        WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, w + 2, h + 2);
    SetWindowPos(form->hwnd(), HWND_TOPMOST, 10, 10, 0, 0, SWP_NOSIZE);
    host = std::make_unique<controls::ControlHost>(form->hwnd());
    result = std::make_unique<ucScanResult>();
    result->Create(*host, L"srScanResult", 0, 0, 9000, 6000);
    result->SetThreatScanMethod(0);
    result->InitUI();
    result->SetListState(false);
    PumpUntilIdle();
  }
  void Close() {
    result.reset();
    host.reset();
    form.reset();
    PumpUntilIdle();
  }
  controls::ucListView& threats() { return result->lvScanResults; }
  // n threat rows; row i unhandled (column 9 "0") when i is even.
  void Rows(int n) {
    for (int i = 0; i < n; ++i) {
      threats().ItemAdd(i, L"file" + std::to_wstring(n - i) + L".exe", 0, 0);
      threats().SetSubItemText(i, 1, L"Threat." + std::to_wstring(i));
      threats().SetSubItemText(i, kColStatusCode, i % 2 == 0 ? L"0" : L"1");
    }
    PumpUntilIdle();
  }
  RECT Cell(int item, int column) {
    RECT rc{LVIR_BOUNDS, column, 0, 0};
    rc.top = column;
    SendMessageW(threats().ListHwnd(), LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
    return rc;
  }
};

}  // namespace scan_result_test
