// The computer's TCP and UDP endpoints with the process that owns each, the
// program file of that process, and the closing of one TCP connection.
//
// The rows come through a source: the IP Helper's owner-id tables in the
// program (PlatformConnectionSource), a fixed table in tests. Every number of
// a row is the 32-bit field the platform gives: addresses and ports in
// network byte order (a port in the low two bytes of its field).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inspection/process.h"

// One endpoint. The Orig fields keep the table's raw values so that a TCP
// entry can be handed back to the platform unchanged; the TCP-only fields
// stay empty on UDP entries.
struct cNetworkConnectionInfo {
  std::wstring FileName;  // empty until LoadProcessWithConnections finds the process
  int32_t ProcessID = 0;
  std::wstring LocalPort;       // host order, "0" to "65535"
  std::wstring OrigLocalPort;   // the raw field, signed decimal
  std::wstring RemotePort;      // TCP only
  std::wstring OrigRemotePort;  // TCP only
  std::wstring LocalHost;       // dotted
  std::wstring OrigLocalHost;   // the raw field, signed decimal
  std::wstring RemoteHost;      // TCP only
  std::wstring OrigRemoteHost;  // TCP only
  std::wstring State;           // TCP only: the table's state number
  int32_t ProtocolType = 0;     // 0 TCP, 1 UDP
};

using NetworkConnectionList = std::vector<cNetworkConnectionInfo>;

// The platform's rows, fields as they stand in memory.
struct TcpOwnerRow {
  uint32_t dwState = 0;
  uint32_t dwLocalAddr = 0;
  uint32_t dwLocalPort = 0;
  uint32_t dwRemoteAddr = 0;
  uint32_t dwRemotePort = 0;
  uint32_t dwOwningPid = 0;
};

struct UdpOwnerRow {
  uint32_t dwLocalAddr = 0;
  uint32_t dwLocalPort = 0;
  uint32_t dwOwningPid = 0;
};

// The row SetTcpEntry takes.
struct TcpRow {
  uint32_t dwState = 0;
  uint32_t dwLocalAddr = 0;
  uint32_t dwLocalPort = 0;
  uint32_t dwRemoteAddr = 0;
  uint32_t dwRemotePort = 0;
};

class IConnectionTableSource {
 public:
  virtual ~IConnectionTableSource() = default;
  // Whether this system can list endpoints with their owning processes at all.
  virtual bool Available() = 0;
  // The whole table, fetched by one platform call; false when the call failed.
  virtual bool ReadTcpTable(std::vector<TcpOwnerRow>& rows) = 0;
  virtual bool ReadUdpTable(std::vector<UdpOwnerRow>& rows) = 0;
  // The platform's answer (0 is NO_ERROR).
  virtual uint32_t SetTcpEntry(const TcpRow& row) = 0;
};

#ifdef _WIN32
// The IP Helper, found by function: GetExtendedTcpTable/GetExtendedUdpTable
// with owner ids, else AllocateAndGet{Tcp,Udp}ExTableFromStack; each kind
// whose call is missing lists nothing. older_calls_only passes over the
// extended calls (to try the older ones where both exist).
std::shared_ptr<IConnectionTableSource> PlatformConnectionSource(bool older_calls_only = false);
// cProcess.GetProcessList without extended information.
ProcessList PlatformProcessList();
#endif

namespace basConnectionText {

// The four bytes of the field in memory order, dotted: C0 A8 01 0A gives
// "192.168.1.10".
std::wstring AddressText(uint32_t field);
// The low two bytes swapped: 20480 gives 80.
uint16_t HostOrderPort(uint32_t field);
// The field as a signed number: 192.168.1.10 gives "167880896".
std::wstring RawText(uint32_t field);
// Reads a raw text back; false unless it is a whole decimal 32-bit number
// (signed or unsigned range).
bool ParseRaw(const std::wstring& text, uint32_t& field);

}  // namespace basConnectionText

class cNetworkConnections {
 public:
  using ProcessListSource = std::function<ProcessList()>;
  using YieldHook = std::function<void()>;

  cNetworkConnections(std::shared_ptr<IConnectionTableSource> source,
                      ProcessListSource processes);
  cNetworkConnections(const cNetworkConnections&) = delete;
  cNetworkConnections& operator=(const cNetworkConnections&) = delete;

  // Lets window messages run during the walk of long tables: called after
  // each table fetch and then about every 30 ms of walking.
  void SetYield(YieldHook hook) { yield_ = std::move(hook); }
  // True while a GetCurrentConnections runs (it may be yielding).
  bool Busy() const { return busy_; }
  // Whether the source can list anything here (the page enables its list on it).
  bool Available() const;

  // A new list: all TCP entries in table order, then all UDP entries; rows
  // without any address or port are skipped. No list (nullptr) when the
  // system offers no tables, or when called again while a walk yields.
  std::shared_ptr<NetworkConnectionList> GetCurrentConnections();
  // The list of the last GetCurrentConnections (nullptr before it).
  std::shared_ptr<NetworkConnectionList> Connections() const { return list_; }
  // FileName of each entry with a process id from the running processes;
  // entries of ended processes stay empty. Errors are logged with
  // "(LoadProcessWithConnections)" in debug mode.
  void LoadProcessWithConnections();
  // Asks the platform to close the TCP connection of entry rNum (1-based);
  // true when it said NO_ERROR. False, without a platform call, for 0, a
  // position past the end or a UDP entry.
  bool TerminateThisConnection(int32_t rNum);

 private:
  void MaybeYield(std::chrono::steady_clock::time_point& last);

  std::shared_ptr<IConnectionTableSource> source_;
  ProcessListSource processes_;
  YieldHook yield_;
  std::shared_ptr<NetworkConnectionList> list_;
  bool busy_ = false;
};
