// The threat action chooser with "隔离(&Q)" ticked.
#include "demo_page.h"
#include "windows/options/threat_action_chooser.h"

void BuildPage_threat_action(DemoPage& page) {
  auto& action = page.Make<ucKorvantaAction>();
  action.Create(*page.host, L"ucAction", 240, 240, 7800, 4800);
  action.SetAction(3);
}
