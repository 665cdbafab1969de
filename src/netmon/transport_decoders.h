// The three transport plug-ins: TCP (protocol 6), UDP (17) and ICMP (1). Each
// keeps the fields of the last packet it decoded and raises RecievedPacket
// (spelled so) to its listeners; each passes its capture's SocketError on.
//
// The transport header is read where the IPv4 header length puts it. A packet
// that carries no transport header of its own (a header length below 20 bytes
// or past the packet, a later fragment) or whose transport header does not
// fit in the bytes received leaves the fields alone and raises nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/byte_view.h"
#include "foundation/event.h"
#include "netmon/capture_core.h"
#include "netmon/ip_header.h"
#include "netmon/protocols.h"

// The payload of one packet, handed to listeners: its bytes (valid during the
// event only) and its text through code page 936, made on the first read, so
// packets whose listeners never read the text cost no conversion.
class cPacketData {
 public:
  explicit cPacketData(ByteView bytes) : bytes_(bytes) {}
  ByteView Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  const std::wstring& Text() const;

 private:
  ByteView bytes_;
  mutable std::wstring text_;
  mutable bool made_ = false;
};

// What the three plug-ins share: the capture they are attached to, which they
// listen to for SocketError, and the payload length of the last packet.
class cProtocolPluginBase : public IProtocolPlugin {
 public:
  cProtocolPluginBase();
  ~cProtocolPluginBase() override;
  cProtocolPluginBase(const cProtocolPluginBase&) = delete;
  cProtocolPluginBase& operator=(const cProtocolPluginBase&) = delete;

  cCaptureCore* ProtocolInterface() const override { return capture_; }
  void SetProtocolInterface(cCaptureCore* capture) override;

  // The transport header's checksum, 0 to 65535.
  int32_t Checksum() const { return checksum_; }
  void SetChecksum(int32_t v) { checksum_ = v; }
  // Bytes of payload of the last packet raised (0 for ICMP).
  int32_t DataLength() const { return data_length_; }

  Event<const std::wstring&> SocketError;

 protected:
  // The packet as far as it was received, and where a transport header of
  // header_size bytes starts in it; nullptr when the packet carries none.
  static const uint8_t* FindTransportHeader(ByteView ReadBuffer, int32_t BytesRecieved,
                                            size_t header_size, ByteView& packet, size_t& start);
  int32_t checksum_ = 0;
  int32_t data_length_ = 0;

 private:
  // A new plug-in's own capture object, never opened; attaching replaces it.
  std::unique_ptr<cCaptureCore> own_capture_;
  cCaptureCore* capture_ = nullptr;
  Event<const std::wstring&>::Connection socket_error_;
};

// The two port fields of TCP and UDP, 0 to 65535.
class cPortProtocolBase : public cProtocolPluginBase {
 public:
  int32_t SourcePort() const { return source_port_; }
  void SetSourcePort(int32_t v) { source_port_ = v; }
  int32_t DestPort() const { return dest_port_; }
  void SetDestPort(int32_t v) { dest_port_ = v; }

 protected:
  int32_t source_port_ = 0;
  int32_t dest_port_ = 0;
};

class cTCPProtocol : public cPortProtocolBase {
 public:
  // Flag bits of flags().
  static constexpr uint8_t kURG = 0x20, kACK = 0x10, kPSH = 0x08, kRST = 0x04, kSYN = 0x02,
                           kFIN = 0x01;

  void PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                     int32_t BytesRecieved) override;

  double SequenceNumber() const { return sequence_number_; }
  void SetSequenceNumber(double v) { sequence_number_ = v; }
  double AckNumber() const { return ack_number_; }
  void SetAckNumber(double v) { ack_number_ = v; }
  // Not filled by the decoding.
  uint8_t DataOffset() const { return data_offset_; }
  void SetDataOffset(uint8_t v) { data_offset_ = v; }
  uint8_t flags() const { return flags_; }
  void SetFlags(uint8_t v) { flags_ = v; }
  // Windows above 32767 read as negative.
  int16_t Windows() const { return windows_; }
  void SetWindows(int16_t v) { windows_ = v; }
  int16_t UrgentPointer() const { return urgent_pointer_; }
  void SetUrgentPointer(int16_t v) { urgent_pointer_ = v; }

  // True when flags() and aFlag share a set bit.
  bool IsFlagSet(uint8_t aFlag) const { return (flags_ & aFlag) != 0; }
  // URG ACK PSH RST SYN FIN, each its letter when set, else "x": "xAxxSx".
  std::wstring GetTCPFlagStr() const;

  Event<std::shared_ptr<cIPHeader>&, cTCPProtocol&, const cPacketData&> RecievedPacket;

 private:
  double sequence_number_ = 0;
  double ack_number_ = 0;
  uint8_t data_offset_ = 0;
  uint8_t flags_ = 0;
  int16_t windows_ = 0;
  int16_t urgent_pointer_ = 0;
};

class cUDPProtocol : public cPortProtocolBase {
 public:
  void PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                     int32_t BytesRecieved) override;

  // The UDP length field (header and data).
  int16_t HeaderLength() const { return header_length_; }
  void SetHeaderLength(int16_t v) { header_length_ = v; }

  Event<std::shared_ptr<cIPHeader>&, cUDPProtocol&, const cPacketData&> RecievedPacket;

 private:
  int16_t header_length_ = 0;
};

class cICMPProtocol : public cProtocolPluginBase {
 public:
  void PacketArrived(std::shared_ptr<cIPHeader>& IPHeader, ByteView ReadBuffer,
                     int32_t BytesRecieved) override;

  uint8_t TheType() const { return the_type_; }
  // 0 to 255; other values raise the overflow error (errors::KorvantaError).
  void SetTheType(int32_t v);
  uint8_t code() const { return code_; }
  void SetCode(int32_t v);  // likewise
  // The four bytes after the checksum as one number (an echo's identifier
  // and sequence number).
  int32_t ID() const { return id_; }
  void SetID(int32_t v) { id_ = v; }

  // The name of TheType(), and of code() for that type.
  std::wstring GetICMPTypeStr() const;
  std::wstring GetICMPCodeStr() const;

  Event<std::shared_ptr<cIPHeader>&, cICMPProtocol&> RecievedPacket;

 private:
  uint8_t the_type_ = 0;
  uint8_t code_ = 0;
  int32_t id_ = 0;
};
