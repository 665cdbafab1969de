// The connection table over fixed platform rows: text forms, skip rules,
// order, process files and the closing of a connection.
#include <gtest/gtest.h>

#include <memory>

#include "connection_table_fixed.h"
#include "netmon/connection_table.h"

namespace {

using netmon_test::Addr;
using netmon_test::FixedSource;
using netmon_test::Port;

// Feeds hand-written platform rows through a FixedSource into cNetworkConnections and checks the
// entries that come out. GetCurrentConnections reads the TCP and then the UDP table, leaves out
// empty rows and turns each field into text, in a readable and a raw form.
// LoadProcessWithConnections then fills file names into the list built last, and
// TerminateThisConnection turns an entry's raw texts back into a platform row, so both need a list
// first. The raw form must therefore survive the round trip unchanged.
TEST(ConnectionText, FieldsReadAsThePlatformGivesThem) {
  struct Case {
    uint32_t field;
    const wchar_t* dotted;
    const wchar_t* raw;
  } cases[] = {
      {Addr(192, 168, 1, 10), L"192.168.1.10", L"167880896"},
      {Addr(10, 0, 0, 200), L"10.0.0.200", L"-939524086"},
      {Addr(0, 0, 0, 0), L"0.0.0.0", L"0"},
      {Addr(255, 255, 255, 255), L"255.255.255.255", L"-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(basConnectionText::AddressText(c.field), c.dotted);
    EXPECT_EQ(basConnectionText::RawText(c.field), c.raw);
    uint32_t back = 0;
    EXPECT_TRUE(basConnectionText::ParseRaw(c.raw, back));
    EXPECT_EQ(back, c.field);
  }
  // The two low bytes are swapped: 20480 is 0x5000 and gives 0x0050, which is 80; 47873 is 0xBB01
  // and gives 0x01BB, which is 443.
  EXPECT_EQ(basConnectionText::HostOrderPort(20480), 80);
  EXPECT_EQ(basConnectionText::HostOrderPort(47873), 443);
  EXPECT_EQ(Port(443), 47873u);
  uint32_t v;
  // Besides malformed texts, the list holds 2 to the 32nd and the number just below the smallest
  // signed 32-bit value, both too large for the field.
  for (const wchar_t* bad : {L"", L"-", L"12a", L"4294967296", L"-2147483649", L"1.5"})
    EXPECT_FALSE(basConnectionText::ParseRaw(bad, v)) << bad;
}

// The process list is read through this when it is asked for, so a test can fill processes after
// construction. For the same reason a Table must stay where it was built, and connections comes
// last because its initializer uses source.
struct Table {
  std::shared_ptr<FixedSource> source = std::make_shared<FixedSource>();
  ProcessList processes;
  cNetworkConnections connections{source, [this] { return processes; }};
};

TEST(ConnectionTable, EntriesTcpFirstWithTextFormsAndSkips) {
  Table t;
  // A TCP row is state, local address, local port, remote address, remote port and process id. A
  // UDP row is address, port and process id.
  t.source->tcp = {
      {5, Addr(192, 168, 1, 10), Port(1050), Addr(10, 0, 0, 200), Port(80), 1234},
      {0, Addr(1, 2, 3, 4), 0, 0, 0, 7},  // local port, remote address and port 0: skipped
      {2, Addr(0, 0, 0, 0), Port(443), 0, 0, 4},  // listening
  };
  t.source->udp = {
      {0, 0, 55},                            // skipped
      {Addr(0, 0, 0, 0), Port(53), 1234},
      {Addr(127, 0, 0, 1), 0, 9},            // address alone keeps it
  };
  auto list = t.connections.GetCurrentConnections();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, t.connections.Connections());
  // Six rows less the two skipped ones. The order within each table is kept, so entries 0 and 1
  // are TCP, 2 and 3 UDP.
  ASSERT_EQ(list->size(), 4u);
  const cNetworkConnectionInfo& c = (*list)[0];
  EXPECT_EQ(c.ProtocolType, 0);
  EXPECT_EQ(c.State, L"5");
  EXPECT_EQ(c.LocalHost, L"192.168.1.10");
  EXPECT_EQ(c.OrigLocalHost, L"167880896");
  EXPECT_EQ(c.LocalPort, L"1050");
  EXPECT_EQ(c.RemoteHost, L"10.0.0.200");
  EXPECT_EQ(c.OrigRemoteHost, L"-939524086");
  EXPECT_EQ(c.RemotePort, L"80");
  EXPECT_EQ(c.OrigRemotePort, L"20480");
  EXPECT_EQ(c.ProcessID, 1234);
  // The file name stays empty until LoadProcessWithConnections is called.
  EXPECT_EQ(c.FileName, L"");
  const cNetworkConnectionInfo& l = (*list)[1];
  EXPECT_EQ(l.LocalHost, L"0.0.0.0");
  EXPECT_EQ(l.LocalPort, L"443");
  EXPECT_EQ(l.OrigLocalPort, L"47873");
  EXPECT_EQ(l.RemoteHost, L"0.0.0.0");
  EXPECT_EQ(l.RemotePort, L"0");
  const cNetworkConnectionInfo& u = (*list)[2];
  EXPECT_EQ(u.ProtocolType, 1);
  EXPECT_EQ(u.LocalHost, L"0.0.0.0");
  EXPECT_EQ(u.LocalPort, L"53");
  EXPECT_EQ(u.ProcessID, 1234);
  // A UDP row has no remote side or state, so these texts are empty, unlike the zeros of a
  // listening TCP row.
  EXPECT_EQ(u.RemoteHost, L"");
  EXPECT_EQ(u.RemotePort, L"");
  EXPECT_EQ(u.OrigRemoteHost, L"");
  EXPECT_EQ(u.State, L"");
  EXPECT_EQ((*list)[3].LocalHost, L"127.0.0.1");
  EXPECT_EQ((*list)[3].LocalPort, L"0");

  // A second call gives a new list of the same content; the old one stays
  // with its holder.
  auto again = t.connections.GetCurrentConnections();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, list);
  ASSERT_EQ(again->size(), list->size());
  for (size_t i = 0; i < list->size(); ++i) EXPECT_EQ((*again)[i].OrigLocalHost, (*list)[i].OrigLocalHost);
}

TEST(ConnectionTable, FailedOrMissingTables) {
  Table t;
  t.source->tcp = {{5, Addr(1, 1, 1, 1), Port(1), Addr(2, 2, 2, 2), Port(2), 3}};
  t.source->udp = {{Addr(1, 1, 1, 1), Port(9), 3}};
  // FixedSource still fills in the rows when it answers false, so the list must go by the answer
  // and drop them.
  t.source->tcp_ok = false;
  auto list = t.connections.GetCurrentConnections();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ProtocolType, 1);
  t.source->tcp_ok = true;
  t.source->udp_ok = false;
  list = t.connections.GetCurrentConnections();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].ProtocolType, 0);
  // No tables on this system at all: no list, and the kept list is empty.
  t.source->available = false;
  EXPECT_EQ(t.connections.GetCurrentConnections(), nullptr);
  // The null answer goes to the caller only; Connections() still gives a list, so its holder can
  // walk it without a null check.
  ASSERT_NE(t.connections.Connections(), nullptr);
  EXPECT_TRUE(t.connections.Connections()->empty());
}

TEST(ConnectionTable, WalkYieldsAndIsNeverNested) {
  Table t;
  t.source->tcp = {{5, Addr(1, 1, 1, 1), Port(1), Addr(2, 2, 2, 2), Port(2), 3}};
  t.source->udp = {{Addr(1, 1, 1, 1), Port(9), 3}};
  int yields = 0;
  // Starts as a real list, so that finding it null below proves the nested call ran and was
  // refused.
  std::shared_ptr<NetworkConnectionList> nested = std::make_shared<NetworkConnectionList>();
  t.connections.SetYield([&] {
    ++yields;
    EXPECT_TRUE(t.connections.Busy());
    // Asks for a list while one is being built. The answer is null, and the outer walk goes on
    // undisturbed to its two entries.
    nested = t.connections.GetCurrentConnections();
  });
  auto list = t.connections.GetCurrentConnections();
  EXPECT_GE(yields, 2);  // after each table fetch
  EXPECT_EQ(nested, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), 2u);
  EXPECT_FALSE(t.connections.Busy());
}

TEST(ConnectionTable, ProcessFilesByIdAndEndedProcessesStayEmpty) {
  Table t;
  t.source->tcp = {{5, Addr(1, 1, 1, 1), Port(1), Addr(2, 2, 2, 2), Port(2), 100},
                   {5, Addr(1, 1, 1, 1), Port(3), Addr(2, 2, 2, 2), Port(4), 0}};
  t.source->udp = {{Addr(1, 1, 1, 1), Port(9), 200}, {Addr(1, 1, 1, 1), Port(10), 100}};
  cProcessInfo a;
  a.lngProcessId = 100;
  a.strFileName = L"C:\\Apps\\a.exe";
  cProcessInfo idle;
  // Id 0 has an entry with a name on purpose: a lookup of 0 would put "Idle" into the second row.
  idle.lngProcessId = 0;
  idle.strFileName = L"Idle";
  t.processes.Add(idle, L"0");
  t.processes.Add(a, L"100");
  auto list = t.connections.GetCurrentConnections();
  // Fills the entries in place, so the list fetched before this call shows the names.
  t.connections.LoadProcessWithConnections();
  EXPECT_EQ((*list)[0].FileName, L"C:\\Apps\\a.exe");
  EXPECT_EQ((*list)[1].FileName, L"");  // id 0 is never looked up
  EXPECT_EQ((*list)[2].FileName, L"");  // 200 has ended
  EXPECT_EQ((*list)[3].FileName, L"C:\\Apps\\a.exe");
}

TEST(ConnectionTable, ProcessListFailureIsLoggedNotRaised) {
  auto source = std::make_shared<FixedSource>();
  source->udp = {{Addr(1, 1, 1, 1), Port(9), 100}};
  // The return type is written out because the body only throws and gives the compiler nothing to
  // deduce it from.
  cNetworkConnections c(source, []() -> ProcessList { throw std::runtime_error("no list"); });
  auto list = c.GetCurrentConnections();
  EXPECT_NO_THROW(c.LoadProcessWithConnections());
  EXPECT_EQ((*list)[0].FileName, L"");
}

TEST(ConnectionTable, TerminateHandsTheRawRowBackWithState12) {
  Table t;
  t.source->tcp = {{5, Addr(10, 0, 0, 200), Port(1050), Addr(192, 168, 1, 10), Port(80), 3}};
  t.source->udp = {{Addr(1, 1, 1, 1), Port(9), 3}};
  // Before any list, and for positions that name no TCP entry: no platform call.
  EXPECT_FALSE(t.connections.TerminateThisConnection(1));
  t.connections.GetCurrentConnections();
  // Positions count from 1: position 1 is the TCP entry, 2 the UDP entry, and 3 is already past
  // the end.
  for (int32_t n : {0, -1, 2, 3, 1000}) EXPECT_FALSE(t.connections.TerminateThisConnection(n)) << n;
  EXPECT_TRUE(t.source->set_calls.empty());
  EXPECT_TRUE(t.connections.TerminateThisConnection(1));
  ASSERT_EQ(t.source->set_calls.size(), 1u);
  const TcpRow& r = t.source->set_calls[0];
  EXPECT_EQ(r.dwState, 12u);
  // The raw text of this address is negative, -939524086, and has to come back as the same 32
  // bits.
  EXPECT_EQ(r.dwLocalAddr, Addr(10, 0, 0, 200));
  EXPECT_EQ(r.dwLocalPort, Port(1050));
  EXPECT_EQ(r.dwRemoteAddr, Addr(192, 168, 1, 10));
  EXPECT_EQ(r.dwRemotePort, Port(80));
  // A refused close is reported as refused.
  t.source->set_answer = 317;
  // Any answer other than the 0 used before makes the call return false, although the request did
  // go out.
  EXPECT_FALSE(t.connections.TerminateThisConnection(1));
  // A damaged raw field is no row.
  (*t.connections.Connections())[0].OrigRemotePort = L"x";
  EXPECT_FALSE(t.connections.TerminateThisConnection(1));
  // The second request is the one that was refused. The entry with the damaged port text led to no
  // platform call.
  EXPECT_EQ(t.source->set_calls.size(), 2u);
}

}  // namespace
