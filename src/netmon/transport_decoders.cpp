/*
 * Decodes the TCP, UDP or ICMP header of a received IPv4 packet into the plug-in's fields and then
 * raises its event. Each PacketArrived first asks FindTransportHeader for the header and returns
 * before changing a field if there is none. Listeners get the plug-in itself and read the fields
 * from it, so these are set before the event and hold only until the next packet.
 */
#include "netmon/transport_decoders.h"

#include "foundation/text_codec.h"
#include "netmon/net_order.h"

using netmon::Be16;
using netmon::Be32;
using netmon::ByteOrOverflow;

const std::wstring& cPacketData::Text() const {
  // A separate mark is used because an empty text can be a finished result. The first call must
  // come while the packet bytes are still valid.
  if (!made_) {
    text_ = text::FromAnsi(
        std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
    made_ = true;
  }
  return text_;
}

// Passing nullptr creates the plug-in's own capture, so capture_ is set from the start.
cProtocolPluginBase::cProtocolPluginBase() { SetProtocolInterface(nullptr); }

cProtocolPluginBase::~cProtocolPluginBase() = default;

void cProtocolPluginBase::SetProtocolInterface(cCaptureCore* capture) {
  // The old subscription is dropped first, because the capture it belongs to may be destroyed just
  // below.
  socket_error_.Disconnect();
  if (capture) {
    capture_ = capture;
    own_capture_.reset();
  } else {
    own_capture_ = std::make_unique<cCaptureCore>();
    capture_ = own_capture_.get();
  }
  // The handler keeps a pointer to this plug-in, so it must not stay subscribed after the plug-in
  // is gone.
  socket_error_ = capture_->SocketError.Subscribe(
      [this](const std::wstring& strError) { SocketError.Raise(strError); });
}

const uint8_t* cProtocolPluginBase::FindTransportHeader(ByteView ReadBuffer,
                                                       int32_t BytesRecieved, size_t header_size,
                                                       ByteView& packet, size_t& start) {
  // A negative byte count becomes 0, which gives an empty view and ends in nullptr below.
  packet = ReadBuffer.Sub(0, BytesRecieved > 0 ? static_cast<uint64_t>(BytesRecieved) : 0);
  auto first = packet.U8(0);
  auto fragment = packet.U16BE(6);
  if (!first || !fragment) return nullptr;
  // The low nibble counts 4-byte words: 0x45 gives 5 * 4 = 20 bytes, 0x46 gives 24. The mask below
  // keeps the 13 bits of the fragment offset.
  start = static_cast<size_t>(basRawSocket::LowNibble(*first)) * 4;
  // Below 20 bytes the "header" would overlap the addresses; a later
  // fragment begins with the datagram's payload, not with a header.
  if (start < 20 || (*fragment & 0x1FFF) != 0) return nullptr;
  return packet.Need(start, header_size);
}

void cTCPProtocol::PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                                 int32_t BytesRecieved) {
  ByteView packet;
  size_t at = 0;
  const uint8_t* h = FindTransportHeader(ReadBuffer, BytesRecieved, 20, packet, at);
  if (!h) return;
  // A data offset below 5 would put the payload inside the fixed header.
  const size_t offset = basRawSocket::HighNibble(h[12]);
  // With the header at 20 and an offset of 5 words, the payload starts at byte 40. An offset below
  // 5 still raises the event, with an empty payload.
  ByteView payload = offset >= 5 ? packet.Sub(at + offset * 4) : ByteView();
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
  ByteView packet;
  size_t at = 0;
  const uint8_t* h = FindTransportHeader(ReadBuffer, BytesRecieved, 8, packet, at);
  if (!h) return;
  ByteView payload = packet.Sub(at + 8);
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
  ByteView packet;
  size_t at = 0;
  const uint8_t* h = FindTransportHeader(ReadBuffer, BytesRecieved, 8, packet, at);
  if (!h) return;
  checksum_ = Be16(h + 2);
  code_ = h[1];
  // Values from 0x80000000 up read as negative.
  id_ = static_cast<int32_t>(Be32(h + 4));
  the_type_ = h[0];
  RecievedPacket.Raise(IPHeader, *this);
}

// The check runs before the assignment, so a refused value leaves the old one in place.
void cICMPProtocol::SetTheType(int32_t v) { the_type_ = ByteOrOverflow(v); }

void cICMPProtocol::SetCode(int32_t v) { code_ = ByteOrOverflow(v); }
