// The after-scan action chooser, showing its default entry.
#include "demo_page.h"
#include "windows/options/finish_action_chooser.h"

void BuildPage_finish_actions(DemoPage& page) {
  auto& finish = page.Make<ucFinishActions>();
  finish.Create(*page.host, L"faFinishAction", 240, 240, 3600, 330);
}
