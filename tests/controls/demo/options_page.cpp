// The options page as the main window hosts it (its window made a child of
// the demo page, sized in twips), over a settings file of its own in the
// temporary folder. KORVANTA_DEMO_OPTIONS names the category to open (a page
// key such as "frmUpdateServers"; none: the protection settings).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "windows/options/options_page.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "startup/realtime_shield_options.h"
#include "startup/settings_files.h"
#include "update/update_servers.h"

namespace {

// The page's window in the demo page, as a host embeds it.
void Embed(IHostedPage& hosted, HWND form) {
  HWND window = hosted.hwnd();
  if (!window) return;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD);
  SetParent(window, form);
  hosted.SetIsInitialized(true);
  RECT rc;
  GetClientRect(form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  hosted.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                      static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
}

void UseDemoSettings(const wchar_t* folder) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + folder);
  FileFuncs().MakePath(ConfigFolder());
  basDefender::OpenSettingsFiles();
  basDefender::InitRealtimeShieldOptions(basDefender::RealtimeShieldOptions(), L"RealtimeShield.");
  basUpdate::AddDefaultUpdateServers(false);
}

}  // namespace

void BuildPage_options(DemoPage& page) {
  UseDemoSettings(L"korvanta_demo_options\\");
  const wchar_t* key = _wgetenv(L"KORVANTA_DEMO_OPTIONS");
  OptionsPage().SetFunctionSetting(key ? key : L"");
  auto& hosted = page.Make<std::unique_ptr<IHostedPage>>(MakeOptionsPage());
  Embed(*hosted, page.form);
}

// The protection settings page alone, as the options page hosts it.
void BuildPage_shield_settings(DemoPage& page) {
  UseDemoSettings(L"korvanta_demo_options\\");
  OptionsPage().hwnd();  // the page's owner and its store step
  if (IHostedPage* shield = OptionsPage().Page(L"frmShieldSettings")) Embed(*shield, page.form);
}
