// The scan settings page as the options window hosts it (its window made a
// child of the demo page, sized in twips), filled with the advanced level of
// the system scan from a settings file of its own.
#include <windows.h>

#include <memory>

#include <string>

#include "windows/scan_settings/scan_settings_page.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "detection/scan_presets.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "startup/settings_files.h"
#include "windows/scan_settings/scan_strategy_page.h"

// Embeds a hosted page in the demo page and sizes it to it.
void EmbedDemoScanPage(DemoPage& page, IHostedPage& hosted) {
  HWND window = hosted.hwnd();
  if (!window) return;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  SetParent(window, page.form);
  hosted.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  hosted.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                      static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
}

// A settings file of the demo's own in the temporary folder.
void UseDemoScanSettingsFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + L"korvanta_demo_scan_settings\\");
  FileFuncs().MakePath(ConfigFolder());
  basDefender::OpenSettingsFiles();
}

void BuildPage_scan_settings(DemoPage& page) {
  UseDemoScanSettingsFolder();
  std::shared_ptr<IHostedPage> settings(MakeScanSettingsPage().release());
  page.kept.push_back(settings);
  ScanSettingsRecord record;
  basCoreEngine::ApplyScanLevelPreset(record, 0, 3);
  record.FoundAction = 1;
  auto& form = static_cast<frmScanSettings&>(*settings);
  form.hwnd();
  basDefender::LoadScanSettingsToForm(form, record, 3, 0);
  EmbedDemoScanPage(page, *settings);
}
