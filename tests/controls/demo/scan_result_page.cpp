// The scan-result control as the system-scan page hosts it (scan method 0):
// a few threat rows (unhandled ones drawn white on blue), event lines and
// statistics counts. KORVANTA_DEMO_TAB=2 or 3 brings the event or the
// statistics page to the front, for their screenshots.
#include <windows.h>

#include <string>

#include "demo_page.h"
#include "detection/threat_db_sources.h"
#include "windows/scan_result/scan_result.h"

void BuildPage_scan_result(DemoPage& page) {
  auto& result = page.Make<ucScanResult>();
  result.Create(*page.host, L"srScanResult", 0, 0, 9000, 6000);
  result.SetThreatScanMethod(scan_result::kOnDemandScan);
  result.InitUI();

  struct Row {
    const wchar_t *file, *threat, *kind, *status, *folder, *code;
  } rows[] = {
      {L"setup.exe", L"Trojan.Agent.kx", L"木马", L"未处理", L"C:\\users\\Public\\Downloads", L"0"},
      {L"readme.doc", L"Macro.Melissa", L"宏病毒", L"已清除", L"C:\\users\\Public\\Documents",
       L"1"},
      {L"autorun.inf", L"Worm.Autorun", L"蠕虫", L"已隔离", L"D:\\", L"3"},
  };
  auto& list = result.lvScanResults;
  for (int i = 0; i < 3; ++i) {
    const Row& r = rows[i];
    list.ItemAdd(i, r.file, 0, static_cast<int16_t>(r.code[0] == L'0' ? 0 : 3));
    const wchar_t* cells[] = {r.threat, r.kind, r.status, L"系统扫描", L"2026-12-13 18:02",
                              r.folder, r.folder};
    for (int c = 0; c < 7; ++c) list.SetSubItemText(i, c + 1, cells[c]);
    list.SetSubItemText(i, scan_result::kColStatusCode, r.code);
    list.SetItemChecked(i, r.code[0] == L'0');
  }
  list.SetColumnText(0, scan_result::FileColumnCaption(list.Count()));
  const wchar_t* events[][2] = {{L"2026-12-13 18:00:01", L"开始扫描：所有硬盘"},
                                {L"2026-12-13 18:02:17", L"发现威胁：setup.exe"},
                                {L"2026-12-13 18:05:40", L"扫描完成"}};
  for (int i = 0; i < 3; ++i) {
    result.lvLogs.ItemAdd(i, events[i][0], 0, static_cast<int16_t>(i == 1 ? 2 : 0));
    result.lvLogs.SetSubItemText(i, 1, events[i][1]);
  }
  for (int row = 0; row < 9; ++row)
    for (int c = 1; c < 13; ++c)
      result.lvStatistics.SetSubItemText(row, c, std::to_wstring(row == 0 ? 1200 + c : row * c));
  // As after a row click with the threat database loaded: every command on.
  basCoreEngine::SetThreatDBLoaded(true);
  result.SetListState(true);

  wchar_t tab[8] = L"";
  if (GetEnvironmentVariableW(L"KORVANTA_DEMO_TAB", tab, 8) > 0) result.ShowOptions(_wtoi(tab));
}
