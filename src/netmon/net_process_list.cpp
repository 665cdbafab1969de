#include "netmon/net_process_list.h"

#include <limits>

#include "foundation/error_log.h"
#include "foundation/flag_scope.h"
#include "foundation/text_codec.h"
#include "netmon/traffic_count.h"

void Currency::AddWhole(int64_t amount) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 10000;
  if (amount < 0 || amount > kMax || ten_thousandths > (kMax - amount) * 10000)
    errors::Raise(errors::kOverflow);
  ten_thousandths += amount * 10000;
}

// --- cNetworkProcessList ---

cProcessConnection* cNetworkProcessList::Find(const std::wstring& key) {
  auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : items_[it->second].get();
}

const cProcessConnection* cNetworkProcessList::Find(const std::wstring& key) const {
  auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : items_[it->second].get();
}

bool cNetworkProcessList::Add(std::unique_ptr<cProcessConnection> process) {
  if (!process) return false;
  if (!keys_.emplace(Key(process->ProcessID), items_.size()).second) return false;
  items_.push_back(std::move(process));
  Touch();
  return true;
}

void cNetworkProcessList::RemoveAt(size_t i) {
  if (i >= items_.size()) return;
  items_.erase(items_.begin() + static_cast<ptrdiff_t>(i));
  Reindex();
  Touch();
}

void cNetworkProcessList::Reindex() {
  keys_.clear();
  for (size_t i = 0; i < items_.size(); ++i) keys_.emplace(Key(items_[i]->ProcessID), i);
}

// --- cNetworkProcessModel ---

namespace {

constexpr const wchar_t* kNotSupported = L"您的系统不支持本功能。";
constexpr const wchar_t* kDetecting = L"侦测新网络连接...";

}  // namespace

cNetworkProcessModel::cNetworkProcessModel(cNetworkConnections& table, INetworkProcessRows& rows)
    : table_(table), rows_(rows) {}

int32_t cNetworkProcessModel::FindNetworkProcess(int32_t process_id) const {
  const cProcessConnection* p = processes_.Find(cNetworkProcessList::Key(process_id));
  return p ? p->ProcessID : 0;
}

bool cNetworkProcessModel::LoadNetworkStat(bool blnReset) {
  // A tick or a command that comes while a refresh lets messages run is
  // skipped: the table walk and the rows must not be rebuilt underneath it.
  if (refreshing_) return false;
  FlagScope busy(refreshing_);
  bool done = false;
  try {
    if (!table_.Available()) {
      rows_.SetStatus(kNotSupported);
    } else {
      rows_.SetStatus(kDetecting);
      LetOthersRun();
      std::shared_ptr<NetworkConnectionList> list = table_.GetCurrentConnections();
      LetOthersRun();
      table_.LoadProcessWithConnections();
      LetOthersRun();
      if (blnReset) {
        for (size_t i = 0; i < processes_.size(); ++i) {
          cProcessConnection& p = processes_[i];
          p.TCPConnections.clear();
          p.UDPConnections.clear();
          p.Exist = false;
          p.Changed = true;
        }
        processes_.Touch();
      }
      if (!list) errors::Raise(91, L"No connection list");
      TakeEntries(*list);
      for (size_t i = processes_.size(); i-- > 0;)
        if (!processes_[i].Exist) processes_.RemoveAt(i);
      RemoveGoneGroups();
      PlaceGroups();
      // The endpoint counts come from the tables: shown at every refresh, so
      // the rows say something also while no traffic is captured.
      for (size_t i = 0; i < processes_.size(); ++i) {
        ShowTCPTransfers(rows_, processes_[i]);
        ShowUDPTransfers(rows_, processes_[i]);
      }
      const size_t count = rows_.RowCount();
      if (count > 0 && rows_.CurrentRow() >= static_cast<int64_t>(count)) rows_.SelectRow(0);
      rows_.AfterRefresh();
      rows_.SetStatus(L"目前有" + std::to_wstring(rows_.RowCount() / 3) + L"个网络进程。");
      done = true;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadNetworkStat)", basCoreEngine::DebugMode());
  }
  SetCountTexts(rows_.RowCount() / 3);
  return done;
}

void cNetworkProcessModel::TakeEntries(const NetworkConnectionList& list) {
  size_t position = 0;
  for (const cNetworkConnectionInfo& owned : list) {
    ++position;
    cNetworkConnectionInfo unknown;
    const bool known = !owned.FileName.empty() && owned.ProcessID != 0;
    if (!known) {
      unknown = owned;
      unknown.ProcessID = kUnknownProcessId;
      unknown.FileName.clear();
    }
    const cNetworkConnectionInfo& e = known ? owned : unknown;
    cProcessConnection* p = processes_.Find(cNetworkProcessList::Key(e.ProcessID));
    // An id that another program took over before this refresh: the old
    // process has ended, so its group goes and the new one gets its own.
    if (p != nullptr && !text::EqualsNoCase(p->FileName, e.FileName)) {
      for (size_t i = 0; i < processes_.size(); ++i) {
        if (&processes_[i] == p) {
          processes_.RemoveAt(i);
          break;
        }
      }
      DropGroupRows(e.ProcessID);
      p = nullptr;
    }
    if (p == nullptr) {
      auto made = std::make_unique<cProcessConnection>();
      made->ProcessID = e.ProcessID;
      made->FileName = e.FileName;
      made->Changed = true;
      p = made.get();
      processes_.Add(std::move(made));
    }
    p->Exist = true;
    cProcessConnectionInfo info{e.LocalPort, e.RemotePort, e.LocalHost, e.RemoteHost};
    if (e.ProtocolType == 0)
      p->TCPConnections.push_back(std::move(info));
    else if (e.ProtocolType == 1)
      p->UDPConnections.push_back(std::move(info));
    processes_.Touch();
    if (position % 10 == 0) LetOthersRun();
  }
}

void cNetworkProcessModel::DropGroupRows(int32_t process_id) {
  for (size_t r = rows_.RowCount(); r-- > 0;) {
    if (rows_.RowIndexValue(r) != process_id) continue;
    for (size_t k = 3; k-- > 0;)
      if (r + k < rows_.RowCount()) rows_.RemoveRow(r + k);
    return;
  }
}

void cNetworkProcessModel::RemoveGoneGroups() {
  for (size_t r = rows_.RowCount(); r-- > 0;) {
    const int32_t id = rows_.RowIndexValue(r);
    if (!IsGroupFirstRow(id) || FindNetworkProcess(id) != 0) continue;
    for (size_t k = 3; k-- > 0;)
      if (r + k < rows_.RowCount()) rows_.RemoveRow(r + k);
  }
}

void cNetworkProcessModel::PlaceGroups() {
  // First the groups that stay, so every ListIndex is right before a scan
  // lets the traffic display run; then the new groups in list order.
  std::unordered_map<int32_t, size_t> first_rows;
  for (size_t r = rows_.RowCount(); r-- > 0;) {
    const int32_t id = rows_.RowIndexValue(r);
    if (IsGroupFirstRow(id)) first_rows.emplace(id, r);  // the last such row, as a search from the end finds it
  }
  std::vector<size_t> added;
  for (size_t i = 0; i < processes_.size(); ++i) {
    cProcessConnection& p = processes_[i];
    auto it = first_rows.find(p.ProcessID);
    if (it != first_rows.end()) {
      p.ListIndex = static_cast<int32_t>(it->second);
    } else {
      p.ListIndex = -1;
      added.push_back(i);
    }
  }
  for (size_t i : added) {
    cProcessConnection& p = processes_[i];
    const size_t row = rows_.RowCount();
    rows_.AppendGroup(p);
    p.ListIndex = static_cast<int32_t>(row);
  }
  // A scan lets messages run; the entries it asks for stay in the list until
  // this refresh ends, so their addresses hold.
  std::vector<cProcessConnection*> scans;
  for (size_t i : added) scans.push_back(&processes_[i]);
  for (cProcessConnection* p : scans)
    if (scan_ && p->ProcessID != kUnknownProcessId) scan_(*p, static_cast<size_t>(p->ListIndex));
}

void cNetworkProcessModel::SetCountTexts(size_t groups) {
  rows_.SetColumnHeader(0, L"网络进程 (共" + std::to_wstring(groups) + L"个)");
}
