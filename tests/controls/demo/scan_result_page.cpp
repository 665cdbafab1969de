// The scan-result control as the system-scan page hosts it (scan method 0),
// fed the way a scan feeds it: sample objects, clean ones and findings, go
// through InitScan, AddAllStatistics and AddThreat with a settings record
// that lists every threat kind and asks before acting, so the threat rows,
// the event lines and the statistics are the control's own. The button
// "添加样本威胁" feeds another batch. KORVANTA_DEMO_TAB=2 or 3 brings the
// event or the statistics page to the front, for their screenshots.
#include <windows.h>

#include <string>

#include "demo_button_panel.h"
#include "demo_page.h"
#include "detection/threat_db_sources.h"
#include "startup/scan_settings_store.h"
#include "windows/scan_result/scan_result.h"

namespace {

// One batch of sample objects; later batches use other file names.
void FeedSamples(ucScanResult& result, int batch) {
  ScanSettingsRecord& settings = basDefender::SystemScanSettings();
  settings.ThreatUnifiedTypes = 15;
  settings.FoundAction = 0;
  const std::wstring n = batch == 0 ? L"" : std::to_wstring(batch);
  struct Object {
    std::wstring file;
    bool threat;
    const wchar_t* name;
    int32_t index, file_type, content;
  } objects[] = {
      {L"C:\\windows\\explorer.exe", false, L"", 0, 2, 1},
      {L"C:\\users\\Public\\Downloads\\setup" + n + L".exe", true, L"Trojan.Agent.kx", 12, 2, 7},
      {L"C:\\users\\Public\\Documents\\readme" + n + L".doc", false, L"", 0, 5, 7},
      {L"C:\\users\\Public\\Pictures\\photo" + n + L".jpg", false, L"", 0, 17, 7},
      {L"D:\\autorun" + n + L".inf", true, L"Worm.Autorun.b", 40, 13, 8},
      {L"C:\\windows\\temp\\packed" + n + L".exe", true, L"Heur.Packed.Susp", -1, 2, 7},
      {L"C:\\users\\Public\\Downloads\\tools" + n + L".zip", false, L"", 0, 6, 7},
  };
  result.AddLog(L"开始扫描：所有硬盘");
  for (const Object& o : objects) {
    result.AddAllStatistics(o.content);
    result.AddThreat(o.file, o.threat, o.file, o.index, 0, 0, o.name, o.file_type, o.content,
                     scan_result::kOnDemandScan);
  }
  result.AddLog(L"扫描完成");
  result.UpdateState();
}

}  // namespace

void BuildPage_scan_result(DemoPage& page) {
  auto& result = page.Make<ucScanResult>();
  result.Create(*page.host, L"srScanResult", 0, 0, 9000, 5500);
  result.SetThreatScanMethod(scan_result::kOnDemandScan);
  result.InitUI();
  result.AddScanStartHistory();
  result.InitScan();
  FeedSamples(result, 0);
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"panSamples", 0, 5520, 9000, 480);
  auto batches = std::make_shared<int>(0);
  panel.AddButton(L"添加样本威胁", 60, 60, 1800, 360,
                  [&result, batches] { FeedSamples(result, ++*batches); });
  // As after a row click with the threat database loaded: every command on.
  basCoreEngine::SetThreatDBLoaded(true);
  result.SetListState(true);

  wchar_t tab[8] = L"";
  if (GetEnvironmentVariableW(L"KORVANTA_DEMO_TAB", tab, 8) > 0) result.ShowOptions(_wtoi(tab));
  // The page's title comes once the page is drawn with its tab in front.
  const std::wstring title = demo_page::OpeningTitle(page.form);
  panel.Post([form = page.form, title] { demo_page::TitleWhenDrawn(form, form, title); });
}
