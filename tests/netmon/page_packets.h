// IPv4 packets built from readable fields, for the network monitor page's
// replayed traffic (its tests and the demo page): TCP or UDP with a payload
// of letters (no zero byte, so every way of measuring a payload agrees), or
// an ICMP echo request.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace netmon_test {

// Addresses are fields with the bytes in packet order (see Addr).
inline std::vector<uint8_t> Packet(uint8_t protocol, uint32_t source, uint16_t source_port,
                                   uint32_t dest, uint16_t dest_port, size_t size) {
  const size_t transport = protocol == 6 ? 20 : 8;
  std::vector<uint8_t> p(20 + transport + size, 0);
  const size_t total = p.size();
  p[0] = 0x45;
  p[2] = static_cast<uint8_t>(total >> 8), p[3] = static_cast<uint8_t>(total);
  p[8] = 64;
  p[9] = protocol;
  std::memcpy(&p[12], &source, 4);
  std::memcpy(&p[16], &dest, 4);
  uint32_t sum = 0;
  for (int i = 0; i < 20; i += 2) sum += static_cast<uint32_t>((p[i] << 8) | p[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  p[10] = static_cast<uint8_t>(~sum >> 8), p[11] = static_cast<uint8_t>(~sum);
  uint8_t* t = &p[20];
  if (protocol == 6 || protocol == 17) {
    t[0] = static_cast<uint8_t>(source_port >> 8), t[1] = static_cast<uint8_t>(source_port);
    t[2] = static_cast<uint8_t>(dest_port >> 8), t[3] = static_cast<uint8_t>(dest_port);
  }
  if (protocol == 6) {
    t[12] = 0x50;  // five words of header
    t[13] = 0x18;  // PSH ACK
    t[14] = 0x20;
  } else if (protocol == 17) {
    t[4] = static_cast<uint8_t>((8 + size) >> 8), t[5] = static_cast<uint8_t>(8 + size);
  } else {
    t[0] = 8;  // echo request
  }
  for (size_t i = 0; i < size; ++i) t[transport + i] = static_cast<uint8_t>('A' + i % 26);
  return p;
}

}  // namespace netmon_test
