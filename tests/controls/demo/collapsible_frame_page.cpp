// The collapsible frame in its four colour schemes and disabled, one with the
// expand button and pin, one collapsed, one with a body gradient.
#include <string>

#include "controls/base/standard_controls.h"
#include "controls/frames/collapsible_frame.h"
#include "demo_page.h"

// Builds one frame with a body label for each row of a table, placing it by the matching entries
// of two position arrays. Scheme, buttons, gradient and caption are set first, then the label is
// added, and disabling or collapsing comes last, when the frame already has its content.
void BuildPage_collapsible_frame(DemoPage& page) {
  struct Sample {
    const wchar_t* caption;
    int scheme;
    bool button, pin, gradient, enabled, collapse;
  };
  const Sample kSamples[] = {
      {L"产品推荐", 0, true, false, false, true, false},
      {L"蓝色方案（可固定）", 1, true, true, true, true, false},
      {L"橄榄色方案", 2, true, false, true, true, false},
      {L"银色方案（已折叠）", 3, true, false, false, true, true},
      {L"已禁用的面板", 1, true, true, true, false, false},
  };
  // Both arrays run parallel to the samples, so a new row needs an entry in each. Frames are 4080
  // wide and 1800 high: the left column ends at 4320, clear of 4680, and the second row ends at
  // 4080, clear of 4200.
  const float left[] = {240, 4680, 240, 4680, 240};
  const float top[] = {180, 180, 2280, 2280, 4200};
  for (size_t i = 0; i < std::size(kSamples); ++i) {
    const Sample& s = kSamples[i];
    auto& frame = page.Make<controls::ucFrame>();
    frame.Create(*page.host, L"fraSample" + std::to_wstring(i), left[i], top[i], 4080, 1800);
    frame.SetCOLORSCHEME(s.scheme);
    frame.SetButton(s.button);
    frame.SetButtonPin(s.pin);
    frame.SetEnableGradient(s.gradient);
    frame.SetCaption(s.caption);
    auto& label = page.Make<controls::Label>();
    label.Create(frame, L"lblBody" + std::to_wstring(i), 240, 480, 3600, 300);
    label.SetBackStyle(0);
    label.SetAutoSize(true);
    label.SetCaption(L"面板内容：实时防护推荐");
    if (!s.enabled) frame.SetFrameEnabled(false);
    if (s.collapse) frame.SetExpanded(false);
  }
}
