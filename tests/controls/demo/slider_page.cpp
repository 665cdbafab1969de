// Sliders: the scan-level chooser (vertical, 1 to 4, thin sunken rail with
// ticks), every rail style, and a horizontal one.
#include <string>

#include "controls/base/screen_units.h"
#include "controls/base/standard_controls.h"
#include "controls/slider/slider.h"
#include "demo_page.h"

// Titles and sliders are created with one plain surface as their container, so that surface has to
// be created before them.
void BuildPage_slider(DemoPage& page) {
  auto& title = page.Make<controls::Label>();
  struct Host : controls::UserControl {};
  auto& surface = page.Make<Host>();
  surface.Create(*page.host, L"ucSliderSample", 0, 0, 9000, 6000);
  title.Create(surface, L"lblTitle", 240, 180, 8000, 300);
  title.SetBackStyle(0);
  title.SetAutoSize(true);
  title.SetCaption(L"扫描级别与滑块样式（凹陷、凸起、细线、无边）");
  const wchar_t* kNames[] = {L"凹陷", L"凸起", L"细凹", L"细凸", L"无边"};
  // The loop counter is both the rail style and the index into kNames, so the bound and the five
  // names must change together.
  for (int style = 0; style <= 4; ++style) {
    auto& slider = page.Make<controls::ucSlider>();
    // Columns are 1200 apart: style 0 stands at 480, style 4 at 5280, and each name starts 120
    // further left.
    const float x = 480 + style * 1200.0f;
    slider.Create(*page.host, L"sldStyle" + std::to_wstring(style), x, 720, 240, 2055, nullptr,
                  &surface);
    slider.SetMin(1);
    slider.SetMax(4);
    slider.SetRailStyle(style);
    // Styles 0 to 4 get the values 1, 2, 3, 4 and 1, which stay inside the range set just above.
    slider.SetValue(1 + style % 4);
    auto& name = page.Make<controls::Label>();
    name.Create(surface, L"lblStyle" + std::to_wstring(style), x - 120, 2900, 1000, 300);
    name.SetBackStyle(0);
    name.SetAutoSize(true);
    name.SetCaption(kNames[style]);
  }
  auto& across = page.Make<controls::ucSlider>();
  across.Create(*page.host, L"sldAcross", 480, 3600, 6000, 240, nullptr, &surface);
  across.SetOrientation(0);  // made vertical first, so one thumb wide: widen it again
  across.SetWidth(6000);
  // No range is set on this slider, so 7 and the note's "0 到 10" both rest on the control's
  // default range.
  across.SetValue(7);
  auto& note = page.Make<controls::Label>();
  note.Create(surface, L"lblAcross", 480, 4000, 6000, 300);
  note.SetBackStyle(0);
  note.SetAutoSize(true);
  note.SetCaption(L"水平滑块：数值 7（0 到 10）");
}
