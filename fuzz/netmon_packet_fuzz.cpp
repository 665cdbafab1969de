// A received packet through the capture's decoding and dispatch to the three
// transport plug-ins, with listeners that read every field, text and name;
// then the same bytes straight to each plug-in with a received count that
// claims fewer or more bytes than there are; last, the input's prefixes as
// one row of packets (longer than the capture reads ahead).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "netmon/capture_core.h"
#include "netmon/transport_decoders.h"

namespace {

struct Monitor {
  cCaptureCore core;
  std::shared_ptr<cTCPProtocol> tcp = std::make_shared<cTCPProtocol>();
  std::shared_ptr<cUDPProtocol> udp = std::make_shared<cUDPProtocol>();
  std::shared_ptr<cICMPProtocol> icmp = std::make_shared<cICMPProtocol>();
  Event<std::shared_ptr<cIPHeader>&, cTCPProtocol&, const cPacketData&>::Connection c1;
  Event<std::shared_ptr<cIPHeader>&, cUDPProtocol&, const cPacketData&>::Connection c2;
  Event<std::shared_ptr<cIPHeader>&, cICMPProtocol&>::Connection c3;
  size_t sink = 0;

  Monitor() {
    core.AddinProtocol(tcp, L"TCP", 6);
    core.AddinProtocol(udp, L"UDP", 17);
    core.AddinProtocol(icmp, L"ICMP", 1);
    c1 = tcp->RecievedPacket.Subscribe(
        [this](std::shared_ptr<cIPHeader>& h, cTCPProtocol& p, const cPacketData& d) {
          Read(*h, d);
          sink += p.GetTCPFlagStr().size() + static_cast<size_t>(p.SourcePort());
          if (d.Size() != static_cast<size_t>(p.DataLength())) __builtin_trap();
        });
    c2 = udp->RecievedPacket.Subscribe(
        [this](std::shared_ptr<cIPHeader>& h, cUDPProtocol& p, const cPacketData& d) {
          Read(*h, d);
          sink += static_cast<size_t>(p.DestPort());
        });
    c3 = icmp->RecievedPacket.Subscribe([this](std::shared_ptr<cIPHeader>& h, cICMPProtocol& p) {
      sink += h->SourceIP().size() + p.GetICMPTypeStr().size() + p.GetICMPCodeStr().size();
    });
  }
  void Read(const cIPHeader& h, const cPacketData& d) {
    sink += h.SourceIP().size() + h.DestIP().size() + d.Text().size();
    if (d.Size() > 0 && d.Bytes().data()[d.Size() - 1] == 0xFF) ++sink;  // touches the last byte
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Monitor m;
  m.core.DispatchPacket(ByteView(data, size));
  if (size >= 2) {
    // The count comes from the input: below, at or beyond the bytes that exist.
    const int32_t claimed = static_cast<int32_t>(data[0] | (data[1] << 8)) - 1000;
    std::shared_ptr<cIPHeader> header = m.core.IPHeader();
    m.tcp->PacketArrived(header, ByteView(data, size), claimed);
    m.udp->PacketArrived(header, ByteView(data, size), claimed);
    m.icmp->PacketArrived(header, ByteView(data, size), claimed);
  }
  ByteView row[12];
  for (size_t i = 0; i < 12; ++i) row[i] = ByteView(data, size * i / 11);
  m.core.DispatchPackets(row);
  return 0;
}
