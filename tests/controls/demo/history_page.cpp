// The history page: the main window's page "历史纪录" over a store of its own
// (a fresh folder under the temporary folder) holding a scan with two
// threats, a scheduled update and a start and exit of the program; the first
// view is chosen.
#include <string>

#include "windows/history/history_page.h"
#include "actions/history_store.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"

namespace {

// Fills a history store with sample records and shows the program's own history window inside the
// demo form. The store is written first, so the entries are there before the window is created.
// That window is then turned into a child of the form, sized to its client area, shown and
// initialised, in that order.
HistoryEntryRecord Entry(int32_t kind, const std::wstring& title, const std::wstring& start,
                         const std::wstring& end) {
  HistoryEntryRecord e;
  e.Kind = kind;
  e.Title = title;
  e.StartTime = start;
  e.EndTime = end;
  return e;
}

void WriteSampleStore() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW ends its answer with a backslash, so none is added before the name. The process
  // id keeps demos running side by side apart: process 1234 gets KorvantaDemoHistory1234.
  const std::wstring base =
      std::wstring(temp) + L"KorvantaDemoHistory" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  // Must come before the folder and file paths below are asked for, as base reaches the store in
  // no other way.
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  basHistories::ResetHistories();
  // Process ids are reused, so an earlier run may have left a file here; when there is none the
  // call just fails.
  DeleteFileW(basHistories::GetHistoryFilePath().c_str());
  basHistories::AppendHistoryEntry(Entry(2, L"卫犀(Korvanta)启动", L"2008-6-9 08:00:00", L""));
  HistoryEntryRecord scan = Entry(0, L"扫描结束", L"2008-6-9 10:00:00", L"2008-6-9 10:05:00");
  scan.ScannedFiles = 1250;
  // Set by hand, so keep it equal to the number of tuples in the loop below.
  scan.ThreatCount = scan.Cleaned = 2;
  for (const auto& [threat, path, source] :
       {std::tuple{L"Trojan.Agent.木马", L"C:\\下载\\安装程序.exe", 0},
        std::tuple{L"Worm.Net.蠕虫", L"D:\\文档\\简历.doc.exe", 1}}) {
    HistoryDetailRecord d;
    d.ThreatName = threat;
    d.Path = path;
    d.StatusText = L"已隔离";
    d.FoundTime = L"2008-6-9 10:02:00";
    d.ScanMethod = source;
    scan.Details.push_back(d);
  }
  basHistories::AppendHistoryEntry(scan);
  HistoryEntryRecord task = Entry(3, L"开始：每日更新", L"2008-6-10 09:00:00", L"2008-6-10 09:01:00");
  task.ResultText = L"更新完成";
  basHistories::AppendHistoryEntry(task);
  basHistories::AppendHistoryEntry(Entry(2, L"卫犀(Korvanta)关闭", L"", L"2008-6-10 18:00:00"));
}

}  // namespace

void BuildPage_history(DemoPage& page) {
  WriteSampleStore();
  frmHistory& history = page.Make<frmHistory>();
  HWND window = history.hwnd();
  // SetParent leaves the window styles alone, so the popup style has to be exchanged for the child
  // style first.
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD);
  SetParent(window, page.form);
  history.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  // Pixels back to twips: at 96 dpi, 600 pixels times 15 gives 9000.
  history.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                       static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
  history.InitEx();
}
