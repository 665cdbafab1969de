// Traffic counting per process over a fixed table, the display texts, and a
// capture replayed through the decoders.
#include <gtest/gtest.h>

#include <memory>

#include "connection_table_fixed.h"
#include "foundation/text_codec.h"
#include "netmon/capture_core.h"
#include "netmon/traffic_count.h"
#include "netmon/transport_decoders.h"
#include "rows_table.h"
#include "support/pcap_reader.h"
#include "support/test_support.h"

namespace {

using netmon_test::Addr;
using netmon_test::FixedSource;
using netmon_test::Port;
using netmon_test::RowsTable;

// A whole monitor over tables the test fills in. Members are built in the order they are declared,
// and each one uses those above it, so the counter, which is given the model's process list, has
// to stay last.
struct Monitor {
  std::shared_ptr<FixedSource> source = std::make_shared<FixedSource>();
  ProcessList processes;
  // The callback hands out the process list as it stands when it is called, so processes added
  // later are found at the next refresh. It captures this, so a copied Monitor would still read
  // the original's list.
  cNetworkConnections connections{source, [this] { return processes; }};
  RowsTable rows;
  cNetworkProcessModel model{connections, rows};
  cTrafficCounter counter{model.Processes()};

  // Call this before LoadNetworkStat: endpoints whose process is not in the list go to the unknown
  // group.
  void Running(int32_t pid, const std::wstring& file) {
    cProcessInfo p;
    p.lngProcessId = pid;
    p.strFileName = file;
    processes.Add(p, std::to_wstring(pid));
  }
  // Looks the group up anew on each call, so tests need not hold a reference across a refresh.
  cProcessConnection& Process(int32_t pid) {
    cProcessConnection* p = model.Processes().Find(cNetworkProcessList::Key(pid));
    EXPECT_NE(p, nullptr) << pid;
    return *p;
  }
};

// Only the addresses are set, in the byte order of Addr; ports and size go to the counter as
// separate arguments.
cIPHeader Header(uint32_t source, uint32_t dest) {
  cIPHeader h;
  h.SetSourceAddress(source);
  h.SetDestAddress(dest);
  return h;
}

struct Counts {
  int32_t up, down;
  int64_t up_bytes, down_bytes;
  bool operator==(const Counts& o) const {
    return up == o.up && down == o.down && up_bytes == o.up_bytes && down_bytes == o.down_bytes;
  }
};
// Lets a failed comparison print readable counts, such as "2/1510 up, 1/100 down".
std::ostream& operator<<(std::ostream& s, const Counts& c) {
  return s << c.up << "/" << c.up_bytes << " up, " << c.down << "/" << c.down_bytes << " down";
}

// The totals are kept in ten-thousandths, so 1510 bytes are stored as 15100000 and the division
// gives whole bytes back.
Counts Tcp(const cProcessConnection& p) {
  return {p.TCPPacketUploadCount, p.TCPPacketDownloadCount,
          p.TCPPacketUploadTotalSize.ten_thousandths / 10000,
          p.TCPPacketDownloadTotalSize.ten_thousandths / 10000};
}
Counts Udp(const cProcessConnection& p) {
  return {p.UDPPacketUploadCount, p.UDPPacketDownloadCount,
          p.UDPPacketUploadTotalSize.ten_thousandths / 10000,
          p.UDPPacketDownloadTotalSize.ten_thousandths / 10000};
}

TEST(TrafficCount, PacketsCountForTheProcessesOfTheirEndpoints) {
  Monitor m;
  m.Running(100, L"C:\\browser.exe");
  m.Running(200, L"C:\\server.exe");
  m.Running(300, L"C:\\dns.exe");
  m.Running(400, L"C:\\listener.exe");
  const uint32_t local = Addr(10, 0, 0, 5), remote = Addr(1, 2, 3, 4), lo = Addr(127, 0, 0, 1);
  m.source->tcp = {
      {5, local, Port(1050), remote, Port(80), 100},
      {5, lo, Port(5000), lo, Port(6000), 100},  // 100 talks to 200 on this computer
      {5, lo, Port(6000), lo, Port(5000), 200},
      {2, 0, Port(8080), 0, 0, 400},             // listening
  };
  // Process 300 has one endpoint on all addresses (address 0, port 53) and one on the exact local
  // address.
  m.source->udp = {{0, Port(53), 300}, {local, Port(5353), 300}};
  ASSERT_TRUE(m.model.LoadNetworkStat(true));

  struct Case {
    const char* name;
    uint32_t source, dest;
    // The counter's protocol is 0 for TCP and 1 for UDP; 2 is neither and must count for nobody,
    // even with ports that match an endpoint.
    int32_t sport, dport, protocol;
    size_t size;
  } cases[] = {
      {"upload", local, remote, 1050, 80, 0, 1500},
      {"answer", remote, local, 80, 1050, 0, 100},
      {"other port", remote, local, 81, 1050, 0, 7},
      {"local to local", lo, lo, 5000, 6000, 0, 10},
      {"to listener", remote, local, 4444, 8080, 0, 3},
      {"udp all addresses", remote, local, 9999, 53, 1, 11},
      {"udp sent", local, remote, 5353, 5353, 1, 20},
      {"udp received", remote, local, 5353, 5353, 1, 30},
      {"tcp port of udp", local, remote, 5353, 5353, 0, 5},
      {"unknown protocol", local, remote, 1050, 80, 2, 1},
  };
  for (const Case& c : cases)
    m.counter.AddNetworkStatistics(Header(c.source, c.dest), c.sport, c.dport, c.protocol, c.size);

  // Sent: 1500 to the remote host plus 10 to process 200. Received: the 100 byte answer; the
  // packet from port 81 fits no endpoint.
  EXPECT_EQ(Tcp(m.Process(100)), (Counts{2, 1, 1510, 100}));
  EXPECT_EQ(Udp(m.Process(100)), (Counts{0, 0, 0, 0}));
  // The one local packet counts twice, as sent for 100 and as received for 200.
  EXPECT_EQ(Tcp(m.Process(200)), (Counts{0, 1, 0, 10}));
  EXPECT_EQ(Udp(m.Process(300)), (Counts{1, 1, 20, 30}));
  EXPECT_EQ(Tcp(m.Process(400)), (Counts{0, 0, 0, 0}));
  // Every packet adds to the total, counted or not.
  EXPECT_EQ(m.counter.ByteTotal().ten_thousandths, (1500 + 100 + 7 + 10 + 3 + 11 + 20 + 30 + 5 + 1) * 10000);
}

TEST(TrafficCount, FirstMatchingEndpointDecidesAndIndexFollowsRefreshes) {
  Monitor m;
  m.Running(100, L"C:\\a.exe");
  const uint32_t x = Addr(10, 0, 0, 5);
  // The same pair both ways in one process: the first endpoint decides.
  m.source->tcp = {{5, x, Port(7000), x, Port(7001), 100}, {5, x, Port(7001), x, Port(7000), 100}};
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  // The second endpoint would take this packet as sent; a count on both sides would show that
  // matching went on after the first hit.
  m.counter.AddNetworkStatistics(Header(x, x), 7001, 7000, 0, 4);
  EXPECT_EQ(Tcp(m.Process(100)), (Counts{0, 1, 0, 4}));  // endpoint 1 takes it as received
  m.counter.AddNetworkStatistics(Header(x, x), 7000, 7001, 0, 2);
  EXPECT_EQ(Tcp(m.Process(100)), (Counts{1, 1, 2, 4}));
  // After a reset refresh without these endpoints, they count no more; the
  // counters stay.
  m.source->tcp = {{5, x, Port(9000), Addr(1, 1, 1, 1), Port(80), 100}};
  // The reset matters: a load refresh (false) would keep the old endpoints beside the new one, and
  // the next packet would still count.
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  m.counter.AddNetworkStatistics(Header(x, x), 7000, 7001, 0, 2);
  EXPECT_EQ(Tcp(m.Process(100)), (Counts{1, 1, 2, 4}));
  // The new endpoint counts at once and adds to the old figures: 1 packet and 2 bytes become 2 and
  // 4.
  m.counter.AddNetworkStatistics(Header(x, Addr(1, 1, 1, 1)), 9000, 80, 0, 2);
  EXPECT_EQ(Tcp(m.Process(100)), (Counts{2, 1, 4, 4}));
}

TEST(TrafficCount, DisplayWritesChangedProcessesOnly) {
  Monitor m;
  m.Running(100, L"C:\\a.exe");
  m.Running(200, L"C:\\b.exe");
  const uint32_t local = Addr(10, 0, 0, 5), remote = Addr(1, 2, 3, 4);
  m.source->tcp = {{5, local, Port(1050), remote, Port(80), 100}, {5, local, Port(1051), remote, Port(80), 100}};
  m.source->udp = {{local, Port(53), 200}};
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  // Loading marks new groups as changed, so the first display writes both. Each group has three
  // rows: 0 to 2 for process 100, 3 to 5 for 200.
  m.counter.ShowNetworkTransfers(m.rows);
  EXPECT_EQ(m.rows.headers[1], L"信息 (共0 字节)");
  EXPECT_EQ(m.rows.rows[1].text, L"TCP/IP连接数：2");
  EXPECT_EQ(m.rows.rows[1].info, L"上传包/大小：0/0 字节，下载包/大小：0/0 字节");
  EXPECT_EQ(m.rows.rows[2].text, L"UDP连接数：0");
  EXPECT_EQ(m.rows.rows[4].text, L"TCP/IP连接数：0");
  EXPECT_EQ(m.rows.rows[5].text, L"UDP连接数：1");

  m.counter.AddNetworkStatistics(Header(local, remote), 1050, 80, 0, 1500);
  // A marker in process 200's TCP row: it survives only if the next display skips groups without
  // new traffic.
  m.rows.rows[4].text = L"untouched";
  m.counter.ShowNetworkTransfers(m.rows);
  // 1500 / 1024 is 1.4648, shown as 1.46KB.
  EXPECT_EQ(m.rows.headers[1], L"信息 (共1.46KB)");
  EXPECT_EQ(m.rows.rows[1].info, L"上传包/大小：1/1.46KB，下载包/大小：0/0 字节");
  EXPECT_EQ(m.rows.rows[4].text, L"untouched");
  // Displaying a group clears its flag until something changes it again.
  EXPECT_FALSE(m.Process(100).Changed);
  EXPECT_EQ(TcpTransfersText(m.Process(100)), L"TCP/IP连接数：2");
}

TEST(TrafficCount, SizeIsTheWholePayloadZerosIncluded) {
  Monitor m;
  m.Running(100, L"C:\\a.exe");
  const uint32_t local = Addr(10, 0, 0, 5), remote = Addr(1, 2, 3, 4);
  m.source->udp = {{local, Port(7), 100}};
  ASSERT_TRUE(m.model.LoadNetworkStat(true));
  // Zeros stand first, in the middle and last, so a length measured up to a zero byte would come
  // out as 0 instead of 6.
  const uint8_t binary[] = {0, 1, 2, 0, 5, 0};
  m.counter.AddNetworkStatistics(Header(local, remote), 7, 9, 1, cPacketData(ByteView(binary, 6)));
  // An empty payload still counts as a packet but adds no bytes, hence 2 packets and 6 bytes.
  m.counter.AddNetworkStatistics(Header(local, remote), 7, 9, 1, cPacketData(ByteView()));
  EXPECT_EQ(Udp(m.Process(100)), (Counts{2, 0, 6, 0}));
}

TEST(TrafficCount, DottedAddressesMustReadExactly) {
  uint32_t a;
  EXPECT_TRUE(ParseDottedAddress(L"192.168.1.10", a));
  EXPECT_EQ(a, Addr(192, 168, 1, 10));
  // Missing, extra or empty parts, a leading zero, a value above 255, a trailing space and letters
  // are all refused.
  for (const wchar_t* bad : {L"", L"1.2.3", L"1.2.3.4.5", L"01.2.3.4", L"256.1.1.1", L"1.2.3.4 ",
                             L"a.b.c.d", L"1..2.3"})
    EXPECT_FALSE(ParseDottedAddress(bad, a)) << bad;
}

// The capture of the decoder tests replayed through the plug-ins into the
// counter, as the page wires them.
TEST(TrafficCount, ReplayedCaptureGivesTheExpectedCounts) {
  auto capture = testing_support::ReadPcapFile(testing_support::FixtureDir("netmon") +
                                               L"packets\\packets_raw.pcap");
  ASSERT_TRUE(capture.ok);
  Monitor m;
  m.Running(100, L"C:\\client.exe");
  m.Running(200, L"C:\\peer.exe");
  const uint32_t a = Addr(192, 168, 1, 2), b = Addr(10, 0, 0, 5);
  m.source->tcp = {{5, a, Port(1050), b, Port(47001), 100}};
  m.source->udp = {{a, Port(40001), 100}, {b, Port(40002), 200}};
  ASSERT_TRUE(m.model.LoadNetworkStat(true));

  cCaptureCore core;
  auto tcp = std::make_shared<cTCPProtocol>();
  auto udp = std::make_shared<cUDPProtocol>();
  // 6 and 17 are the IP header's protocol numbers, unlike the 0 and 1 the handlers below pass to
  // the counter.
  core.AddinProtocol(tcp, L"TCP", 6);
  core.AddinProtocol(udp, L"UDP", 17);
  auto c1 = tcp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>& h, cTCPProtocol& t, const cPacketData& d) {
        m.counter.AddNetworkStatistics(*h, t.SourcePort(), t.DestPort(), 0, d);
      });
  auto c2 = udp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>& h, cUDPProtocol& u, const cPacketData& d) {
        m.counter.AddNetworkStatistics(*h, u.SourcePort(), u.DestPort(), 1, d);
      });
  // The handlers must be subscribed before this loop, since the counts come only from their calls
  // during dispatch.
  for (const auto& packet : capture.packets) core.DispatchPacket(ByteView(packet.bytes));

  // tcp_offset8: 192.168.1.2:1050 to 10.0.0.5:47001 with 5 payload bytes,
  // one of them a zero-free double-byte character.
  EXPECT_EQ(Tcp(m.Process(100)), (Counts{1, 0, 5, 0}));
  // udp_28 (empty) goes from 100 to 200, udp_29 (one byte) comes back.
  EXPECT_EQ(Udp(m.Process(100)), (Counts{1, 1, 0, 1}));
  // The mirror image of process 100: the one byte was sent from here and the empty packet arrived
  // here.
  EXPECT_EQ(Udp(m.Process(200)), (Counts{1, 1, 1, 0}));
}

}  // namespace
