// The scan level slider at the advanced level, for the system scan.
#include "demo_page.h"
#include "windows/options/scan_level_slider.h"

void BuildPage_scan_level(DemoPage& page) {
  auto& level = page.Make<ucScanStrategyLevel>();
  level.Create(*page.host, L"ucLevel", 240, 240, 6600, 3300);
  level.SetScanMethod(0);
  level.SetScanStrategyLevel(3);
}
