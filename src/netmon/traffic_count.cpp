/*
 * Matches each packet's two address-and-port sides against the endpoints of the processes in the
 * list and adds its size to their counters. Rebuild turns the endpoint texts into numeric keys and
 * fills one table for TCP and one for UDP; CountTcp and CountUdp look a packet up there, and Count
 * decides between sent and received. The tables hold plain pointers into the process list, so the
 * generation check in AddNetworkStatistics has to come before a lookup. Counting sets a process's
 * Changed mark, which ShowNetworkTransfers uses to pick the rows to rewrite and then clears.
 */
#include "netmon/traffic_count.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/error_log.h"
#include "foundation/text_helpers.h"
#include "netmon/transport_decoders.h"

bool ParseDottedAddress(const std::wstring& text, uint32_t& address) {
  uint8_t bytes[4];
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != L'.') return false;
      ++i;
    }
    unsigned v = 0;
    size_t digits = 0;
    // Stopping after four digits keeps v at 9999 or less, so a long run of digits cannot overflow
    // it. A fifth digit is left unread and fails as a missing dot or as text after the end.
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && digits < 4) {
      v = v * 10 + static_cast<unsigned>(text[i] - L'0');
      ++i;
      ++digits;
    }
    // No digits at all, as in "1..2.3", is refused here along with values such as 256.
    if (digits == 0 || v > 255) return false;
    bytes[part] = static_cast<uint8_t>(v);
  }
  if (i != text.size()) return false;
  std::memcpy(&address, bytes, 4);
  // Addresses compare as their exact texts: "010.0.0.1" is no packet's text.
  return basWinsock::AddressToText(address) == text;
}

namespace {

// A port text as the number it reads; false for anything outside 0 to 65535.
bool ParsePort(const std::wstring& text, uint32_t& port) {
  // Five digits reach 99999 at most, so v cannot overflow. Leading zeros pass, unlike in
  // addresses: "00080" reads as 80.
  if (text.empty() || text.size() > 5) return false;
  uint32_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    v = v * 10 + static_cast<uint32_t>(c - L'0');
  }
  if (v > 65535) return false;
  port = v;
  return true;
}

void Increment(int32_t& count) {
  // Raised before the addition, because overflowing a signed number is undefined. The count then
  // stays at its maximum.
  if (count == std::numeric_limits<int32_t>::max()) errors::Raise(errors::kOverflow);
  ++count;
}

std::wstring Size(const Currency& c) { return basHelper2::FormatByteSize(c.Value(), false); }

std::wstring Info(int32_t up_count, const Currency& up_size, int32_t down_count,
                  const Currency& down_size) {
  return L"上传包/大小：" + std::to_wstring(up_count) + L"/" + Size(up_size) + L"，" +
         L"下载包/大小：" + std::to_wstring(down_count) + L"/" + Size(down_size);
}

}  // namespace

// Only a process's first endpoint of a key can match.
void cTrafficCounter::Hold(Holders& holders, cProcessConnection* p, size_t position) {
  // Rebuild offers positions in ascending order, so the entry kept for a process is its lowest
  // position, which Count relies on.
  for (const Holder& h : holders)
    if (h.process == p) return;
  holders.push_back({p, static_cast<uint32_t>(position)});
}

void cTrafficCounter::EndpointIndex::Build(const std::unordered_map<Key, Groups, KeyHash>& keys) {
  // The size is a power of two, so the mask can replace a division, and at least twice the number
  // of keys, so a probe meets an empty slot and ends. Ten keys need 20 and get 32 slots with mask
  // 31.
  size_t size = 16;
  while (size < keys.size() * 2) size *= 2;
  slots_.assign(size, Slot{0, 0, 0, 0, 0, nullptr});
  holders_.clear();
  mask_ = size - 1;
  for (const auto& [key, groups] : keys) {
    const size_t count = groups.first.size() + groups.second.size();
    // A slot with two zero counts reads as empty, so a key without holders must not take one.
    if (count == 0) continue;
    // Probing looks only for an empty slot and compares no keys, since the map holds each key
    // once.
    size_t at = KeyHash()(key) & mask_;
    while (slots_[at].first != 0 || slots_[at].second != 0) at = (at + 1) & mask_;
    Slot& s = slots_[at];
    s = {key.hi,
         key.lo,
         static_cast<uint32_t>(holders_.size()),
         static_cast<uint32_t>(groups.first.size()),
         static_cast<uint32_t>(groups.second.size()),
         nullptr};
    if (count == 1) {
      const Holder& h = (groups.first.empty() ? groups.second : groups.first).front();
      s.one = h.process;
      s.at = h.position;
      continue;
    }
    // The two groups lie one after the other from the index stored in the slot above, so the
    // second starts right after the first group's count.
    holders_.insert(holders_.end(), groups.first.begin(), groups.first.end());
    holders_.insert(holders_.end(), groups.second.begin(), groups.second.end());
  }
}

inline void cTrafficCounter::EndpointIndex::Find(const Key& key, Found& found) const {
  // Before the first Build there are no slots, and even index 0 would be out of range.
  if (slots_.empty()) return;
  for (size_t at = KeyHash()(key) & mask_;; at = (at + 1) & mask_) {
    const Slot& s = slots_[at];
    // An empty slot ends the key's probe run, so the key is absent; found keeps its zero counts
    // and yields two empty spans.
    if (s.first == 0 && s.second == 0) return;
    if (s.hi == key.hi && s.lo == key.lo) {
      found.first = s.first;
      found.second = s.second;
      if (s.one)
        found.single = {s.one, s.at};
      else
        found.holders = holders_.data() + s.at;
      return;
    }
  }
}

namespace {

uint64_t Side(uint32_t address, uint32_t port) {
  // The port fills the low 16 bits, so it must not exceed 65535 or it would alter the address.
  // Address 0x0100007F with port 80 gives 0x0100007F0050.
  return (static_cast<uint64_t>(address) << 16) | port;
}

}  // namespace

// Two sides of 48 bits each, the lower first.
cTrafficCounter::Key cTrafficCounter::PairKey(uint64_t low, uint64_t high) {
  // All 96 bits are kept, so equal keys mean equal sides. The top 16 bits of high go into hi and
  // its other 32 into lo: low 1 and high 0x000200000003 give hi 0x10002 and lo 3.
  return Key{(low << 16) | (high >> 32), static_cast<uint32_t>(high)};
}

// Endpoints whose texts do not parse are left out and match no packet.
void cTrafficCounter::Rebuild() {
  std::unordered_map<Key, Groups, KeyHash> tcp, udp;
  for (size_t i = 0; i < processes_.size(); ++i) {
    cProcessConnection* p = &processes_[i];
    for (size_t k = 0; k < p->TCPConnections.size(); ++k) {
      const cProcessConnectionInfo& e = p->TCPConnections[k];
      uint32_t la, ra, lp, rp;
      if (!ParseDottedAddress(e.LocalHost, la) || !ParseDottedAddress(e.RemoteHost, ra) ||
          !ParsePort(e.LocalPort, lp) || !ParsePort(e.RemotePort, rp))
        continue;
      const uint64_t local = Side(la, lp), remote = Side(ra, rp);
      Groups& g = tcp[PairKey(std::min(local, remote), std::max(local, remote))];
      // Local side 7 and remote side 9 give the key (7, 9) and the first group. The other end of
      // that connection, if it is listed too, has local 9 and remote 7: the same key, but the
      // second group.
      if (local <= remote) Hold(g.first, p, k);
      if (local >= remote) Hold(g.second, p, k);
    }
    for (size_t k = 0; k < p->UDPConnections.size(); ++k) {
      const cProcessConnectionInfo& e = p->UDPConnections[k];
      uint32_t la, lp;
      if (!ParseDottedAddress(e.LocalHost, la) || !ParsePort(e.LocalPort, lp)) continue;
      Hold(udp[Key{Side(la, lp), 0}].first, p, k);
    }
  }
  tcp_.Build(tcp);
  udp_.Build(udp);
  // Set last, so that if building fails with an exception, the next packet tries again instead of
  // using half-built tables.
  built_for_ = processes_.Generation();
}

void cTrafficCounter::AddNetworkStatistics(const cIPHeader& header, int32_t source_port,
                                           int32_t dest_port, int32_t protocol,
                                           const cPacketData& data) {
  // Only the size is needed, so the payload text is not converted here.
  AddNetworkStatistics(header, source_port, dest_port, protocol, data.Size());
}

void cTrafficCounter::AddNetworkStatistics(const cIPHeader& header, int32_t source_port,
                                           int32_t dest_port, int32_t protocol, size_t size) {
  try {
    const int64_t bytes = static_cast<int64_t>(size);
    // Added before the lookup, so the total also includes packets that match no process or have
    // another protocol number.
    total_.AddWhole(bytes);
    if (built_for_ != processes_.Generation()) Rebuild();
    if (protocol == 0)
      CountTcp(header.SourceAddress(), header.DestAddress(), source_port, dest_port, bytes);
    else if (protocol == 1)
      CountUdp(header.SourceAddress(), header.DestAddress(), source_port, dest_port, bytes);
  } catch (...) {
    basCoreEngine::LogCaught(L"(AddNetworkStatistics)", basCoreEngine::DebugMode());
  }
}

// The counters of one protocol in a process.
struct cTrafficCounter::Counters {
  int32_t cProcessConnection::*up_count;
  Currency cProcessConnection::*up_size;
  int32_t cProcessConnection::*down_count;
  Currency cProcessConnection::*down_size;
};

// Per process the first endpoint that matches either way decides; an
// endpoint matching both ways (a connection to itself) counts as sent.
void cTrafficCounter::Count(std::span<const Holder> ups, std::span<const Holder> downs,
                            const Counters& c, int64_t size) {
  auto add = [&](cProcessConnection& p, bool upload) {
    // The count goes first: if it raises, neither the size nor Changed has been touched for this
    // process.
    Increment(p.*(upload ? c.up_count : c.down_count));
    (p.*(upload ? c.up_size : c.down_size)).AddWhole(size);
    p.Changed = true;
  };
  // A process is in each group at most once, so its two positions can be compared directly. With
  // ups {A at 3} and downs {A at 1, B at 0}, A counts as received because position 1 comes first,
  // and B is left to the second loop.
  for (const Holder& u : ups) {
    bool earlier_down = false;
    for (const Holder& d : downs)
      earlier_down = earlier_down || (d.process == u.process && d.position < u.position);
    add(*u.process, !earlier_down);
  }
  for (const Holder& d : downs) {
    // Processes also found in ups were decided above; counting them again would add the packet
    // twice.
    bool counted = false;
    for (const Holder& u : ups) counted = counted || u.process == d.process;
    if (!counted) add(*d.process, false);
  }
}

void cTrafficCounter::CountTcp(uint32_t source, uint32_t dest, int32_t source_port,
                               int32_t dest_port, int64_t size) {
  // Side needs ports of 16 bits; a packet with another value is left out of the process counters.
  if (source_port < 0 || source_port > 65535 || dest_port < 0 || dest_port > 65535) return;
  const uint64_t from = Side(source, static_cast<uint32_t>(source_port));
  const uint64_t to = Side(dest, static_cast<uint32_t>(dest_port));
  // The packet leaves the endpoints whose local side is its source.
  Found found;
  tcp_.Find(PairKey(std::min(from, to), std::max(from, to)), found);
  // The first group has the lower side as its local one. From 9 to 7 the key is (7, 9), so the
  // first group is the receiver and the second the sender. The spans can point into found, which
  // must outlive them.
  const auto up = from <= to ? found.First() : found.Second();
  const auto down = from <= to ? found.Second() : found.First();
  static const Counters kTcp{
      &cProcessConnection::TCPPacketUploadCount, &cProcessConnection::TCPPacketUploadTotalSize,
      &cProcessConnection::TCPPacketDownloadCount, &cProcessConnection::TCPPacketDownloadTotalSize};
  Count(up, down, kTcp, size);
}

void cTrafficCounter::CountUdp(uint32_t source, uint32_t dest, int32_t source_port,
                               int32_t dest_port, int64_t size) {
  if (source_port < 0 || source_port > 65535 || dest_port < 0 || dest_port > 65535) return;
  Found from, to;
  udp_.Find(Key{Side(source, static_cast<uint32_t>(source_port)), 0}, from);
  udp_.Find(Key{Side(dest, static_cast<uint32_t>(dest_port)), 0}, to);
  // UDP endpoints are filed in the first group alone, so direction comes from which of the two
  // lookups hit. The remote side is not compared.
  const auto up = from.First(), down = to.First();
  static const Counters kUdp{
      &cProcessConnection::UDPPacketUploadCount, &cProcessConnection::UDPPacketUploadTotalSize,
      &cProcessConnection::UDPPacketDownloadCount, &cProcessConnection::UDPPacketDownloadTotalSize};
  Count(up, down, kUdp, size);
}

void cTrafficCounter::ShowNetworkTransfers(INetworkProcessRows& rows) {
  try {
    rows.SetColumnHeader(1, L"信息 (共" + Size(total_) + L")");
    for (size_t i = 0; i < processes_.size(); ++i) {
      cProcessConnection& p = processes_[i];
      if (!p.Changed) continue;
      ShowTCPTransfers(rows, p);
      ShowUDPTransfers(rows, p);
      // Cleared after both rows are written, so an error in between leaves the process marked for
      // the next call.
      p.Changed = false;
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(NetworkMonitor.Transfers)", basCoreEngine::DebugMode());
  }
}

std::wstring TcpTransfersText(const cProcessConnection& p) {
  return L"TCP/IP连接数：" + std::to_wstring(p.TCPConnections.size());
}

std::wstring TcpTransfersInfo(const cProcessConnection& p) {
  return Info(p.TCPPacketUploadCount, p.TCPPacketUploadTotalSize, p.TCPPacketDownloadCount,
              p.TCPPacketDownloadTotalSize);
}

std::wstring UdpTransfersText(const cProcessConnection& p) {
  return L"UDP连接数：" + std::to_wstring(p.UDPConnections.size());
}

std::wstring UdpTransfersInfo(const cProcessConnection& p) {
  return Info(p.UDPPacketUploadCount, p.UDPPacketUploadTotalSize, p.UDPPacketDownloadCount,
              p.UDPPacketDownloadTotalSize);
}

namespace {

// A group's row, when the rows still hold it.
bool GroupRow(const INetworkProcessRows& rows, const cProcessConnection& p, size_t offset,
              size_t& row) {
  // A negative index must be caught before the cast, which would turn it into a huge row number.
  if (p.ListIndex < 0) return false;
  // ListIndex 4 with offset 1 gives row 5, which needs at least six rows.
  row = static_cast<size_t>(p.ListIndex) + offset;
  return row < rows.RowCount();
}

}  // namespace

void ShowTCPTransfers(INetworkProcessRows& rows, const cProcessConnection& p) {
  size_t row;
  if (GroupRow(rows, p, 1, row)) rows.SetRowTexts(row, TcpTransfersText(p), TcpTransfersInfo(p));
}

void ShowUDPTransfers(INetworkProcessRows& rows, const cProcessConnection& p) {
  size_t row;
  if (GroupRow(rows, p, 2, row)) rows.SetRowTexts(row, UdpTransfersText(p), UdpTransfersInfo(p));
}
