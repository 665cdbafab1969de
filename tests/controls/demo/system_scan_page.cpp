// The system-scan page embedded as the main window embeds it, over settings
// and scan shortcuts of its own (a fresh folder under the temporary folder):
// the seven built-in quick-scan entries, the database taken as loaded, the
// drive C and the memory ticked as remembered custom targets, and a
// long path on the progress line. KORVANTA_DEMO_TAB=2 shows the quick-scan
// list in front.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "windows/system_scan/system_scan_page.h"
#include "actions/shortcut_store.h"
#include "controls/base/screen_units.h"
#include "demo_button_panel.h"
#include "demo_page.h"
#include "detection/threat_db_sources.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "startup/settings_files.h"

void BuildPage_system_scan(DemoPage& page) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + L"KorvantaDemoSystemScan" +
                std::to_wstring(GetCurrentProcessId()) + L"\\");
  os::MakeFolders(ConfigFolder());
  basDefender::OpenSettingsFiles();
  basShortcuts::CreateDefaultShortcuts();
  basCoreEngine::SetThreatDBLoaded(true);

  frmSystemScan& scan = page.Make<frmSystemScan>();
  HWND window = scan.hwnd();
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD);
  SetParent(window, page.form);
  scan.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  scan.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                    static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  scan.SaveScanTargets(7, L"C:\\|/Memory");
  scan.ScanTargetsEx(7, L"", false);
  scan.ShowProgress(std::wstring(windows) + L"\\system32\\drivers\\etc\\很长的文件夹名称\\services", false);
  const wchar_t* tab = _wgetenv(L"KORVANTA_DEMO_TAB");
  if (tab && std::wstring(tab) == L"2") {
    scan.tabNavigator.SelectTab(2, true);
    scan.ShowTargetView(2);
  }
  // The page's title comes once the page is drawn with its view in front.
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panDrawn", 0, 0, 15, 15);
  const std::wstring title = demo_page::OpeningTitle(page.form);
  panel.Post([form = page.form, title] { demo_page::TitleWhenDrawn(form, form, title); });
}
