// cNetworkConnection: whether the computer has an Internet connection, and of
// which kind. Holds no state: each property asks the connected state afresh.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class cNetworkConnection {
 public:
  // InternetCheckConnection with a forced connection to the URL's host.
  bool CheckConnection(std::wstring_view url) const;
  bool IsConnected() const;
  uint32_t ConnType() const;  // the raw flags
  // "LAN" for flag 2, else "Modem" for 1, "代理服务器" for 4, "离线" for 0x20,
  // else empty text.
  static std::wstring ConnTypeDevice(uint32_t flags);
  std::wstring ConnName() const;
};
