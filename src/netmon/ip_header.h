// The decoded IPv4 header that the capture fills for every packet, and the
// small number and address conversions the decoders share.
//
// Header fields in network byte order are converted field by field; unsigned
// 16-bit and 32-bit values are carried in the next wider signed type (ports
// and checksums as 32-bit 0 to 65535, sequence numbers as double).
#pragma once
#include <cstdint>
#include <string>

namespace basRawSocket {

// The unsigned number with the same bits: -1 gives 65535.
int32_t UnsignedIntegerToLong(int16_t value);
// Likewise for 32 bits: -1 gives 4294967295.
double UnsignedLongToDouble(int32_t value);
inline uint8_t HighNibble(uint8_t value) { return static_cast<uint8_t>(value >> 4); }
inline uint8_t LowNibble(uint8_t value) { return static_cast<uint8_t>(value & 0x0F); }

}  // namespace basRawSocket

namespace basWinsock {

// Dotted text of an address held as its four bytes in memory order (the order
// they stand in the packet): bytes C0 A8 01 02 give "192.168.1.2".
std::wstring AddressToText(uint32_t address);
// The same into text, reusing its storage (no allocation once it has held one).
void AddressToText(uint32_t address, std::wstring& text);

}  // namespace basWinsock

// One object per capture, refilled for every packet; listeners that keep it
// see the next packet's values.
class cIPHeader {
 public:
  cIPHeader();

  uint8_t version() const { return version_; }
  void SetVersion(uint8_t v) { version_ = v; }
  // In bytes (the low four bits of byte 0 times 4).
  uint8_t HeaderLength() const { return header_length_; }
  void SetHeaderLength(uint8_t v) { header_length_ = v; }
  uint8_t TypeOfService() const { return type_of_service_; }
  // 0 to 255; other values raise the overflow error (errors::KorvantaError).
  void SetTypeOfService(int32_t v);
  // The total length field; lengths above 32767 read as negative.
  int16_t PacketLength() const { return packet_length_; }
  void SetPacketLength(int16_t v) { packet_length_ = v; }
  int32_t ID() const { return id_; }
  void SetID(int32_t v) { id_ = v; }
  // Flags and fragment offset word.
  uint16_t Offset() const { return offset_; }
  void SetOffset(uint16_t v) { offset_ = v; }
  uint8_t TimeToLive() const { return time_to_live_; }
  void SetTimeToLive(uint8_t v) { time_to_live_ = v; }
  int32_t Protocol() const { return protocol_; }
  // 0 to 255; other values raise the overflow error (errors::KorvantaError).
  void SetProtocol(int32_t v);
  int32_t Checksum() const { return checksum_; }
  void SetChecksum(int32_t v) { checksum_ = v; }

  // Addresses as their four bytes in packet order; setting one sets its text.
  uint32_t SourceAddress() const { return source_address_; }
  void SetSourceAddress(uint32_t v);
  uint32_t DestAddress() const { return dest_address_; }
  void SetDestAddress(uint32_t v);
  // Dotted texts. Setting one changes only the text.
  const std::wstring& SourceIP() const;
  void SetSourceIP(std::wstring v);
  const std::wstring& DestIP() const;
  void SetDestIP(std::wstring v);

  // Refills the fields the capture decodes from the first 20 bytes of a
  // packet (TypeOfService keeps its value). The caller has checked the size.
  void Fill(const uint8_t* header20);

 private:
  // The texts are made when first read after an address changed, so a packet
  // whose listeners never read them costs no formatting.
  struct AddressText {
    mutable std::wstring text;
    mutable bool stale = false;
    const std::wstring& Get(uint32_t address) const;
  };

  uint8_t version_ = 0;
  uint8_t header_length_ = 0;
  uint8_t type_of_service_ = 0;
  int16_t packet_length_ = 0;
  int32_t id_ = 0;
  uint16_t offset_ = 0;
  uint8_t time_to_live_ = 0;
  uint8_t protocol_ = 0;
  int32_t checksum_ = 0;
  uint32_t source_address_ = 0;
  uint32_t dest_address_ = 0;
  AddressText source_ip_;
  AddressText dest_ip_;
};
