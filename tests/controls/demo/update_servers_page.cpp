// The update servers page as the options window hosts it (its window made a
// child of the demo page, sized in twips), over a settings file with the two
// built-in servers and one of the user's. With KORVANTA_DEMO_UPDATE_OPTIONS
// set, the page's add command opens the server options dialog as well; with
// KORVANTA_DEMO_UPDATE_OPTIONS_READY naming a file too, that file is made
// once the dialog is shown and painted (a screenshot script waits for it).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "windows/update_servers/update_servers_page.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "startup/settings_files.h"
#include "update/update_servers.h"
#include "windows/update_servers/update_options.h"

namespace {

// A timer message comes only when no message and no paint is left in the
// queue, so at its first tick with the dialog visible the dialog has painted.
void CALLBACK SignalDialogPainted(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  HWND dialog = UpdateOptionsDialog().hwnd();
  if (!dialog || !IsWindowVisible(dialog)) return;
  RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  KillTimer(hwnd, id);
  const wchar_t* ready = _wgetenv(L"KORVANTA_DEMO_UPDATE_OPTIONS_READY");
  HANDLE file = CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

}  // namespace

void BuildPage_update_servers(DemoPage& page) {
  // A settings file of the page's own in the temporary folder, so the
  // program folder the test programs share keeps its own.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + L"korvanta_demo_update_servers\\");
  FileFuncs().MakePath(ConfigFolder());
  basDefender::OpenSettingsFiles();
  // The built-in servers (written on first use) and one server of the user's.
  basUpdate::AddDefaultUpdateServers(false);
  basUpdate::LoadUpdateServers();
  if (basUpdate::UpdateServers().size() < 3)
    basUpdate::SaveUpdateServer(-1, L"公司内网更新服务器", L"update.intranet.example", 8080,
                                L"/KorvantaUpdateInfo.zip", true, false, false,
                                L"局域网内的更新镜像", L"", L"", L"");

  frmUpdateServers& servers = UpdateServersPage();
  HWND window = servers.hwnd();
  if (!window) return;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  SetParent(window, page.form);
  servers.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  servers.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                       static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
  servers.LoadUpdateServersToUI();

  const wchar_t* dialog = _wgetenv(L"KORVANTA_DEMO_UPDATE_OPTIONS");
  if (!dialog || !*dialog) return;
  servers.OnButton(frmUpdateServers::kAdd);
  const wchar_t* ready = _wgetenv(L"KORVANTA_DEMO_UPDATE_OPTIONS_READY");
  if (ready && *ready) SetTimer(page.form, 0x5245, 100, SignalDialogPainted);
}
