// The about window's page: the window, owned by nothing, shown once the page
// is on screen on its first tab; the button shows it again after it closed.
#include "demo_button_panel.h"
#include "demo_page.h"
#include "windows/about/frm_about.h"

void BuildPage_about(DemoPage& page) {
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 120, 120, 4200, 600);
  auto show = [] { ShowAboutWindow(nullptr); };
  panel.AddButton(L"关于...", 0, 0, 2400, 420, show);
  panel.Post(show);
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    if (frmAbout* open = AboutWindow()) open->Unload();
  }));
}
