// The defend-action dialog as the scan report's button opens it; a choice
// made here goes to the demo program's system-scan list, which holds nothing.
#include "demo_button_panel.h"
#include "demo_page.h"
#include "windows/scan_result/defend_actions.h"

void BuildPage_defend_actions(DemoPage& page) {
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 0, 0, 15, 15);
  panel.Post([form = page.form] { ShowDefendActions(form, false); });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    if (frmDefendActions* open = DefendActionsDialog()) open->Unload();
  }));
}
