// A history store for the history page's tests, written by the program's own
// AppendHistoryEntry in a fresh base folder: entries of all four kinds, the
// real-time one with a detail line that no view may show.
#pragma once
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "actions/store_environment.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

namespace history_fixture {

class Settings : public basStoreEnvironment::IUserStoreSettings {
 public:
  int32_t SystemLogMax() const override { return 5000; }
  std::wstring TempPath() const override { return L"C:\\WINDOWS\\TEMP\\~KTU\\"; }
};

inline HistoryDetailRecord Detail(const std::wstring& threat, const std::wstring& path,
                                  int32_t source) {
  HistoryDetailRecord d;
  d.Path = path;
  d.ThreatName = threat;
  d.StatusText = L"已删除";
  d.FoundTime = L"2008-6-12 12:50:00";
  d.Status = 1;
  d.ScanMethod = source;
  return d;
}

inline HistoryEntryRecord Entry(int32_t kind, const std::wstring& title, const std::wstring& start,
                                const std::wstring& end) {
  HistoryEntryRecord e;
  e.Kind = kind;
  e.Title = title;
  e.StartTime = start;
  e.EndTime = end;
  e.UserName = L"张三";
  return e;
}

// The entries of the sample store, in store order.
inline std::vector<HistoryEntryRecord> SampleEntries() {
  std::vector<HistoryEntryRecord> all;
  all.push_back(Entry(2, L"卫犀(Korvanta)启动", L"2008-6-9 08:00:00", L""));
  HistoryEntryRecord scan = Entry(0, L"扫描结束", L"2008-6-9 10:00:00", L"2008-6-9 10:05:00");
  scan.ScannedFiles = 10;
  scan.ThreatCount = 2;
  scan.Cleaned = 1;
  scan.Details.push_back(Detail(L"Trojan.Bind.Agent.a", L"C:\\病毒\\a.exe", 0));
  scan.Details.push_back(Detail(L"Worm.Threat.Net.b", L"C:\\病毒\\b.exe", 1));
  all.push_back(scan);
  HistoryEntryRecord shield = Entry(1, L"实时保护", L"2008-6-9 11:00:00", L"");
  shield.Details.push_back(Detail(L"Realtime.Hidden", L"C:\\实时\\c.exe", 1));
  all.push_back(shield);
  HistoryEntryRecord task = Entry(3, L"开始：每日更新", L"2008-6-10 09:00:00", L"2008-6-10 09:01:00");
  task.ResultText = L"更新完成";
  all.push_back(task);
  HistoryEntryRecord second = Entry(0, L"还原被隔离的文件", L"2008-6-10 10:00:00", L"2008-6-10 10:00:09");
  second.ScannedFiles = 9;
  second.ThreatCount = 1;
  second.Details.push_back(Detail(L"Virus.Odd", L"D:\\x.dll", 7));
  all.push_back(second);
  all.push_back(Entry(2, L"卫犀(Korvanta)关闭", L"", L"2008-6-10 18:00:00"));
  return all;
}

// A fresh base folder with the store settings; the store holds what Write put there.
class Store {
 public:
  Store() {
    SetBaseFolder(folder_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    basStoreEnvironment::SetUserStoreSettings(&settings_);
    basHistories::ResetHistories();
  }
  ~Store() {
    basHistories::ResetHistories();
    basStoreEnvironment::SetUserStoreSettings(nullptr);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool Write(const std::vector<HistoryEntryRecord>& entries) {
    for (const HistoryEntryRecord& e : entries)
      if (!basHistories::AppendHistoryEntry(e)) return false;
    return true;
  }
  const std::wstring& folder() const { return folder_.path(); }

 private:
  testing_support::TempFolder folder_;
  Settings settings_;
};

}  // namespace history_fixture
