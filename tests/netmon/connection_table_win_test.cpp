// The IP Helper source with real sockets, and program files of real
// processes. (Wine reports every row's owner as 0, so the owner of a row is
// checked on a fixed row naming the helper process.)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "connection_table_fixed.h"
#include "foundation/file_funcs.h"
#include "foundation/text_codec.h"
#include "inspection/process_helper_client.h"
#include "netmon/connection_table.h"
#include "support/test_support.h"

namespace {

// Checks the connection table against the running system. OwnSockets opens a listener, a
// connection to it and a UDP socket, and the tests look those up in the list by the ports the
// system gave them, using Find. The last test goes the other way: it starts a helper process,
// names its id in a fixed row and follows the file name until the process has ended.
std::wstring NetHelperPath() {
  const char* build = std::getenv("KORVANTA_BUILD");
  return testing_support::FromHostPath(std::string(build ? build : ".") +
                                       "/tests/netmon_helper/") +
         L"net_helper.exe";
}

// Sockets of the test's own: a listener on 127.0.0.1, a connection to it,
// and UDP on all addresses.
struct OwnSockets {
  // All start as INVALID_SOCKET so that the destructor can tell which ones were made.
  SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET, accepted = INVALID_SOCKET,
         udp = INVALID_SOCKET;
  int listen_port = 0, client_port = 0, udp_port = 0;

  // The address is zeroed first, so a socket without a bound address gives port 0.
  static int PortOf(SOCKET s) {
    sockaddr_in a{};
    int n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
  }
  OwnSockets() {
    WSADATA wsa;
    // Winsock must be started before the first socket call. WSACleanup in the destructor is its
    // counterpart.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port in the address is still 0, so the system picks a free one, which is read back below
    // and used for the connect. Fixed ports could collide with other programs.
    bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(listener, 1);
    listen_port = PortOf(listener);
    at.sin_port = htons(static_cast<u_short>(listen_port));
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Connects before accept is called, on the same thread. This does not hang, because the system
    // completes the connection into the listener's queue.
    connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at);
    accepted = accept(listener, nullptr, nullptr);
    client_port = PortOf(client);
    // A zeroed address means all local addresses and a port of the system's choosing, so the entry
    // is listed under 0.0.0.0.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    bind(udp, reinterpret_cast<sockaddr*>(&any), sizeof any);
    udp_port = PortOf(udp);
  }
  ~OwnSockets() {
    for (SOCKET s : {udp, accepted, client, listener})
      if (s != INVALID_SOCKET) closesocket(s);
    // Comes after the sockets are closed, since closesocket needs Winsock still running.
    WSACleanup();
  }
};

// Position of the first entry with these fields, or -1.
int Find(const NetworkConnectionList& list, int32_t protocol, const std::wstring& local_host,
         int local_port, const std::wstring& remote_host = L"", int remote_port = -1) {
  for (size_t i = 0; i < list.size(); ++i) {
    const cNetworkConnectionInfo& e = list[i];
    if (e.ProtocolType != protocol || e.LocalHost != local_host ||
        e.LocalPort != std::to_wstring(local_port))
      continue;
    // Only TCP entries are compared on their remote side. UDP entries have none, so the default
    // arguments are not looked at for them.
    if (protocol == 0 &&
        (e.RemoteHost != remote_host || e.RemotePort != std::to_wstring(remote_port)))
      continue;
    // Counts from 0, whereas TerminateThisConnection counts from 1; callers add one.
    return static_cast<int>(i);
  }
  return -1;
}

TEST(ConnectionTableWin, OwnSocketsAreListedTcpFirst) {
  OwnSockets s;
  // A port of 0 means that the socket setup did not work, and the searches below would then be
  // pointless.
  ASSERT_NE(s.client_port, 0);
  ASSERT_NE(s.udp_port, 0);
  cNetworkConnections table(PlatformConnectionSource(), PlatformProcessList);
  ASSERT_TRUE(table.Available());
  auto list = table.GetCurrentConnections();
  ASSERT_NE(list, nullptr);
  const int listening = Find(*list, 0, L"127.0.0.1", s.listen_port, L"0.0.0.0", 0);
  const int client = Find(*list, 0, L"127.0.0.1", s.client_port, L"127.0.0.1", s.listen_port);
  const int server = Find(*list, 0, L"127.0.0.1", s.listen_port, L"127.0.0.1", s.client_port);
  const int udp = Find(*list, 1, L"0.0.0.0", s.udp_port);
  ASSERT_GE(listening, 0);
  ASSERT_GE(client, 0);
  ASSERT_GE(server, 0);
  ASSERT_GE(udp, 0);
  EXPECT_EQ((*list)[listening].State, L"2");  // listening
  EXPECT_EQ((*list)[client].State, L"5");     // established
  EXPECT_EQ((*list)[server].State, L"5");
  EXPECT_EQ((*list)[udp].RemoteHost, L"");
  // The raw forms are the fields as the platform holds them.
  sockaddr_in own{};
  int n = sizeof own;
  getsockname(s.client, reinterpret_cast<sockaddr*>(&own), &n);
  EXPECT_EQ((*list)[client].OrigLocalHost,
            std::to_wstring(static_cast<int32_t>(own.sin_addr.s_addr)));
  EXPECT_EQ((*list)[client].OrigLocalPort, std::to_wstring(static_cast<int32_t>(own.sin_port)));
  // Every TCP entry before every UDP entry.
  bool seen_udp = false;
  for (const cNetworkConnectionInfo& e : *list) {
    if (e.ProtocolType == 1) seen_udp = true;
    EXPECT_FALSE(seen_udp && e.ProtocolType == 0);
  }
  // The close request goes out and is answered.
  EXPECT_TRUE(table.TerminateThisConnection(client + 1));
  // UDP has no connection to close, so the position of a UDP entry is refused.
  EXPECT_FALSE(table.TerminateThisConnection(udp + 1));
}

TEST(ConnectionTableWin, OlderTcpCallListsTheSameListener) {
  OwnSockets s;
  cNetworkConnections table(PlatformConnectionSource(true), PlatformProcessList);
  // Skipped rather than failed where the system lacks these calls, as their absence says nothing
  // about the code under test.
  if (!table.Available()) GTEST_SKIP() << "no older table calls on this system";
  auto list = table.GetCurrentConnections();
  ASSERT_NE(list, nullptr);
  const int listening = Find(*list, 0, L"127.0.0.1", s.listen_port, L"0.0.0.0", 0);
  ASSERT_GE(listening, 0);
  EXPECT_EQ((*list)[listening].State, L"2");
  EXPECT_GE(Find(*list, 0, L"127.0.0.1", s.client_port, L"127.0.0.1", s.listen_port), 0);
}

TEST(ConnectionTableWin, ProgramFilesOfRunningProcessesOnly) {
  inspection_test::Helper h(L"open", NetHelperPath());
  ASSERT_TRUE(h.ok());
  // The helper's first line is the word "ports" followed by its listening port. Reading it also
  // means that the helper has got as far as opening its socket.
  std::istringstream ports(h.ReadLine());
  std::string word;
  int listen_port = 0;
  ports >> word >> listen_port;
  ASSERT_EQ(word, "ports");
  auto source = std::make_shared<netmon_test::FixedSource>();
  source->tcp = {{2, netmon_test::Addr(127, 0, 0, 1),
                  netmon_test::Port(static_cast<uint16_t>(listen_port)), 0, 0,
                  static_cast<uint32_t>(h.pid)}};
  cNetworkConnections table(source, PlatformProcessList);
  auto list = table.GetCurrentConnections();
  // Works on the list fetched just before, so the two calls have to come in this order.
  table.LoadProcessWithConnections();
  ASSERT_EQ(list->size(), 1u);
  // Both sides may spell the path differently, so the expected one is brought to its long form and
  // the comparison ignores case.
  EXPECT_TRUE(text::EqualsNoCase((*list)[0].FileName, FileFuncs().GetLongPath(NetHelperPath())))
      << (*list)[0].FileName;
  ASSERT_TRUE(h.Stop());
  // The entry in the old list already has its name, so a new list is needed to show that the
  // lookup now fails. The row still carries the id of the ended process.
  list = table.GetCurrentConnections();
  table.LoadProcessWithConnections();
  EXPECT_EQ((*list)[0].FileName, L"");
}

}  // namespace
