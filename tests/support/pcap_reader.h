// Reads the IPv4 packets of a classic pcap capture, for tests and for the
// replaying packet source. Link types: raw IPv4 (101 and 228) and Ethernet
// (1; IPv4 frames, also under one or more 802.1Q tags; other frames are
// passed over). Every read goes through ByteView: a record that claims more
// bytes than the file holds ends the capture (ok stays false).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_view.h"

namespace testing_support {

struct PcapPacket {
  uint32_t seconds = 0;
  uint32_t fraction = 0;      // microseconds, or nanoseconds in a nanosecond capture
  uint32_t wire_length = 0;   // the frame's length on the wire, as recorded
  std::vector<uint8_t> bytes;  // from the IPv4 header on, as far as captured
};

struct PcapCapture {
  bool ok = false;  // the whole file was read
  uint32_t link_type = 0;
  std::vector<PcapPacket> packets;
};

PcapCapture ReadPcap(ByteView file);
// ReadPcap of a file's bytes (empty, not ok, when it cannot be read).
PcapCapture ReadPcapFile(const std::wstring& path);

}  // namespace testing_support
