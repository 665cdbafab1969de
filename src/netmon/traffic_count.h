// Traffic per networking process: every decoded TCP and UDP packet counts
// for each process with an endpoint it belongs to (sent when it leaves the
// endpoint, received when it arrives), and all packets add to one byte
// total. The texts of the once-a-second display.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "netmon/ip_header.h"
#include "netmon/net_process_list.h"

class cPacketData;

class cTrafficCounter {
 public:
  explicit cTrafficCounter(cNetworkProcessList& processes) : processes_(processes) {}

  // protocol 0 TCP, 1 UDP. A packet's size is its transport payload length.
  // Errors are logged with "(AddNetworkStatistics)" in debug mode; what was
  // added before the error stays.
  void AddNetworkStatistics(const cIPHeader& header, int32_t source_port, int32_t dest_port,
                            int32_t protocol, const cPacketData& data);
  void AddNetworkStatistics(const cIPHeader& header, int32_t source_port, int32_t dest_port,
                            int32_t protocol, size_t size);

  // Everything counted since the page loaded.
  const Currency& ByteTotal() const { return total_; }

  // The column 1 header with the byte total, then the TCP and UDP rows of
  // every changed process (which is then no longer changed). Errors are
  // logged with "(NetworkMonitor.Transfers)" in debug mode.
  void ShowNetworkTransfers(INetworkProcessRows& rows);

 private:
  // A process with an endpoint of some key, and the endpoint's position
  // (the first one only: a process counts once per packet).
  struct Holder {
    cProcessConnection* process;
    uint32_t position;
  };
  using Holders = std::vector<Holder>;
  // Endpoints as numbers. A side is an address (its bytes in packet order)
  // and a port: (address << 16) | port. A TCP endpoint is keyed by its two
  // sides in ascending order, so one lookup finds the processes a packet
  // leaves and those it reaches; a UDP endpoint by its local side alone.
  struct Key {
    uint64_t hi;
    uint32_t lo;
    bool operator==(const Key& o) const { return hi == o.hi && lo == o.lo; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t x = k.hi ^ (static_cast<uint64_t>(k.lo) * 0xC2B2AE3D27D4EB4Full);
      x ^= x >> 29;
      x *= 0x9E3779B97F4A7C15ull;
      return static_cast<size_t>(x ^ (x >> 32));
    }
  };
  // The holders of one key: in `first` those whose local side is the key's
  // first (lower) one, in `second` the others; an endpoint whose two sides
  // are equal is in both.
  struct Groups {
    Holders first, second;
  };
  // What a lookup found: the holders of the key's two groups.
  struct Found {
    const Holder* holders = nullptr;
    uint32_t first = 0, second = 0;
    Holder single{nullptr, 0};  // a key's only holder, copied out of its slot
    std::span<const Holder> First() const { return {holders ? holders : &single, first}; }
    std::span<const Holder> Second() const { return {holders ? holders + first : &single, second}; }
  };
  // An open-addressed table from a key to its holders, built at a refresh,
  // so a packet costs about one memory read per lookup however many
  // endpoints there are.
  class EndpointIndex {
   public:
    void Build(const std::unordered_map<Key, Groups, KeyHash>& keys);
    void Find(const Key& key, Found& found) const;

   private:
    // A key with one holder keeps it in its slot, so a hit reads the
    // process next; other keys list theirs in holders_ from `at`.
    struct Slot {
      uint64_t hi;
      uint32_t lo;
      uint32_t at;      // with `one`: its position
      uint32_t first;   // holders of the first group, then
      uint32_t second;  // of the second; both 0: an empty slot
      cProcessConnection* one;  // the only holder's process, else nullptr
    };
    std::vector<Slot> slots_;
    std::vector<Holder> holders_;
    size_t mask_ = 0;
  };
  struct Counters;

  static void Hold(Holders& holders, cProcessConnection* p, size_t position);
  static Key PairKey(uint64_t low, uint64_t high);
  static void Count(std::span<const Holder> ups, std::span<const Holder> downs, const Counters& c,
                    int64_t size);
  void Rebuild();
  void CountTcp(uint32_t source, uint32_t dest, int32_t source_port, int32_t dest_port,
                int64_t size);
  void CountUdp(uint32_t source, uint32_t dest, int32_t source_port, int32_t dest_port,
                int64_t size);

  cNetworkProcessList& processes_;
  Currency total_;
  uint64_t built_for_ = UINT64_MAX;
  EndpointIndex tcp_;
  EndpointIndex udp_;
};

// "TCP/IP连接数：2" and "上传包/大小：1/1.46KB，下载包/大小：0/0 字节".
std::wstring TcpTransfersText(const cProcessConnection& process);
std::wstring TcpTransfersInfo(const cProcessConnection& process);
// "UDP连接数：1" and its counters the same way.
std::wstring UdpTransfersText(const cProcessConnection& process);
std::wstring UdpTransfersInfo(const cProcessConnection& process);
// Write the process's TCP row (ListIndex + 1) and UDP row (ListIndex + 2).
void ShowTCPTransfers(INetworkProcessRows& rows, const cProcessConnection& process);
void ShowUDPTransfers(INetworkProcessRows& rows, const cProcessConnection& process);

// Dotted text as the address's bytes in packet order; false unless the text
// is exactly what the dotted form of those bytes reads.
bool ParseDottedAddress(const std::wstring& text, uint32_t& address);
