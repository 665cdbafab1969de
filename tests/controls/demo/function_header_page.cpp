// The function header's page: title strips as the function pages show them,
// one with a coloured caption and a taller one whose bottom line follows it.
#include "controls/headers/function_header.h"
#include "demo_page.h"

void BuildPage_function_header(DemoPage& page) {
  auto& scan = page.Make<ucFunctionHeader>();
  scan.Create(*page.host, L"fhScan", 0, 0, 9000, 375);
  scan.SetTitle(L"病毒扫描");
  auto& shield = page.Make<ucFunctionHeader>();
  shield.Create(*page.host, L"fhShield", 0, 600, 9000, 375);
  shield.SetTitle(L"实时防护");
  shield.SetTitleFont(L"32768");
  auto& tall = page.Make<ucFunctionHeader>();
  tall.Create(*page.host, L"fhTall", 0, 1200, 9000, 600);
  tall.SetTitle(L"系统设置");
  tall.SetBackColor(0xFFF8F0);
  tall.SetBorderColor(0xC08040);
}
