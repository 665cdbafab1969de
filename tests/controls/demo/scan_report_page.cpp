// The scan report as a scan opens it: a scan-result control (hidden under
// the report) fed sample findings, one of them deleted, then the report of
// that run. The page "scan_report_detail" shows the report's detail page.
#include <windows.h>

#include <string>

#include "demo_button_panel.h"
#include "demo_page.h"
#include "startup/scan_settings_store.h"
#include "windows/scan_result/scan_report_window.h"
#include "windows/scan_result/scan_result.h"

namespace {

void BuildReport(DemoPage& page, int32_t tab) {
  auto& result = page.Make<ucScanResult>();
  result.Create(*page.host, L"srScanResult", 0, 0, 9000, 5500);
  result.SetThreatScanMethod(scan_result::kOnDemandScan);
  result.InitUI();
  result.SetScanTargets(L"/Memory|C:\\users\\Public\\");
  result.InitScan();
  ScanSettingsRecord& settings = basDefender::SystemScanSettings();
  settings.ThreatUnifiedTypes = 15;
  settings.FoundAction = 0;
  const struct {
    const wchar_t* file;
    const wchar_t* name;
    int32_t index, file_type;
  } found[] = {
      {L"C:\\users\\Public\\Downloads\\setup.exe", L"Trojan.Agent.kx", 12, 2},
      {L"C:\\users\\Public\\Documents\\report.doc", L"", 0, 5},
      {L"D:\\autorun.inf", L"Worm.Autorun.b", 40, 13},
      {L"C:\\windows\\temp\\packed.exe", L"Heur.Packed.Susp", -1, 2},
  };
  for (const auto& f : found) {
    result.AddAllStatistics(7);
    result.AddThreat(f.file, f.name[0] != 0, f.file, f.index, 0, 0, f.name, f.file_type, 7,
                     scan_result::kOnDemandScan);
  }
  result.StopStatistics();
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panOpen", 0, 0, 15, 15);
  // The page's own title comes once the report is drawn over it: a
  // screenshot that waits for the title shows the report.
  const std::wstring title = demo_page::OpeningTitle(page.form);
  panel.Post([&result, tab, form = page.form, title] {
    result.ShowScanReportEx();
    frmScanReport* report = ScanReportWindow();
    if (report) report->ShowPage(tab);
    demo_page::TitleWhenDrawn(form, report ? report->hwnd() : nullptr, title);
  });
  page.kept.push_back(std::shared_ptr<void>(nullptr, [](void*) {
    if (frmScanReport* open = ScanReportWindow()) open->Unload();
  }));
}

}  // namespace

void BuildPage_scan_report(DemoPage& page) { BuildReport(page, 1); }
void BuildPage_scan_report_detail(DemoPage& page) { BuildReport(page, 2); }
