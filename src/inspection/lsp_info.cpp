/*
 * Decodes the bytes of Winsock catalog entries into typed fields and converts the small values
 * around them. ReadPackedCatalogItem splits a registry value into path and record, and
 * WinsockProtocolInfo::Read decodes the record. cLSPInfo then builds its version and chain views
 * from that record on each call, so changing a view does not change the record. EntryName and
 * EntryNumber translate between numbers and key names, which the catalog check and renumbering
 * rely on.
 */
#include "inspection/lsp_info.h"

#include <cstring>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "inspection/lsp_control.h"

bool WinsockProtocolInfo::Read(ByteView bytes) {
  *this = WinsockProtocolInfo();
  if (!bytes.Fits(0, kBytes)) return false;
  SpanReader r(bytes);
  // The reads must follow the record's layout exactly, because each one moves the reader on.
  // Together they take 20 + 16 + 4 + 4 + 28 + 36 + 8 = 116 bytes, which is kNameOffset, where the
  // name begins.
  dwServiceFlags1 = r.U32();
  dwServiceFlags2 = r.U32();
  dwServiceFlags3 = r.U32();
  dwServiceFlags4 = r.U32();
  dwProviderFlags = r.U32();
  std::memcpy(ProviderId.data(), r.Bytes(16), 16);
  dwCatalogEntryId = r.U32();
  ChainLen = static_cast<int32_t>(r.U32());
  for (auto& e : ChainEntries) e = r.U32();
  for (int32_t* f : {&iVersion, &iAddressFamily, &iMaxSockAddr, &iMinSockAddr, &iSocketType,
                     &iProtocol, &iProtocolMaxOffset, &iNetworkByteOrder, &iSecurityScheme})
    *f = static_cast<int32_t>(r.U32());
  dwMessageSize = r.U32();
  dwProviderReserved = r.U32();
  // The name ends at its first NUL or at the end of its 256 units.
  for (size_t i = 0; i < 256; ++i) {
    uint16_t unit = bytes.U16(kNameOffset + 2 * i).value_or(0);
    if (unit == 0) break;
    szProtocol.push_back(static_cast<wchar_t>(unit));
  }
  return true;
}

namespace basLSP {

uint8_t LoByte(uint16_t value) { return static_cast<uint8_t>(value & 0xFF); }
uint8_t HiByte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
// The high byte comes first, the reverse of the platform's MAKEWORD: MakeWord(2, 1) is 0x0201,
// version 2.1.
uint16_t MakeWord(uint8_t high, uint8_t low) { return static_cast<uint16_t>((high << 8) | low); }

std::wstring WideBufferToText(ByteView bytes) {
  std::wstring out;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes.data()[i] != 0) out.push_back(static_cast<wchar_t>(bytes.data()[i]));
  return out;
}

PackedCatalogItem ReadPackedCatalogItem(ByteView value) {
  PackedCatalogItem item;
  ByteView path = value.Sub(0, PackedCatalogItem::kPathBytes);
  const void* end = path.empty() ? nullptr : std::memchr(path.data(), 0, path.size());
  if (end) {
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(end) - path.data());
    item.ProviderPath = text::FromAnsi(path.Str(0, n));
  }
  // The record starts at byte 260 however short the path is, so a full value needs 260 + 628 = 888
  // bytes. A path without an end does not stop the record from being read.
  item.HasInfo = item.Info.Read(value.Sub(PackedCatalogItem::kPathBytes));
  return item;
}

}  // namespace basLSP

std::wstring cWinsockVersion::StringVersion() const {
  return std::to_wstring(Major()) + L"." + std::to_wstring(Minor());
}

void cWinsockVersion::SetStringVersion(std::wstring_view text) {
  auto part = [](std::wstring_view s) -> int {
    // Three digits at most keep v below 1000, so it cannot overflow before the range check.
    if (s.empty() || s.size() > 3) return -1;
    int v = 0;
    for (wchar_t c : s) {
      if (c < L'0' || c > L'9') return -1;
      v = v * 10 + (c - L'0');
    }
    return v;
  };
  size_t dot = text.find(L'.');
  int major = -1, minor = -1;
  if (dot != std::wstring_view::npos && text.find(L'.', dot + 1) == std::wstring_view::npos) {
    major = part(text.substr(0, dot));
    minor = part(text.substr(dot + 1));
  }
  if (major < 1 || major > 255 || minor < 1 || minor > 255)
    errors::Raise(errors::kInvalidCall, L"The version, " + std::wstring(text) + L" is invalid");
  version_ = basLSP::MakeWord(static_cast<uint8_t>(major), static_cast<uint8_t>(minor));
}

void cProtocolChain::SetProtocolChainInfo(int32_t length, const std::array<uint32_t, 7>& entries) {
  // The type follows the claimed length and the count the clamped one: a length of 9 gives type 2
  // with 7 entries, a negative one type 0 with none.
  type_ = length <= 0 ? 0 : (length == 1 ? 1 : 2);
  // A length beyond the seven slots claims more than there is.
  count_ = length < 0 ? 0 : (length > 7 ? 7 : length);
  entries_ = {};
  for (int32_t i = 0; i < count_; ++i)
    entries_[static_cast<size_t>(i)] = entries[static_cast<size_t>(i)];
}

uint32_t cProtocolChain::ChainEntry(int32_t index) const {
  if (index < 0 || index >= count_) return 0;
  return entries_[static_cast<size_t>(index)];
}

cWinsockVersion cLSPInfo::version() const {
  cWinsockVersion v;
  // Only the low 16 bits of iVersion are kept; 0x0202 reads as "2.2".
  v.SetIntegerVersion(static_cast<uint16_t>(Record.iVersion));
  return v;
}

cProtocolChain cLSPInfo::ProtocolChain() const {
  cProtocolChain chain;
  chain.SetProtocolChainInfo(Record.ChainLen, Record.ChainEntries);
  return chain;
}

bool IsSystemLSP(const cLSPInfo& info) {
  std::wstring path = text::Lower(info.ProviderPath);
  return path == L"%systemroot%\\system32\\mswsock.dll" ||
         path == L"%systemroot%\\system32\\winrnr.dll" ||
         (path.size() >= 10 && path.compare(path.size() - 10, 10, L"fwcwsp.dll") == 0);
}

namespace basLSP {

std::wstring EntryName(int32_t number) {
  // A negative number is treated as 0 and gives twelve zeros.
  std::wstring digits = std::to_wstring(number < 0 ? 0 : number);
  return std::wstring(digits.size() < 12 ? 12 - digits.size() : 0, L'0') + digits;
}

int64_t EntryNumber(std::wstring_view name) {
  // Eighteen digits stay below 10^18 and so fit in int64_t; a longer name could overflow the sum.
  if (name.empty() || name.size() > 18) return -1;
  int64_t n = 0;
  for (wchar_t c : name) {
    if (c < L'0' || c > L'9') return -1;
    n = n * 10 + (c - L'0');
  }
  return n;
}

}  // namespace basLSP
