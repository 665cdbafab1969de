/*
 * Turns the rows of a connection table source into a list of text entries, adds program files to
 * them and asks the source to close a TCP connection. GetCurrentConnections has to run first: it
 * makes the list that LoadProcessWithConnections fills in and whose positions
 * TerminateThisConnection counts. Each entry keeps its raw fields as signed decimal text, which
 * the closing request parses back into the same 32-bit values.
 */
#include "netmon/connection_table.h"

#include <cstring>
#include <unordered_map>

#include "foundation/error_log.h"
#include "foundation/flag_scope.h"
#include "netmon/ip_header.h"

namespace basConnectionText {

std::wstring AddressText(uint32_t field) { return basWinsock::AddressToText(field); }

uint16_t HostOrderPort(uint32_t field) {
  // Port 443 arrives as 0xBB01: the low byte 01 moves up and BB moves down, giving 0x01BB. The
  // upper 16 bits of the field are dropped.
  return static_cast<uint16_t>(((field & 0xFF) << 8) | ((field >> 8) & 0xFF));
}

std::wstring RawText(uint32_t field) { return std::to_wstring(static_cast<int32_t>(field)); }

bool ParseRaw(const std::wstring& text, uint32_t& field) {
  // The longest valid text, "-2147483648", has 11 characters; the limit also keeps the sum below
  // far from overflowing 64 bits.
  if (text.empty() || text.size() > 11) return false;
  size_t i = 0;
  const bool negative = text[0] == L'-';
  if (negative) i = 1;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    v = v * 10 + (text[i] - L'0');
  }
  if (negative) v = -v;
  // Both readings of a field are accepted: "-1" and "4294967295" each give 0xFFFFFFFF.
  if (v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX)) return false;
  field = static_cast<uint32_t>(v);
  return true;
}

}  // namespace basConnectionText

namespace {

using namespace basConnectionText;

// Time of walking between two yields: long tables stay responsive without
// a message-loop round per row.
constexpr auto kYieldEvery = std::chrono::milliseconds(30);

// The fields both kinds of entry have.
cNetworkConnectionInfo Entry(uint32_t local_addr, uint32_t local_port, uint32_t pid,
                             int32_t protocol) {
  cNetworkConnectionInfo e;
  e.LocalHost = AddressText(local_addr);
  e.OrigLocalHost = RawText(local_addr);
  e.LocalPort = std::to_wstring(HostOrderPort(local_port));
  e.OrigLocalPort = RawText(local_port);
  e.ProcessID = static_cast<int32_t>(pid);
  e.ProtocolType = protocol;
  return e;
}

cNetworkConnectionInfo TcpEntry(const TcpOwnerRow& row) {
  cNetworkConnectionInfo e = Entry(row.dwLocalAddr, row.dwLocalPort, row.dwOwningPid, 0);
  e.State = std::to_wstring(static_cast<int32_t>(row.dwState));
  e.RemoteHost = AddressText(row.dwRemoteAddr);
  e.OrigRemoteHost = RawText(row.dwRemoteAddr);
  e.RemotePort = std::to_wstring(HostOrderPort(row.dwRemotePort));
  e.OrigRemotePort = RawText(row.dwRemotePort);
  return e;
}

cNetworkConnectionInfo UdpEntry(const UdpOwnerRow& row) {
  return Entry(row.dwLocalAddr, row.dwLocalPort, row.dwOwningPid, 1);
}

}  // namespace

cNetworkConnections::cNetworkConnections(std::shared_ptr<IConnectionTableSource> source,
                                         ProcessListSource processes)
    : source_(std::move(source)), processes_(std::move(processes)) {}

bool cNetworkConnections::Available() const { return source_ && source_->Available(); }

void cNetworkConnections::MaybeYield(std::chrono::steady_clock::time_point& last) {
  if (!yield_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last < kYieldEvery) return;
  yield_();
  // The clock is read again after the hook, so time spent on messages does not count towards the
  // next 30 ms of walking.
  last = std::chrono::steady_clock::now();
}

std::shared_ptr<NetworkConnectionList> cNetworkConnections::GetCurrentConnections() {
  // The walk lets messages run; a refresh they start must not walk the same
  // tables again underneath it.
  if (busy_) return nullptr;
  if (!Available()) {
    // Connections() then gives an empty list instead of the rows of an earlier walk, although this
    // call returns nullptr.
    list_ = std::make_shared<NetworkConnectionList>();
    return nullptr;
  }
  FlagScope busy(busy_);
  auto list = std::make_shared<NetworkConnectionList>();
  // Stored before it is filled, so code run by a yield sees the rows gathered so far through
  // Connections().
  list_ = list;

  std::vector<TcpOwnerRow> tcp;
  // A failed read is not an error for the caller: the list then simply lacks the entries of that
  // protocol.
  if (source_->ReadTcpTable(tcp)) {
    if (yield_) yield_();
    auto last = std::chrono::steady_clock::now();
    for (const TcpOwnerRow& row : tcp) {
      if (row.dwRemoteAddr != 0 || row.dwRemotePort != 0 || row.dwLocalPort != 0)
        list->push_back(TcpEntry(row));
      MaybeYield(last);
    }
  }
  std::vector<UdpOwnerRow> udp;
  if (source_->ReadUdpTable(udp)) {
    if (yield_) yield_();
    auto last = std::chrono::steady_clock::now();
    for (const UdpOwnerRow& row : udp) {
      if (row.dwLocalAddr != 0 || row.dwLocalPort != 0) list->push_back(UdpEntry(row));
      MaybeYield(last);
    }
  }
  return list;
}

void cNetworkConnections::LoadProcessWithConnections() {
  if (!list_) return;
  try {
    ProcessList processes = processes_ ? processes_() : ProcessList();
    // The first process of each id, as a walk of the list would find it.
    std::unordered_map<int32_t, const cProcessInfo*> by_id;
    // The map points into processes, which must therefore stay alive and unchanged until the loop
    // below is done.
    for (const cProcessInfo& p : processes) by_id.emplace(p.lngProcessId, &p);
    for (cNetworkConnectionInfo& e : *list_) {
      if (e.ProcessID == 0) continue;
      auto it = by_id.find(e.ProcessID);
      if (it != by_id.end()) e.FileName = it->second->strFileName;
    }
  } catch (...) {
    // The error goes no further; entries that got their file name before it keep it.
    basCoreEngine::LogCaught(L"(LoadProcessWithConnections)", basCoreEngine::DebugMode());
  }
}

bool cNetworkConnections::TerminateThisConnection(int32_t rNum) {
  if (!list_ || !source_ || rNum < 1 || static_cast<size_t>(rNum) > list_->size()) return false;
  // The position refers to the latest list, so a refresh between choosing an entry and closing it
  // can make the same number mean another connection.
  const cNetworkConnectionInfo& e = (*list_)[static_cast<size_t>(rNum) - 1];
  if (e.ProtocolType != 0) return false;
  TcpRow row;
  // The platform finds the connection by these four values together, so one that cannot be parsed
  // stops the request before any call.
  if (!ParseRaw(e.OrigLocalHost, row.dwLocalAddr) || !ParseRaw(e.OrigLocalPort, row.dwLocalPort) ||
      !ParseRaw(e.OrigRemoteHost, row.dwRemoteAddr) ||
      !ParseRaw(e.OrigRemotePort, row.dwRemotePort))
    return false;
  row.dwState = 12;  // delete the connection
  return source_->SetTcpEntry(row) == 0;
}
