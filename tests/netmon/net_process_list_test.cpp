// The network process model over fixed tables: which endpoints make groups,
// what reset and load refreshes drop, reused ids, scans and the rows.
#include <gtest/gtest.h>

#include <memory>

#include "connection_table_fixed.h"
#include "netmon/net_process_list.h"
#include "rows_table.h"

namespace {

using netmon_test::Addr;
using netmon_test::FixedSource;
using netmon_test::Port;
using netmon_test::RowsTable;

struct Scan {
  int32_t pid;
  std::wstring file;
  size_t row;
};

struct Monitor {
  std::shared_ptr<FixedSource> source = std::make_shared<FixedSource>();
  ProcessList processes;
  cNetworkConnections connections{source, [this] { return processes; }};
  RowsTable rows;
  cNetworkProcessModel model{connections, rows};
  std::vector<Scan> scans;

  Monitor() {
    model.SetScanRequest([this](cProcessConnection& p, size_t row) {
      scans.push_back({p.ProcessID, p.FileName, row});
    });
  }
  void Running(int32_t pid, const std::wstring& file) {
    cProcessInfo p;
    p.lngProcessId = pid;
    p.strFileName = file;
    processes.Add(p, std::to_wstring(pid));
  }
  void Ended() { processes = ProcessList(); }
  void Tcp(uint16_t local, uint16_t remote, uint32_t pid) {
    source->tcp.push_back({5, Addr(10, 0, 0, 5), Port(local), Addr(1, 2, 3, 4), Port(remote), pid});
  }
  void Udp(uint16_t local, uint32_t pid) { source->udp.push_back({Addr(0, 0, 0, 0), Port(local), pid}); }
  void NoEndpoints() {
    source->tcp.clear();
    source->udp.clear();
  }
  std::vector<int32_t> Pids() const {
    std::vector<int32_t> v;
    for (size_t i = 0; i < model.Processes().size(); ++i) v.push_back(model.Processes()[i].ProcessID);
    return v;
  }
};

using Ids = std::vector<int32_t>;

// Endpoints whose owner is not given (id 0, no file found, not running)
// are listed under the one unknown group, never dropped; it is not scanned.
TEST(NetworkProcessModel, GroupsFromEndpointsAndOneForUnknownOwners) {
  Monitor m;
  m.Running(100, L"C:\\Apps\\udp_only.exe");
  m.Running(200, L"C:\\Apps\\both.exe");
  m.Running(300, L"");  // no file found
  m.Udp(53, 100);
  m.Tcp(1050, 80, 200);
  m.Udp(5353, 200);
  m.Tcp(1051, 80, 0);  // id 0
  m.Tcp(1052, 80, 300);
  m.Tcp(1053, 80, 400);  // not running
  ASSERT_TRUE(m.model.LoadNetworkStat(false));
  EXPECT_EQ(m.Pids(), (Ids{200, kUnknownProcessId, 100}));  // TCP entries first
  EXPECT_EQ(m.rows.Indexes(), (Ids{200, -1, -2, kUnknownProcessId, -1, -2, 100, -1, -2}));
  EXPECT_EQ(m.rows.rows[0].text, L"both.exe");
  EXPECT_EQ(m.rows.rows[0].info, L"C:\\Apps\\both.exe");
  const cProcessConnection& both = m.model.Processes()[0];
  EXPECT_EQ(both.ListIndex, 0);
  ASSERT_EQ(both.TCPConnections.size(), 1u);
  EXPECT_EQ(both.TCPConnections[0].LocalHost, L"10.0.0.5");
  EXPECT_EQ(both.TCPConnections[0].LocalPort, L"1050");
  EXPECT_EQ(both.TCPConnections[0].RemoteHost, L"1.2.3.4");
  EXPECT_EQ(both.TCPConnections[0].RemotePort, L"80");
  ASSERT_EQ(both.UDPConnections.size(), 1u);
  EXPECT_EQ(both.UDPConnections[0].RemotePort, L"");
  const cProcessConnection& unknown = m.model.Processes()[1];
  EXPECT_EQ(unknown.ListIndex, 3);
  ASSERT_EQ(unknown.TCPConnections.size(), 3u);
  EXPECT_EQ(unknown.TCPConnections[0].LocalPort, L"1051");
  EXPECT_EQ(unknown.TCPConnections[1].LocalPort, L"1052");
  EXPECT_EQ(unknown.TCPConnections[2].LocalPort, L"1053");
  EXPECT_TRUE(unknown.UDPConnections.empty());
  const cProcessConnection& udp_only = m.model.Processes()[2];
  EXPECT_EQ(udp_only.ListIndex, 6);
  EXPECT_TRUE(udp_only.TCPConnections.empty());
  EXPECT_TRUE(udp_only.Exist);
  EXPECT_TRUE(udp_only.Changed);
  // Each new group is scanned once, at its first row.
  ASSERT_EQ(m.scans.size(), 2u);
  EXPECT_EQ(m.scans[0].pid, 200);
  EXPECT_EQ(m.scans[0].row, 0u);
  EXPECT_EQ(m.scans[1].pid, 100);
  EXPECT_EQ(m.scans[1].row, 6u);
  EXPECT_EQ(m.model.FindNetworkProcess(100), 100);
  EXPECT_EQ(m.model.FindNetworkProcess(300), 0);
  EXPECT_NE(m.model.Processes().Find(L"100P"), nullptr);
  EXPECT_EQ(m.rows.headers[0], L"网络进程 (共3个)");
  EXPECT_EQ(m.rows.statuses.front(), L"侦测新网络连接...");
  EXPECT_EQ(m.rows.statuses.back(), L"目前有3个网络进程。");
  EXPECT_EQ(m.rows.after_refresh, 1);
  // The unknown group goes once its endpoints are gone.
  m.NoEndpoints();
  m.Udp(53, 100);
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  EXPECT_EQ(m.rows.Indexes(), (Ids{100, -1, -2}));
}

TEST(NetworkProcessModel, ResetRefreshDropsClosedProcessesLoadRefreshNone) {
  Monitor m;
  m.Running(100, L"C:\\a.exe");
  m.Running(200, L"C:\\b.exe");
  m.Running(300, L"C:\\c.exe");
  m.Tcp(1000, 80, 100);
  m.Tcp(2000, 80, 200);
  m.Udp(3000, 300);
  ASSERT_TRUE(m.model.LoadNetworkStat(false));
  m.rows.current = 7;  // a row of the last group
  // 200 closes its endpoint: a load refresh keeps it (and adds 100's again).
  m.NoEndpoints();
  m.Tcp(1000, 80, 100);
  m.Udp(3000, 300);
  ASSERT_TRUE(m.model.LoadNetworkStat(false));
  EXPECT_EQ(m.Pids(), (Ids{100, 200, 300}));
  EXPECT_EQ(m.model.Processes()[0].TCPConnections.size(), 2u);
  // A reset refresh drops it with its rows; the others move up.
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  EXPECT_EQ(m.Pids(), (Ids{100, 300}));
  EXPECT_EQ(m.rows.Indexes(), (Ids{100, -1, -2, 300, -1, -2}));
  EXPECT_EQ(m.model.Processes()[1].ListIndex, 3);
  EXPECT_EQ(m.model.Processes()[0].TCPConnections.size(), 1u);
  EXPECT_EQ(m.scans.size(), 3u);  // nobody scanned twice
  EXPECT_EQ(m.rows.current, 0);   // row 7 is past the end now
  // A selection that is still inside the list stays.
  m.rows.current = 1;
  m.NoEndpoints();
  m.Tcp(1000, 80, 100);
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  EXPECT_EQ(m.rows.Indexes(), (Ids{100, -1, -2}));
  EXPECT_EQ(m.rows.current, 1);
  EXPECT_EQ(m.rows.headers[0], L"网络进程 (共1个)");
  // Counters stay with a process that stays.
  EXPECT_EQ(m.model.Processes()[0].ProcessID, 100);
}

TEST(NetworkProcessModel, ReusedIdAndReturningProcessAreScannedAgain) {
  Monitor m;
  m.Running(100, L"C:\\first.exe");
  m.Tcp(1000, 80, 100);
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  m.model.Processes()[0].TCPPacketUploadCount = 5;
  // Before the next refresh the id went to another program.
  m.Ended();
  m.Running(100, L"C:\\second.exe");
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  ASSERT_EQ(m.model.Processes().size(), 1u);
  EXPECT_EQ(m.model.Processes()[0].FileName, L"C:\\second.exe");
  EXPECT_EQ(m.model.Processes()[0].TCPPacketUploadCount, 0);
  EXPECT_EQ(m.rows.Indexes(), (Ids{100, -1, -2}));
  EXPECT_EQ(m.rows.rows[0].text, L"second.exe");
  ASSERT_EQ(m.scans.size(), 2u);
  EXPECT_EQ(m.scans[1].file, L"C:\\second.exe");
  // The same file under the same id (any case) is the same process.
  m.Ended();
  m.Running(100, L"c:\\SECOND.exe");
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  EXPECT_EQ(m.scans.size(), 2u);
  // Gone at one refresh, back at the next: a new group, scanned again.
  m.NoEndpoints();
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  EXPECT_TRUE(m.rows.rows.empty());
  EXPECT_EQ(m.rows.headers[0], L"网络进程 (共0个)");
  m.Tcp(1000, 80, 100);
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  EXPECT_EQ(m.scans.size(), 3u);
}

TEST(NetworkProcessModel, RefreshAskedWhileOneYieldsIsSkipped) {
  Monitor m;
  m.Running(100, L"C:\\a.exe");
  for (uint16_t i = 0; i < 25; ++i) m.Udp(static_cast<uint16_t>(4000 + i), 100);
  int yields = 0, nested_ok = 0;
  m.model.SetYield([&] {
    ++yields;
    EXPECT_TRUE(m.model.Refreshing());
    if (m.model.LoadNetworkStat(true)) ++nested_ok;
  });
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  EXPECT_GE(yields, 5);  // after the table steps and every tenth entry
  EXPECT_EQ(nested_ok, 0);
  EXPECT_EQ(m.model.Processes()[0].UDPConnections.size(), 25u);
  EXPECT_EQ(m.rows.Indexes(), (Ids{100, -1, -2}));
}

TEST(NetworkProcessModel, NoTablesOrNoList) {
  Monitor m;
  m.Running(100, L"C:\\a.exe");
  m.Tcp(1000, 80, 100);
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  // Without tables on the system: the status says so, the rows stay.
  m.source->available = false;
  EXPECT_FALSE(m.model.LoadNetworkStat(true));
  EXPECT_EQ(m.rows.statuses.back(), L"您的系统不支持本功能。");
  EXPECT_EQ(m.rows.Indexes(), (Ids{100, -1, -2}));
  EXPECT_EQ(m.rows.headers[0], L"网络进程 (共1个)");
}

}  // namespace
