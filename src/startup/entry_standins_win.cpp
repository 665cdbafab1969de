#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_helpers.h"
#include "protection/shield_controller.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/entry_standins.h"
#include "startup/realtime_shield_options.h"
#include "startup/settings_files.h"
#include "startup/single_instance.h"
#include "windows/main_window_services.h"

namespace basDefender::standin {
namespace {

bool g_close_after_load = false;

void Mark(const wchar_t* tag) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(tag);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      std::optional<std::wstring> text =
          cds ? ReceivedHandOverText(cds->lpData, static_cast<int64_t>(cds->cbData)) : std::nullopt;
      if (!text) {
        ShowWindow(hwnd, SW_SHOW);
        ActivateWindow(hwnd);
        return 0;
      }
      // The system scan of the handed-over target belongs to the scan page;
      // until it exists the request is recorded.
      const std::wstring target = HandedOverScanTarget(*text);
      if (!target.empty()) {
        errors::SetError(0, target);
        basCoreEngine::WriteErrorLog(L"(Main.HandOver)");
      }
      return 0;
    }
    case WM_CLOSE:
      // A wait on the protection server lets messages through; the window
      // closes when that wait is over, not under it.
      if (ShieldWindow().Busy()) {
        g_close_after_load = true;
        return 0;
      }
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // The protection page's unload: the monitor stopped, the server released.
      ShieldWindow().UnloadProtection();
      ReleaseInstanceMutex();
      basHelper::TrackSafeExit(false);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

void ShowStartupWindow() {}

void ShowMainWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"KorvantaMain";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, GetAppTitle().c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance,
                              nullptr);
  if (!hwnd) return;
  TagMainWindow(hwnd);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  Mark(L"(Main.Shown)");  // from here a later start finds this instance
  // The protection page loads with the main window's pages and starts
  // protection; until those pages exist, its non-visual half loads here.
  MainWindow().SetHWnd(hwnd);
  InitRealtimeShieldOptions(RealtimeShieldOptions(), L"RealtimeShield.");
  ShieldWindow().LoadProtection();
  if (g_close_after_load) PostMessageW(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace basDefender::standin
