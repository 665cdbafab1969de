// A connection-table source with fixed rows, and rows built from readable
// addresses and ports, for the tests of the table, the model and the counting.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "netmon/connection_table.h"

namespace netmon_test {

// The field of a dotted address as the platform holds it (bytes in order).
inline uint32_t Addr(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) |
         (static_cast<uint32_t>(c) << 16) | (static_cast<uint32_t>(d) << 24);
}
// The field of a port as the platform holds it (network order in the low bytes).
inline uint32_t Port(uint16_t port) { return static_cast<uint32_t>((port >> 8) | ((port & 0xFF) << 8)); }

class FixedSource : public IConnectionTableSource {
 public:
  bool available = true;
  bool tcp_ok = true;
  bool udp_ok = true;
  std::vector<TcpOwnerRow> tcp;
  std::vector<UdpOwnerRow> udp;
  std::vector<TcpRow> set_calls;
  uint32_t set_answer = 0;

  bool Available() override { return available; }
  bool ReadTcpTable(std::vector<TcpOwnerRow>& rows) override {
    rows = tcp;
    return tcp_ok;
  }
  bool ReadUdpTable(std::vector<UdpOwnerRow>& rows) override {
    rows = udp;
    return udp_ok;
  }
  uint32_t SetTcpEntry(const TcpRow& row) override {
    set_calls.push_back(row);
    return set_answer;
  }
};

}  // namespace netmon_test
