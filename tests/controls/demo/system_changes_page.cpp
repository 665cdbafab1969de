// The system-changes window's page: the window, in a window of its own, with
// two autostart values, a browser setting and a Startup-folder file listed
// (nothing queued or logged); the button shows it again.
#include <windows.h>

#include "demo_button_panel.h"
#include "demo_page.h"
#include "startup/command_line.h"
#include "windows/system_changes/frm_system_changes.h"

void BuildPage_system_changes(DemoPage& page) {
  frmSystemChanges& w = SystemChangesWindow();
  w.AddPendingFile = [](const std::wstring&, int32_t, int32_t) {};
  w.AddLog = [](const std::wstring&, int32_t) {};
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 4200, 600);
  panel.AddButton(L"显示系统修改", 0, 0, 2400, 420, [] { SystemChangesWindow().Show(); });
  panel.Post([] {
    int32_t ie = 0, autostarts = 0;
    frmSystemChanges& w = SystemChangesWindow();
    // The window takes its title once its rows are drawn, so that its
    // screenshot shows them.
    w.Load();
    SetWindowTextW(w.hWnd(), L"系统修改 (opening)");
    w.AddChanges(0, 1,
                 {L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\]"
                  L"\"updater\"=\"C:\\\\Program Files\\\\Updater\\\\updater.exe /silent\""},
                 ie, autostarts);
    w.AddChanges(0, 4,
                 {L"[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\]"
                  L"\"tray\"=\"C:\\\\Windows\\\\tray.exe\""},
                 ie, autostarts);
    w.AddChanges(1, 19,
                 {L"[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main\\]"
                  L"\"Start Page\"=\"http://www.example.com/\""},
                 ie, autostarts);
    w.AddChanges(3, 1, {L"C:\\Users\\Public\\Start Menu\\Programs\\Startup\\helper.exe"}, ie,
                 autostarts);
    w.Show();
  });
  panel.Post([] {
    HWND form = SystemChangesWindow().hWnd();
    UpdateWindow(form);
    SetWindowTextW(form, basDefender::GetAppTitle().c_str());
  });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    frmSystemChanges& w = SystemChangesWindow();
    w.Unload();
    w.AddPendingFile = nullptr;
    w.AddLog = nullptr;
  }));
}
