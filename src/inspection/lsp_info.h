// The Winsock 2 catalog's records: cLSPInfo (one namespace or protocol
// entry with views of its protocol information), cLSPItem (a check-list
// entry), cWinsockVersion, cProtocolChain, the byte helpers of basLSP and the
// reader of a protocol entry's "PackedCatalogItem" value.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/byte_view.h"

// The platform's WSAPROTOCOL_INFOW record (628 bytes, no pointers, the same
// in 32- and 64-bit builds), as the catalog stores it.
struct WinsockProtocolInfo {
  static constexpr size_t kBytes = 628;
  static constexpr size_t kNameOffset = 116;  // szProtocol, 256 UTF-16 units
  uint32_t dwServiceFlags1 = 0;
  uint32_t dwServiceFlags2 = 0;
  uint32_t dwServiceFlags3 = 0;
  uint32_t dwServiceFlags4 = 0;
  uint32_t dwProviderFlags = 0;
  std::array<uint8_t, 16> ProviderId{};
  uint32_t dwCatalogEntryId = 0;
  int32_t ChainLen = 0;
  std::array<uint32_t, 7> ChainEntries{};
  int32_t iVersion = 0;
  int32_t iAddressFamily = 0;
  int32_t iMaxSockAddr = 0;
  int32_t iMinSockAddr = 0;
  int32_t iSocketType = 0;
  int32_t iProtocol = 0;
  int32_t iProtocolMaxOffset = 0;
  int32_t iNetworkByteOrder = 0;
  int32_t iSecurityScheme = 0;
  uint32_t dwMessageSize = 0;
  uint32_t dwProviderReserved = 0;
  std::wstring szProtocol;

  // Reads the record at the start of the bytes; false (record left empty)
  // when fewer than kBytes are there.
  bool Read(ByteView bytes);
};

namespace basLSP {

uint8_t LoByte(uint16_t value);
uint8_t HiByte(uint16_t value);
uint16_t MakeWord(uint8_t high, uint8_t low);
// The bytes read as single-byte characters with every NUL removed.
std::wstring WideBufferToText(ByteView bytes);

// A protocol entry's "PackedCatalogItem": the provider library's path as a
// 260-byte ANSI text, then the protocol record.
struct PackedCatalogItem {
  static constexpr size_t kPathBytes = 260;
  std::wstring ProviderPath;  // empty when the text has no end inside its 260 bytes
  WinsockProtocolInfo Info;   // empty when the value is too short for it
  bool HasInfo = false;
};
PackedCatalogItem ReadPackedCatalogItem(ByteView value);

}  // namespace basLSP

class cWinsockVersion {
 public:
  uint16_t IntegerVersion() const { return version_; }
  void SetIntegerVersion(uint16_t v) { version_ = v; }
  uint8_t Major() const { return basLSP::HiByte(version_); }
  void SetMajor(uint8_t v) { version_ = basLSP::MakeWord(v, Minor()); }
  uint8_t Minor() const { return basLSP::LoByte(version_); }
  void SetMinor(uint8_t v) { version_ = basLSP::MakeWord(Major(), v); }
  // "Major.Minor" in decimal.
  std::wstring StringVersion() const;
  // Accepts two decimal parts from 1 to 255 joined by one "."; any other text
  // raises errors::KorvantaError "The version, <text> is invalid".
  void SetStringVersion(std::wstring_view text);

 private:
  uint16_t version_ = 0;
};

class cProtocolChain {
 public:
  // Copies a protocol chain: its length, then up to seven entry ids.
  void SetProtocolChainInfo(int32_t length, const std::array<uint32_t, 7>& entries);
  // 0 layered (length 0), 1 base (length 1), 2 a chain.
  int32_t ChainType() const { return type_; }
  int32_t ChainEntryCount() const { return count_; }
  // The entry at a 0-based index; 0 outside.
  uint32_t ChainEntry(int32_t index) const;

 private:
  int32_t type_ = 0;
  int32_t count_ = 0;
  std::array<uint32_t, 7> entries_{};
};

class cLSPInfo {
 public:
  std::wstring ProviderPath;
  std::wstring ProtocolName;
  std::wstring ProviderId;     // braced GUID; protocol entries read through the platform
  WinsockProtocolInfo Record;  // filled from the entry when it has one

  uint32_t MessageSize() const { return Record.dwMessageSize; }
  int32_t SecurityScheme() const { return Record.iSecurityScheme; }
  int32_t NetworkByteOrder() const { return Record.iNetworkByteOrder; }
  int32_t ProtocolMaxOffset() const { return Record.iProtocolMaxOffset; }
  int32_t Protocol() const { return Record.iProtocol; }
  int32_t SocketType() const { return Record.iSocketType; }
  int32_t MinSockAddr() const { return Record.iMinSockAddr; }
  int32_t MaxSockAddr() const { return Record.iMaxSockAddr; }
  int32_t AddressFamily() const { return Record.iAddressFamily; }
  uint32_t CatalogEntryId() const { return Record.dwCatalogEntryId; }
  cWinsockVersion version() const;
  cProtocolChain ProtocolChain() const;

  bool Connectionless() const { return Service(0); }
  bool GuaranteedDelivery() const { return Service(1); }
  bool GuaranteedOrder() const { return Service(2); }
  bool MessageOriented() const { return Service(3); }
  bool PseudoStream() const { return Service(4); }
  bool GracefulClose() const { return Service(5); }
  bool ExpeditedData() const { return Service(6); }
  bool ConnectData() const { return Service(7); }
  bool DisconnectData() const { return Service(8); }
  bool SupportBroadcast() const { return Service(9); }
  bool SupportMultipoint() const { return Service(10); }
  bool MultipointControlPlane() const { return Service(11); }
  bool MultipointDataPlane() const { return Service(12); }
  bool QoSSupport() const { return Service(13); }
  bool UnidirectionalSend() const { return Service(15); }
  bool UnidirectionalRecv() const { return Service(16); }
  bool UsesInstallableFileSystemHandles() const { return Service(17); }
  bool PartialMessage() const { return Service(18); }
  bool MultipleProtoEntries() const { return (Record.dwProviderFlags & 1) != 0; }
  bool RecommendedProtoEntry() const { return (Record.dwProviderFlags & 2) != 0; }
  bool MatchesProtocolZero() const { return (Record.dwProviderFlags & 8) != 0; }

 private:
  bool Service(int bit) const { return (Record.dwServiceFlags1 >> bit) & 1u; }
};

class cLSPItem {
 public:
  std::wstring Path;
  std::wstring Description;
};

// True for the providers of the system itself.
bool IsSystemLSP(const cLSPInfo& info);
