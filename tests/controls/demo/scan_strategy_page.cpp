// The scan level page as the options window hosts it, on the stored level of
// the system scan.
#include <windows.h>

#include <memory>

#include "demo_page.h"
#include "windows/scan_settings/scan_strategy_page.h"

void EmbedDemoScanPage(DemoPage& page, IHostedPage& hosted);
void UseDemoScanSettingsFolder();

void BuildPage_scan_strategy(DemoPage& page) {
  UseDemoScanSettingsFolder();
  std::shared_ptr<IHostedPage> strategy(MakeScanStrategyPage().release());
  page.kept.push_back(strategy);
  auto& form = static_cast<frmScanStrategy&>(*strategy);
  basDefender::LoadScanStrategyToForm(form, 0);
  EmbedDemoScanPage(page, *strategy);
}
