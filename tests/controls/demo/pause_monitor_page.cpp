// The pause-protection dialog's page: the dialog, owned by nothing, shown
// once the page is on screen; the button shows it again after an answer.
#include "demo_button_panel.h"
#include "demo_page.h"
#include "windows/pause_monitor/frm_confirm_pause_monitor.h"

void BuildPage_pause_monitor(DemoPage& page) {
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 4200, 600);
  auto show = [] { frmConfirmPauseMonitor::Show(nullptr, [](int32_t) {}); };
  panel.AddButton(L"暂停保护...", 0, 0, 2400, 420, show);
  panel.Post(show);
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    if (frmConfirmPauseMonitor* open = frmConfirmPauseMonitor::Current()) open->Cancel();
  }));
}
