// The status panel playing as a window shows it while it loads, and busy
// animations on three backgrounds (one stopped, showing the idle frame).
#include "controls/animation/wait_animation.h"
#include "controls/frames/status_panel.h"
#include "demo_page.h"

void BuildPage_busy_wait(DemoPage& page) {
  auto& st = page.Make<controls::ucStatus>();
  st.Create(*page.host, L"stWait", 600, 480, 5250, 1785);
  st.SetStatus(L"正在加载病毒库，请稍候…");
  st.Play();

  const uint32_t kBacks[] = {0xFFFFFF, 0x8000000F, 0x00F0E0D0};
  float left = 600;
  int i = 0;
  for (uint32_t back : kBacks) {
    auto& w = page.Make<controls::ucBusyWait>();
    w.Create(*page.host, L"fwSample" + std::to_wstring(i), left, 2700, 240, 240);
    w.SetBackColor(back);
    if (i++ < 2) w.PlayWait();
    left += 720;
  }
}
