// The IP Helper as the connection-table source. Each call is looked up by
// name, so the choice follows what the system offers rather than its
// version number.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "netmon/connection_table.h"

namespace {

constexpr ULONG kAfInet = 2;
constexpr int kTcpTableOwnerPidAll = 5;  // TCP_TABLE_OWNER_PID_ALL
constexpr int kUdpTableOwnerPid = 1;     // UDP_TABLE_OWNER_PID
constexpr DWORD kInsufficientBuffer = 122;

using GetExtendedTableFn = DWORD(WINAPI*)(PVOID table, PDWORD size, BOOL order, ULONG af,
                                          int table_class, ULONG reserved);
using AllocateAndGetExTableFn = DWORD(WINAPI*)(PVOID* table, BOOL order, HANDLE heap,
                                               DWORD flags, DWORD family);
using SetTcpEntryFn = DWORD(WINAPI*)(PVOID row);

// Rows of a table "count, then rows" from the bytes that exist: a count that
// claims more rows than the buffer holds is cut to what it holds.
template <typename Row, size_t kFields>
void ReadRows(const uint8_t* buffer, size_t size, std::vector<Row>& rows) {
  // Rows are copied as raw bytes, so a Row must be exactly its 32-bit fields without padding: 24
  // bytes for the six TCP fields, 12 for the three UDP ones.
  static_assert(sizeof(Row) == kFields * 4);
  rows.clear();
  if (buffer == nullptr || size < 4) return;
  uint32_t count;
  std::memcpy(&count, buffer, 4);
  // With 100 bytes and 24-byte rows, (100 - 4) / 24 lets 4 rows fit, so a count of 10 is cut to 4.
  const size_t fit = (size - 4) / sizeof(Row);
  if (count > fit) count = static_cast<uint32_t>(fit);
  rows.resize(count);
  if (count > 0) std::memcpy(rows.data(), buffer + 4, count * sizeof(Row));
}

class IpHelperSource : public IConnectionTableSource {
 public:
  explicit IpHelperSource(bool older_calls_only) {
    // The library stays loaded because the pointers stored below lead into it. If it cannot be
    // loaded they all stay null, and Available reports false.
    HMODULE m = LoadLibraryW(L"iphlpapi.dll");
    if (!m) return;
    if (!older_calls_only) {
      extended_tcp_ = reinterpret_cast<GetExtendedTableFn>(
          reinterpret_cast<void*>(GetProcAddress(m, "GetExtendedTcpTable")));
      extended_udp_ = reinterpret_cast<GetExtendedTableFn>(
          reinterpret_cast<void*>(GetProcAddress(m, "GetExtendedUdpTable")));
    }
    stack_tcp_ = reinterpret_cast<AllocateAndGetExTableFn>(
        reinterpret_cast<void*>(GetProcAddress(m, "AllocateAndGetTcpExTableFromStack")));
    stack_udp_ = reinterpret_cast<AllocateAndGetExTableFn>(
        reinterpret_cast<void*>(GetProcAddress(m, "AllocateAndGetUdpExTableFromStack")));
    set_tcp_entry_ = reinterpret_cast<SetTcpEntryFn>(
        reinterpret_cast<void*>(GetProcAddress(m, "SetTcpEntry")));
  }

  // One readable kind is enough. The read of the other kind returns false, and the list is built
  // from what there is.
  bool Available() override { return (extended_tcp_ || stack_tcp_) || (extended_udp_ || stack_udp_); }

  bool ReadTcpTable(std::vector<TcpOwnerRow>& rows) override {
    // The extended call wins where both exist. TCP rows are taken in the order the system gives,
    // while the UDP read asks for sorted rows.
    if (extended_tcp_) return ReadExtended<TcpOwnerRow, 6>(extended_tcp_, FALSE, kTcpTableOwnerPidAll, rows);
    if (stack_tcp_) return ReadFromStack<TcpOwnerRow, 6>(stack_tcp_, FALSE, 0, rows);
    return false;
  }

  bool ReadUdpTable(std::vector<UdpOwnerRow>& rows) override {
    if (extended_udp_) return ReadExtended<UdpOwnerRow, 3>(extended_udp_, TRUE, kUdpTableOwnerPid, rows);
    if (stack_udp_) return ReadFromStack<UdpOwnerRow, 3>(stack_udp_, TRUE, 2, rows);
    return false;
  }

  uint32_t SetTcpEntry(const TcpRow& row) override {
    // Any answer but 0 counts as a refusal, so TerminateThisConnection returns false here.
    if (!set_tcp_entry_) return ERROR_NOT_SUPPORTED;
    // The platform function takes a pointer to non-const data, so it gets a copy and the caller's
    // row stays untouched.
    TcpRow copy = row;
    return set_tcp_entry_(&copy);
  }

 private:
  template <typename Row, size_t kFields>
  static bool ReadExtended(GetExtendedTableFn fn, BOOL order, int table_class,
                           std::vector<Row>& rows) {
    // Room for 64 rows at first, which is 1540 bytes for TCP and 772 for UDP, so a short table
    // needs only one call.
    std::vector<uint8_t> buffer(4 + 64 * sizeof(Row));
    // Endpoints may come between the size query and the read: ask again.
    for (int attempt = 0; attempt < 8; ++attempt) {
      // Goes in as the room available and comes back as the room needed when the buffer was too
      // small, so it is set anew on each attempt.
      DWORD size = static_cast<DWORD>(buffer.size());
      DWORD r = fn(buffer.data(), &size, order, kAfInet, table_class, 0);
      if (r == NO_ERROR) {
        ReadRows<Row, kFields>(buffer.data(), std::min<size_t>(size, buffer.size()), rows);
        return true;
      }
      // Another error, or a needed size that already fits, would not be cured by a larger buffer,
      // so the loop stops.
      if (r != kInsufficientBuffer || size <= buffer.size()) return false;
      // The 16 spare rows cover endpoints that appear before the next attempt: a TCP table needing
      // 2404 bytes gets 2788.
      buffer.resize(size + 16 * sizeof(Row));
    }
    return false;
  }

  template <typename Row, size_t kFields>
  static bool ReadFromStack(AllocateAndGetExTableFn fn, BOOL order, DWORD flags,
                            std::vector<Row>& rows) {
    // The platform allocates the table from this heap, so its size must be asked of the same heap
    // and the block freed there.
    HANDLE heap = GetProcessHeap();
    PVOID table = nullptr;
    if (fn(&table, order, heap, flags, kAfInet) != NO_ERROR || table == nullptr) return false;
    const SIZE_T size = HeapSize(heap, 0, table);
    // HeapSize reports failure as -1, which would pass for an enormous buffer; as 0 it makes
    // ReadRows return no rows. The rows are copied out before the table is freed.
    ReadRows<Row, kFields>(static_cast<const uint8_t*>(table),
                           size == static_cast<SIZE_T>(-1) ? 0 : size, rows);
    HeapFree(heap, 0, table);
    return true;
  }

  GetExtendedTableFn extended_tcp_ = nullptr;
  GetExtendedTableFn extended_udp_ = nullptr;
  AllocateAndGetExTableFn stack_tcp_ = nullptr;
  AllocateAndGetExTableFn stack_udp_ = nullptr;
  SetTcpEntryFn set_tcp_entry_ = nullptr;
};

}  // namespace

std::shared_ptr<IConnectionTableSource> PlatformConnectionSource(bool older_calls_only) {
  return std::make_shared<IpHelperSource>(older_calls_only);
}

ProcessList PlatformProcessList() {
  cProcess process;
  return process.GetProcessList(false);
}
