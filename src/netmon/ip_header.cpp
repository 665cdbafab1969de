/*
 * Decodes the first 20 bytes of an IPv4 packet into one reusable object and turns addresses into
 * dotted text on demand. Fill splits the bytes into fields and hands both addresses to their
 * setters, which mark the matching text stale. The first SourceIP or DestIP call after that
 * formats the text and keeps it for later calls.
 */
#include "netmon/ip_header.h"

#include <cstring>

#include "netmon/net_order.h"

using netmon::Be16;
using netmon::ByteOrOverflow;

namespace basRawSocket {

int32_t UnsignedIntegerToLong(int16_t value) { return value < 0 ? value + 65536 : value; }

double UnsignedLongToDouble(int32_t value) {
  return value < 0 ? static_cast<double>(value) + 4294967296.0 : static_cast<double>(value);
}

}  // namespace basRawSocket

namespace basWinsock {

void AddressToText(uint32_t address, std::wstring& text) {
  uint8_t b[4];
  std::memcpy(b, &address, 4);
  // Four numbers of up to three digits and three dots need at most 15 characters; no terminator is
  // written, since assign takes the count.
  wchar_t buffer[16];
  size_t n = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) buffer[n++] = L'.';
    unsigned v = b[i];
    if (v >= 100) buffer[n++] = static_cast<wchar_t>(L'0' + v / 100);
    // The test is on v, not on the digit, so inner zeros stay: 105 gives 1, 0, 5, while 7 gives
    // one digit.
    if (v >= 10) buffer[n++] = static_cast<wchar_t>(L'0' + v / 10 % 10);
    buffer[n++] = static_cast<wchar_t>(L'0' + v % 10);
  }
  text.assign(buffer, n);
}

std::wstring AddressToText(uint32_t address) {
  std::wstring text;
  AddressToText(address, text);
  return text;
}

}  // namespace basWinsock


cIPHeader::cIPHeader() {
  // Room for the longest dotted text, so refilling never allocates.
  source_ip_.text.reserve(15);
  dest_ip_.text.reserve(15);
  source_ip_.stale = dest_ip_.stale = true;
}

void cIPHeader::SetTypeOfService(int32_t v) { type_of_service_ = ByteOrOverflow(v); }

void cIPHeader::SetProtocol(int32_t v) { protocol_ = ByteOrOverflow(v); }

void cIPHeader::SetSourceAddress(uint32_t v) {
  source_address_ = v;
  source_ip_.stale = true;
}

void cIPHeader::SetDestAddress(uint32_t v) {
  dest_address_ = v;
  dest_ip_.stale = true;
}

const std::wstring& cIPHeader::AddressText::Get(uint32_t address) const {
  if (stale) {
    basWinsock::AddressToText(address, text);
    stale = false;
  }
  return text;
}

const std::wstring& cIPHeader::SourceIP() const { return source_ip_.Get(source_address_); }

void cIPHeader::SetSourceIP(std::wstring v) {
  source_ip_.text = std::move(v);
  // Keeps the next SourceIP from formatting the address over this text; SetSourceAddress, and so
  // Fill, marks it stale again.
  source_ip_.stale = false;
}

const std::wstring& cIPHeader::DestIP() const { return dest_ip_.Get(dest_address_); }

void cIPHeader::SetDestIP(std::wstring v) {
  dest_ip_.text = std::move(v);
  dest_ip_.stale = false;
}

void cIPHeader::Fill(const uint8_t* packet) {
  // One read of the bytes into a local copy: the stores below cannot then be
  // taken to change them, so no byte is read twice.
  uint8_t h[20];
  std::memcpy(h, packet, sizeof h);
  version_ = basRawSocket::HighNibble(h[0]);
  // A first byte of 0x45 gives version 4 and 5 * 4 = 20 bytes; the largest nibble gives 60, which
  // still fits.
  header_length_ = static_cast<uint8_t>(basRawSocket::LowNibble(h[0]) * 4);
  packet_length_ = static_cast<int16_t>(Be16(h + 2));
  id_ = Be16(h + 4);
  offset_ = Be16(h + 6);
  time_to_live_ = h[8];
  protocol_ = h[9];
  checksum_ = Be16(h + 10);
  uint32_t source, dest;
  // Copied without Be32, because AddressToText reads the bytes back in memory order.
  std::memcpy(&source, h + 12, 4);
  std::memcpy(&dest, h + 16, 4);
  SetSourceAddress(source);
  SetDestAddress(dest);
}
