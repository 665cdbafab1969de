// Helper program of the network monitor tests.
//   net_helper open    listens on TCP 127.0.0.1 (a free port), connects to
//                      that listener, binds UDP 0.0.0.0 (a free port); prints
//                      "ready <pid> 0 0" and then "ports <listen> <client> <udp>",
//                      and holds the sockets until its input ends
//   net_helper table   the connection table as the network monitor reads it,
//                      one UTF-8 line per entry (tab-separated): protocol,
//                      local address, local port, remote address, remote
//                      port, state, process id, program file
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/text_codec.h"
#include "netmon/connection_table.h"

namespace {

void WaitForInputEnd() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[256];
  DWORD got = 0;
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
  }
}

int PortOf(SOCKET s) {
  sockaddr_in a{};
  int n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

sockaddr_in Address(const char* host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  inet_pton(AF_INET, host, &a.sin_addr);
  return a;
}

int Open() {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at = Address("127.0.0.1", 0);
  if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 1) != 0)
    return 1;
  const int listen_port = PortOf(listener);
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to = Address("127.0.0.1", listen_port);
  if (connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return 1;
  SOCKET accepted = accept(listener, nullptr, nullptr);
  if (accepted == INVALID_SOCKET) return 1;
  SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in any = Address("0.0.0.0", 0);
  if (bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return 1;
  std::printf("ready %lu 0 0\nports %d %d %d\n", GetCurrentProcessId(), listen_port,
              PortOf(client), PortOf(udp));
  std::fflush(stdout);
  WaitForInputEnd();
  closesocket(udp);
  closesocket(accepted);
  closesocket(client);
  closesocket(listener);
  return 0;
}

int Table() {
  cNetworkConnections table(PlatformConnectionSource(), PlatformProcessList);
  auto list = table.GetCurrentConnections();
  if (!list) {
    std::fprintf(stderr, "no connection tables on this system\n");
    return 1;
  }
  table.LoadProcessWithConnections();
  for (const cNetworkConnectionInfo& e : *list) {
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%d\t%s\n", e.ProtocolType == 0 ? "TCP" : "UDP",
                text::ToUtf8(e.LocalHost).c_str(), text::ToUtf8(e.LocalPort).c_str(),
                text::ToUtf8(e.RemoteHost).c_str(), text::ToUtf8(e.RemotePort).c_str(),
                text::ToUtf8(e.State).c_str(), e.ProcessID, text::ToUtf8(e.FileName).c_str());
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  if (argc >= 2 && std::wcscmp(argv[1], L"open") == 0) return Open();
  if (argc >= 2 && std::wcscmp(argv[1], L"table") == 0) return Table();
  std::fprintf(stderr, "usage: net_helper open|table\n");
  return 2;
}
