// The network monitor's process model: one cProcessConnection per process
// that owns a TCP or UDP endpoint, rebuilt from the connection tables at
// every refresh, and the refresh itself over a small row interface (the
// page's list control in the program, a table in tests).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "netmon/connection_table.h"

// 64-bit fixed point with four decimals, held as ten-thousandths.
struct Currency {
  int64_t ten_thousandths = 0;
  double Value() const { return static_cast<double>(ten_thousandths) / 10000.0; }
  // Adds a whole number; raises the overflow error (6) past the range.
  void AddWhole(int64_t amount);
};

struct cProcessConnectionInfo {
  std::wstring LocalPort;
  std::wstring RemotePort;  // empty for UDP
  std::wstring LocalHost;
  std::wstring RemoteHost;  // empty for UDP
};

// The traffic counters and Changed come first, in one cache line: every
// counted packet writes them.
struct alignas(64) cProcessConnection {
  Currency TCPPacketDownloadTotalSize;
  Currency TCPPacketUploadTotalSize;
  Currency UDPPacketDownloadTotalSize;
  Currency UDPPacketUploadTotalSize;
  int32_t TCPPacketDownloadCount = 0;
  int32_t TCPPacketUploadCount = 0;
  int32_t UDPPacketDownloadCount = 0;
  int32_t UDPPacketUploadCount = 0;
  bool Changed = false;   // rows to rewrite at the next traffic display
  bool Exist = false;     // seen in the tables of the current refresh
  int32_t ListIndex = 0;  // the first row of the process's group
  std::wstring FileName;
  int32_t ProcessID = 0;
  std::vector<cProcessConnectionInfo> TCPConnections;
  std::vector<cProcessConnectionInfo> UDPConnections;
};

// The process list, keyed by the decimal id followed by "P" ("1234P").
// Entries keep their address while they stay in the list.
class cNetworkProcessList {
 public:
  static std::wstring Key(int32_t process_id) { return std::to_wstring(process_id) + L"P"; }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // 0-based position.
  cProcessConnection& operator[](size_t i) { return *items_[i]; }
  const cProcessConnection& operator[](size_t i) const { return *items_[i]; }
  cProcessConnection* Find(const std::wstring& key);
  const cProcessConnection* Find(const std::wstring& key) const;
  // False, nothing added, when the key is taken.
  bool Add(std::unique_ptr<cProcessConnection> process);
  void RemoveAt(size_t i);

  // Changes whenever processes come or go or endpoints change, so indexes
  // built over the list know when to rebuild.
  uint64_t Generation() const { return generation_; }
  void Touch() { ++generation_; }

 private:
  void Reindex();
  std::vector<std::unique_ptr<cProcessConnection>> items_;
  std::unordered_map<std::wstring, size_t> keys_;
  uint64_t generation_ = 0;
};

// The endpoints whose owner the system does not give (no process id, or a
// process whose program file is unknown) form one group of their own: its
// first row carries this id and the name below.
inline constexpr int32_t kUnknownProcessId = -3;
inline constexpr wchar_t kUnknownProcessName[] = L"未知进程";
// Whether column 2's value marks the first row of a group.
inline bool IsGroupFirstRow(int32_t index_value) {
  return index_value > 0 || index_value == kUnknownProcessId;
}

// The rows the refresh keeps: groups of three (the process, its TCP row,
// its UDP row); column 2 tells them apart (the process id on first rows, -1
// on TCP rows, -2 on UDP rows, kUnknownProcessId on the unknown group's).
class INetworkProcessRows {
 public:
  virtual ~INetworkProcessRows() = default;
  virtual size_t RowCount() const = 0;
  // Column 2 as a number.
  virtual int32_t RowIndexValue(size_t row) const = 0;
  virtual void RemoveRow(size_t row) = 0;
  // Appends the three rows of a new group.
  virtual void AppendGroup(const cProcessConnection& process) = 0;
  // -1 when no row is current.
  virtual int32_t CurrentRow() const = 0;
  virtual void SelectRow(size_t row) = 0;
  // Text (column 0) and information (column 1) of a row.
  virtual void SetRowTexts(size_t row, const std::wstring& text, const std::wstring& info) = 0;
  virtual void SetColumnHeader(int32_t column, const std::wstring& text) = 0;
  virtual void SetStatus(const std::wstring& text) = 0;
  // After every refresh that got its rows (the page gives first rows their icons).
  virtual void AfterRefresh() {}
};

class cNetworkProcessModel {
 public:
  using Hook = std::function<void()>;
  // Asked once for each group added: scan the process's program file. The
  // row is the group's first row.
  using ScanRequest = std::function<void(cProcessConnection& process, size_t first_row)>;

  cNetworkProcessModel(cNetworkConnections& table, INetworkProcessRows& rows);

  void SetYield(Hook hook) { yield_ = std::move(hook); }
  void SetScanRequest(ScanRequest scan) { scan_ = std::move(scan); }

  // Rebuilds model and rows from fresh tables. A reset refresh first
  // empties every process's endpoints and drops the processes not seen
  // again. False when the system has no tables, when another refresh is
  // still running (it is skipped, never nested) or on an error (logged with
  // "(LoadNetworkStat)" in debug mode).
  bool LoadNetworkStat(bool blnReset);
  bool Refreshing() const { return refreshing_; }

  // The ProcessID of the entry keyed "<id>P", 0 when there is none.
  int32_t FindNetworkProcess(int32_t process_id) const;
  cNetworkProcessList& Processes() { return processes_; }
  const cNetworkProcessList& Processes() const { return processes_; }

 private:
  void LetOthersRun() const {
    if (yield_) yield_();
  }
  void TakeEntries(const NetworkConnectionList& list);
  void DropGroupRows(int32_t process_id);
  void RemoveGoneGroups();
  void PlaceGroups();
  void SetCountTexts(size_t groups);

  cNetworkConnections& table_;
  INetworkProcessRows& rows_;
  cNetworkProcessList processes_;
  Hook yield_;
  ScanRequest scan_;
  bool refreshing_ = false;
};
