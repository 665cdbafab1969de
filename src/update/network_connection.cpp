/*
 * Names the first matching flag: 0x22 gives "LAN", as 0x02 precedes 0x20.
 */
#include "update/network_connection.h"

std::wstring cNetworkConnection::ConnTypeDevice(uint32_t flags) {
  if (flags & 0x02) return L"LAN";
  if (flags & 0x01) return L"Modem";
  if (flags & 0x04) return L"代理服务器";
  if (flags & 0x20) return L"离线";
  return {};
}
