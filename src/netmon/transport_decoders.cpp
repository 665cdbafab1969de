#include "netmon/transport_decoders.h"

#include "foundation/text_codec.h"
#include "netmon/net_order.h"

using netmon::Be16;
using netmon::Be32;
using netmon::ByteOrOverflow;

namespace {

// The packet as far as it was received, from its transport header on (at
// least header_size bytes); empty when the packet carries no such header.
// Small enough to be inlined into each decoder.
inline ByteView FindTransportHeader(ByteView ReadBuffer, int32_t BytesRecieved,
                                    size_t header_size) {
  const ByteView packet =
      ReadBuffer.Sub(0, BytesRecieved > 0 ? static_cast<uint64_t>(BytesRecieved) : 0);
  const uint8_t* p = packet.Need(0, 8);  // byte 0 and the fragment word, read once each
  if (!p) return {};
  const size_t start = static_cast<size_t>(basRawSocket::LowNibble(p[0])) * 4;
  // Below 20 bytes the "header" would overlap the addresses; a later
  // fragment begins with the datagram's payload, not with a header.
  if (start < 20 || (Be16(p + 6) & 0x1FFF) != 0) return {};
  if (!packet.Fits(start, header_size)) return {};
  return packet.Sub(start);
}

}  // namespace

const std::wstring& cPacketData::Text() const {
  if (!text_) {
    text_.emplace(text::FromAnsi(
        std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size())));
  }
  return *text_;
}

cProtocolPluginBase::cProtocolPluginBase() { SetProtocolInterface(nullptr); }

cProtocolPluginBase::~cProtocolPluginBase() = default;

void cProtocolPluginBase::SetProtocolInterface(cCaptureCore* capture) {
  socket_error_.Disconnect();
  if (capture) {
    capture_ = capture;
    own_capture_.reset();
  } else {
    own_capture_ = std::make_unique<cCaptureCore>();
    capture_ = own_capture_.get();
  }
  socket_error_ = capture_->SocketError.Subscribe(
      [this](const std::wstring& strError) { SocketError.Raise(strError); });
}

void cTCPProtocol::PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                                 int32_t BytesRecieved) {
  const ByteView t = FindTransportHeader(ReadBuffer, BytesRecieved, 20);
  if (t.empty()) return;
  const uint8_t* h = t.data();
  // A data offset below 5 would put the payload inside the fixed header.
  const size_t payload_at = static_cast<size_t>(basRawSocket::HighNibble(h[12])) * 4;
  const ByteView payload = payload_at >= 20 ? t.Sub(payload_at) : ByteView();
  source_port_ = Be16(h);
  dest_port_ = Be16(h + 2);
  sequence_number_ = Be32(h + 4);
  ack_number_ = Be32(h + 8);
  flags_ = h[13];
  windows_ = static_cast<int16_t>(Be16(h + 14));
  checksum_ = Be16(h + 16);
  urgent_pointer_ = static_cast<int16_t>(Be16(h + 18));
  data_length_ = static_cast<int32_t>(payload.size());
  const cPacketData data(payload);
  RecievedPacket.Raise(IPHeader, *this, data);
}

std::wstring cTCPProtocol::GetTCPFlagStr() const {
  static constexpr struct {
    uint8_t bit;
    wchar_t letter;
  } kFlags[] = {{kURG, L'U'}, {kACK, L'A'}, {kPSH, L'P'}, {kRST, L'R'}, {kSYN, L'S'}, {kFIN, L'F'}};
  std::wstring s;
  for (const auto& f : kFlags) s += IsFlagSet(f.bit) ? f.letter : L'x';
  return s;
}

void cUDPProtocol::PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                                 int32_t BytesRecieved) {
  const ByteView t = FindTransportHeader(ReadBuffer, BytesRecieved, 8);
  if (t.empty()) return;
  const uint8_t* h = t.data();
  const ByteView payload = t.Sub(8);
  source_port_ = Be16(h);
  dest_port_ = Be16(h + 2);
  header_length_ = static_cast<int16_t>(Be16(h + 4));
  checksum_ = Be16(h + 6);
  data_length_ = static_cast<int32_t>(payload.size());
  const cPacketData data(payload);
  RecievedPacket.Raise(IPHeader, *this, data);
}

void cICMPProtocol::PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                                  int32_t BytesRecieved) {
  const ByteView t = FindTransportHeader(ReadBuffer, BytesRecieved, 8);
  if (t.empty()) return;
  const uint8_t* h = t.data();
  the_type_ = h[0];
  code_ = h[1];
  checksum_ = Be16(h + 2);
  id_ = static_cast<int32_t>(Be32(h + 4));
  RecievedPacket.Raise(IPHeader, *this);
}

void cICMPProtocol::SetTheType(int32_t v) { the_type_ = ByteOrOverflow(v); }

void cICMPProtocol::SetCode(int32_t v) { code_ = ByteOrOverflow(v); }
