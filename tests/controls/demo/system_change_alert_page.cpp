// The system-change alert's page: the alert, in a window of its own, for a
// new autostart value naming this program (its icon and version lines);
// the buttons open it again for that value or for a changed browser start
// page. A decision goes to the system-changes window, which lists nothing
// here. KORVANTA_DEMO_SYSTEM_CHANGE_ALERT=startpage opens it for the start
// page first.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "demo_button_panel.h"
#include "demo_page.h"
#include "startup/command_line.h"
#include "windows/system_change_alert/frm_system_change_alert.h"

namespace {

void OpenAutostart() {
  wchar_t program[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  frmSystemChangeAlert::Open(nullptr, 0, 1, L"updater",
                             L"\"" + std::wstring(program) + L"\" /tray");
}

void OpenStartPage() {
  frmSystemChangeAlert::Open(nullptr, 1, 19, L"Start Page", L"http://www.example.com/");
}

}  // namespace

void BuildPage_system_change_alert(DemoPage& page) {
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 5000, 600);
  panel.AddButton(L"自动启动", 0, 0, 2400, 420, OpenAutostart);
  panel.AddButton(L"IE首页", 2520, 0, 2400, 420, OpenStartPage);
  panel.Post([] {
    const char* first = std::getenv("KORVANTA_DEMO_SYSTEM_CHANGE_ALERT");
    if (first && std::strcmp(first, "startpage") == 0)
      OpenStartPage();
    else
      OpenAutostart();
    // The alert takes its caption once it is drawn, so that its
    // screenshot shows it whole.
    if (frmSystemChangeAlert* alert = frmSystemChangeAlert::Current())
      SetWindowTextW(alert->hWnd(), L"系统修改提示 (opening)");
  });
  panel.Post([] {
    if (frmSystemChangeAlert* alert = frmSystemChangeAlert::Current())
      demo_page::TitleWhenDrawn(alert->hWnd(), alert->hWnd(), basDefender::GetAppTitle());
  });
  page.kept.push_back(
      std::shared_ptr<void>(nullptr, [](void*) { frmSystemChangeAlert::UnloadCurrent(); }));
}
