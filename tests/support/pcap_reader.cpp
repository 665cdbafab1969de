/*
 * Turns the bytes of a capture into a list of IPv4 packets. ReadPcap takes the byte order from the
 * magic number, checks the link type, then walks the records, cutting the Ethernet header off
 * where there is one. Each early return leaves ok false but keeps the packets read so far, so
 * callers must look at ok before they take the list as complete.
 */
#include "support/pcap_reader.h"

#include <optional>

#include "foundation/os.h"

namespace testing_support {
namespace {

constexpr uint32_t kLinkEthernet = 1;
constexpr uint32_t kLinkRaw = 101;
constexpr uint32_t kLinkIPv4 = 228;
constexpr uint16_t kEtherIPv4 = 0x0800;
constexpr uint16_t kEtherVlan = 0x8100;
constexpr uint16_t kEtherQinQ = 0x88A8;

// The file's byte order, told by its magic number.
struct Order {
  bool big = false;
  std::optional<uint32_t> U32(ByteView v, uint64_t at) const {
    return big ? v.U32BE(at) : v.U32(at);
  }
};

// Where the IPv4 packet starts in an Ethernet frame, or nothing.
std::optional<size_t> EthernetPayload(ByteView frame) {
  // The type field follows two 6-byte addresses. Each VLAN tag moves it on by 4, so the packet
  // starts at 14 untagged and at 18 with one tag. A frame that ends among its tags gives nothing.
  size_t at = 12;
  for (;;) {
    auto type = frame.U16BE(at);
    if (!type) return std::nullopt;
    if (*type == kEtherVlan || *type == kEtherQinQ) {
      at += 4;
      continue;
    }
    if (*type != kEtherIPv4) return std::nullopt;
    return at + 2;
  }
}

}  // namespace

PcapCapture ReadPcap(ByteView file) {
  PcapCapture capture;
  auto magic = file.U32(0);
  if (!magic) return capture;
  Order order;
  // The magic was read as little-endian, so a swapped value means a big-endian file. The second
  // value of each pair marks nanosecond fractions, which are passed on unconverted.
  switch (*magic) {
    case 0xA1B2C3D4: case 0xA1B23C4D: break;
    case 0xD4C3B2A1: case 0x4D3CB2A1: order.big = true; break;
    default: return capture;
  }
  auto link = order.U32(file, 20);
  if (!link) return capture;
  capture.link_type = *link & 0x0FFFFFFF;  // the top bits may carry the FCS length
  if (capture.link_type != kLinkEthernet && capture.link_type != kLinkRaw &&
      capture.link_type != kLinkIPv4)
    return capture;
  uint64_t at = 24;
  while (at < file.size()) {
    auto seconds = order.U32(file, at);
    auto fraction = order.U32(file, at + 4);
    auto captured = order.U32(file, at + 8);
    auto wire = order.U32(file, at + 12);
    if (!seconds || !fraction || !captured || !wire) return capture;
    const uint8_t* data = file.Need(at + 16, *captured);
    if (!data) return capture;
    ByteView frame(data, *captured);
    // Moved on before the frame is looked at, so that the continue below skips a frame instead of
    // reading it again.
    at += 16 + static_cast<uint64_t>(*captured);
    size_t start = 0;
    if (capture.link_type == kLinkEthernet) {
      auto payload = EthernetPayload(frame);
      if (!payload) continue;
      start = *payload;
    }
    ByteView packet = frame.Sub(start);
    PcapPacket p;
    p.seconds = *seconds;
    p.fraction = *fraction;
    p.wire_length = *wire;
    p.bytes.assign(packet.data(), packet.data() + packet.size());
    capture.packets.push_back(std::move(p));
  }
  // Reached only when the last record ends exactly at the file's end; a capture with a header and
  // no records is ok too.
  capture.ok = true;
  return capture;
}

PcapCapture ReadPcapFile(const std::wstring& path) {
  auto bytes = os::ReadFile(path);
  if (!bytes) return {};
  return ReadPcap(ByteView(*bytes));
}

}  // namespace testing_support
