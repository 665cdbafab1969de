// The capture object under Wine: the raw socket's open and its failure texts,
// and packets of the fixture captures replayed into a real window, through
// the subclasser, the receive path, the decoders and the plug-ins' events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "netmon/capture_socket.h"
#include "netmon/capture_socket_replay.h"
#include "netmon/transport_decoders.h"
#include "netmon_window_win.h"
#include "support/pcap_reader.h"
#include "support/test_support.h"

namespace {

using netmon_test::kOwnAnswer;
using netmon_test::OwnCalls;
using netmon_test::RunWaitingMessages;

// Drives cRawSocket against a real window, mostly with a cReplayPacketSource in the socket's
// place. CreateRawSocket checks the address and port, opens the source and subclasses the window;
// each read notification sent to that window then takes a packet through the decoders to the
// plug-ins, whose events Listeners turns into text lines. Failures travel the other way, from the
// capture's error event through each plug-in. Posted notifications move only when a test runs the
// waiting messages, so the order of sent and posted messages decides what is read when. The
// closing tests check address listing and name resolution, with an interface query made up here.
std::vector<std::vector<uint8_t>> FixturePackets(const std::string& name) {
  auto file = testing_support::ReadPcapFile(testing_support::FixtureDir("netmon") +
                                            L"packets\\" + text::FromUtf8(name));
  // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
  // function that returns a value. After a failure the caller gets whatever packets were read.
  EXPECT_TRUE(file.ok) << name;
  std::vector<std::vector<uint8_t>> packets;
  for (auto& p : file.packets) packets.push_back(std::move(p.bytes));
  return packets;
}

// The three plug-ins attached as the network monitor attaches them, and one
// line per event with every field the event carries.
struct Listeners {
  std::shared_ptr<cTCPProtocol> tcp = std::make_shared<cTCPProtocol>();
  std::shared_ptr<cUDPProtocol> udp = std::make_shared<cUDPProtocol>();
  std::shared_ptr<cICMPProtocol> icmp = std::make_shared<cICMPProtocol>();
  std::vector<std::wstring> events;
  std::vector<std::wstring> errors;
  // Declared after the two vectors, so the connections are destroyed before the vectors their
  // callbacks write to.
  Event<std::shared_ptr<cIPHeader>&, cTCPProtocol&, const cPacketData&>::Connection c1;
  Event<std::shared_ptr<cIPHeader>&, cUDPProtocol&, const cPacketData&>::Connection c2;
  Event<std::shared_ptr<cIPHeader>&, cICMPProtocol&>::Connection c3;
  Event<const std::wstring&>::Connection e1, e2, e3;

  // Ten header fields in a fixed order, so that two runs can be compared as plain strings.
  // TypeOfService is left out because decoding does not fill it.
  static std::wstring Ip(const cIPHeader& h) {
    std::wostringstream s;
    s << int(h.version()) << L' ' << int(h.HeaderLength()) << L' ' << h.PacketLength() << L' '
      << h.ID() << L' ' << h.Offset() << L' ' << int(h.TimeToLive()) << L' ' << h.Protocol()
      << L' ' << h.Checksum() << L' ' << h.SourceIP() << L'>' << h.DestIP();
    return s.str();
  }

  // The callbacks capture this, so a Listeners object has to stay where it was built and must not
  // be copied or moved.
  explicit Listeners(cCaptureCore& core) {
    core.AddinProtocol(tcp, L"TCP", 6);
    core.AddinProtocol(udp, L"UDP", 17);
    core.AddinProtocol(icmp, L"ICMP", 1);
    c1 = tcp->RecievedPacket.Subscribe(
        [this](std::shared_ptr<cIPHeader>& h, cTCPProtocol& p, const cPacketData& d) {
          // The text and the byte count are both written, as they can differ: a two-byte character
          // counts once in the text and twice in DataLength.
          std::wostringstream s;
          s << L"TCP " << Ip(*h) << L' ' << p.SourcePort() << L' ' << p.DestPort() << L' '
            << p.SequenceNumber() << L' ' << p.AckNumber() << L' ' << p.GetTCPFlagStr() << L' '
            << p.Windows() << L' ' << p.Checksum() << L' ' << p.UrgentPointer() << L" ["
            << d.Text() << L"] " << p.DataLength();
          events.push_back(s.str());
        });
    c2 = udp->RecievedPacket.Subscribe(
        [this](std::shared_ptr<cIPHeader>& h, cUDPProtocol& p, const cPacketData& d) {
          std::wostringstream s;
          s << L"UDP " << Ip(*h) << L' ' << p.SourcePort() << L' ' << p.DestPort() << L' '
            << p.HeaderLength() << L' ' << p.Checksum() << L" [" << d.Text() << L"] "
            << p.DataLength();
          events.push_back(s.str());
        });
    c3 = icmp->RecievedPacket.Subscribe([this](std::shared_ptr<cIPHeader>& h, cICMPProtocol& p) {
      std::wostringstream s;
      s << L"ICMP " << Ip(*h) << L' ' << int(p.TheType()) << L' ' << int(p.code()) << L' '
        << p.Checksum() << L' ' << p.ID() << L' ' << p.GetICMPTypeStr();
      events.push_back(s.str());
    });
    // One callback serves all three plug-ins, so a single failure of the capture leaves three
    // equal entries in errors. The tests count on that three.
    auto note = [this](const std::wstring& text) { errors.push_back(text); };
    e1 = tcp->SocketError.Subscribe(note);
    e2 = udp->SocketError.Subscribe(note);
    e3 = icmp->SocketError.Subscribe(note);
  }
};

// Owns one window for the length of a test. It is declared before the capture where the capture
// should end first, while the window it subclassed still exists.
struct Window {
  HWND hwnd = netmon_test::MakeWindow();
  ~Window() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  // The window procedure in force now. Comparing it with kOwnProcedure tells whether the window is
  // subclassed.
  LONG_PTR Procedure() const { return GetWindowLongPtrW(hwnd, GWLP_WNDPROC); }
};

const LONG_PTR kOwnProcedure = reinterpret_cast<LONG_PTR>(&netmon_test::OwnProc);

TEST(NetmonCapture, TheRawSocketCannotBeMadeUnderWine) {
  // Wine refuses a raw socket of protocol 0 (10043), so the open ends at
  // its third step, through every plug-in; Windows needs administrator
  // rights for it, which the tests do not have there either.
  Window w;
  // Without a source argument the capture works on a real socket; the other tests hand it a replay
  // source.
  cRawSocket capture;
  Listeners l(capture);
  EXPECT_EQ(capture.CreateRawSocket(L"127.0.0.1", 7000, w.hwnd), 0u);
  EXPECT_EQ(l.errors, std::vector<std::wstring>(3, L"不能创建套接字。"));
  EXPECT_EQ(capture.SocketHandle(), static_cast<uintptr_t>(INVALID_SOCKET));
  // A failed open must not leave the window subclassed, or its messages would go to a capture that
  // has nothing open.
  EXPECT_EQ(w.Procedure(), kOwnProcedure);
  capture.CloseRawSocket();  // nothing open: nothing closed
}

TEST(NetmonCapture, FailuresBeforeTheSocketIsOpened) {
  struct Case {
    const wchar_t* address;
    int32_t port;
    const wchar_t* text;
  } cases[] = {
      {L"127.0.0.1", 0, L"端口(0)不合法。"},
      {L"127.0.0.1", -1, L"端口(-1)不合法。"},
      {L"127.0.0.1", 65536, L"端口(65536)不合法。"},
      {L"999.1.1.1", 7000,
       L"地址999.1.1.1不合法。地址格式应该IP(###.###.###.###)或者一个合法的域名。"},
      {L"255.255.255.255", 7000,
       L"地址255.255.255.255不合法。地址格式应该IP(###.###.###.###)或者一个合法的域名。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.text));
    Window w;
    auto source = std::make_shared<cReplayPacketSource>();
    cRawSocket capture(source);
    Listeners l(capture);
    EXPECT_EQ(capture.CreateRawSocket(c.address, c.port, w.hwnd), 0u);
    EXPECT_EQ(l.errors, std::vector<std::wstring>(3, c.text));
    // The source is still closed, so the address and port are checked before it is opened.
    EXPECT_FALSE(source->IsOpen());
    EXPECT_EQ(w.Procedure(), kOwnProcedure);
  }
}

TEST(NetmonCapture, TheSourcesFailureIsReported) {
  Window w;
  // The source is given real packets although its open fails. If the capture went on regardless,
  // they would show up as events below.
  auto source = std::make_shared<cReplayPacketSource>(FixturePackets("packets_raw.pcap"));
  // Has to be set before CreateRawSocket, which is where the source's open takes place.
  source->SetOpenFailure(L"WSAAsyncSelect失败。");
  cRawSocket capture(source);
  Listeners l(capture);
  EXPECT_EQ(capture.CreateRawSocket(L"127.0.0.1", 7000, w.hwnd), 0u);
  EXPECT_EQ(l.errors, std::vector<std::wstring>(3, L"WSAAsyncSelect失败。"));
  // Runs whatever may have been posted, so the empty event list means that nothing was delivered
  // and not that it is still waiting.
  RunWaitingMessages();
  EXPECT_TRUE(l.events.empty());
  EXPECT_EQ(w.Procedure(), kOwnProcedure);
}

TEST(NetmonCapture, AddressAndPortReachTheOpen) {
  struct Case {
    const wchar_t* address;
    int32_t port;
    const char* bound;
  } cases[] = {
      {L"localhost", 7000, "127.0.0.1"},
      {L"127.0.0.1", 1, "127.0.0.1"},
      {L"192.168.1.2", 65535, "192.168.1.2"},  // the whole port range is taken
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.address));
    Window w;
    auto source = std::make_shared<cReplayPacketSource>();
    cRawSocket capture(source);
    Listeners l(capture);
    EXPECT_NE(capture.CreateRawSocket(c.address, c.port, w.hwnd), 0u);
    EXPECT_TRUE(l.errors.empty());
    EXPECT_EQ(source->OpenedAddress(), inet_addr(c.bound));
    // The source receives the port in network order: 7000 is 0x1B58 and arrives as 0x581B, which
    // is 22555.
    EXPECT_EQ(source->OpenedPort(), htons(static_cast<u_short>(c.port)));
    EXPECT_EQ(source->OpenedWindow(), w.hwnd);
    capture.CloseRawSocket();
    EXPECT_FALSE(source->IsOpen());
  }
}

TEST(NetmonCapture, ReplayedCapturesReachThePluginsAsTheNativeDecode) {
  for (std::string name : {"packets_raw.pcap", "packets_eth.pcap"}) {
    SCOPED_TRACE(name);
    const auto packets = FixturePackets(name);
    ASSERT_FALSE(packets.empty());
    // The oracle: the same packets handed straight to the decoding core.
    cCaptureCore direct;
    Listeners expected(direct);
    for (const auto& p : packets) direct.DispatchPacket(ByteView(p));
    // Guards the comparison further down, which two empty lists would pass.
    ASSERT_FALSE(expected.events.empty());

    Window w;
    auto source = std::make_shared<cReplayPacketSource>(packets);
    cRawSocket capture(source);
    Listeners l(capture);
    const uintptr_t handle = capture.CreateRawSocket(L"127.0.0.1", 7000, w.hwnd);
    ASSERT_NE(handle, 0u);
    // The open has replaced the window's procedure, which is how the notifications sent to this
    // window reach the capture.
    EXPECT_NE(w.Procedure(), kOwnProcedure);
    // A notification carrying an error, one for another socket, and write
    // readiness: no read for any of them.
    const UINT msg = capture.NotificationMessage();
    // The low word of lParam holds the event and the high word the error, so this is a read
    // notification that reports a failure.
    PostMessageW(w.hwnd, msg, handle, MAKELPARAM(FD_READ, WSAECONNRESET));
    PostMessageW(w.hwnd, msg, handle + 1, FD_READ);
    // Sent, not posted, so it is handled at once, ahead of the two messages above. The answer 1
    // shows that the capture took the message although it read nothing.
    EXPECT_EQ(SendMessageW(w.hwnd, msg, handle, FD_WRITE), 1);
    RunWaitingMessages();
    EXPECT_EQ(source->Remaining(), 0u);
    // One read for each packet, so the three extra messages caused none.
    EXPECT_EQ(source->Reads(), packets.size());
    EXPECT_EQ(l.events, expected.events);
    EXPECT_TRUE(l.errors.empty());
    capture.CloseRawSocket();
  }
}

TEST(NetmonCapture, ShortPacketsRaiseNothingAndLeaveTheAnswerAlone) {
  // Two all-zero packets on either side of the limit: 20 bytes are a bare IPv4 header, 21 bytes
  // are the least that gets dispatched. Byte 0 is 0x45, version 4 with a header of 5 words or 20
  // bytes, and byte 9 names protocol 6.
  std::vector<uint8_t> bare(20, 0), one_more(21, 0);
  bare[0] = one_more[0] = 0x45;
  bare[9] = one_more[9] = 6;
  Window w;
  auto source = std::make_shared<cReplayPacketSource>(
      std::vector<std::vector<uint8_t>>{bare, one_more});
  // Takes packets without decoding them, since a real TCP plug-in would raise no event for a
  // packet this short.
  struct Counter : IProtocolPlugin {
    cCaptureCore* capture = nullptr;
    std::vector<int32_t> counts;
    cCaptureCore* ProtocolInterface() const override { return capture; }
    void SetProtocolInterface(cCaptureCore* c) override { capture = c; }
    void PacketArrived(std::shared_ptr<cIPHeader>&, ByteView, int32_t n) override {
      counts.push_back(n);
    }
  };
  auto counter = std::make_shared<Counter>();
  cRawSocket capture(source);
  capture.AddinProtocol(counter, L"TCP", 6);
  const uintptr_t handle = capture.CreateRawSocket(L"127.0.0.1", 7000, w.hwnd);
  ASSERT_NE(handle, 0u);
  const UINT msg = capture.NotificationMessage();
  // Read by hand before the posted notifications run: the window's own
  // answer stays for the bare header, 1 for the packet taken.
  EXPECT_EQ(SendMessageW(w.hwnd, msg, handle, FD_READ), kOwnAnswer);
  // The 20-byte packet was taken from the source but not handed on, so the next read gets the
  // 21-byte one.
  EXPECT_TRUE(counter->counts.empty());
  EXPECT_EQ(SendMessageW(w.hwnd, msg, handle, FD_READ), 1);
  // The braces make a list with the single element 21, not 21 elements.
  EXPECT_EQ(counter->counts, std::vector<int32_t>{21});
  // Nothing left: a failed read keeps the window's answer.
  EXPECT_EQ(SendMessageW(w.hwnd, msg, handle, FD_READ), kOwnAnswer);
  // The notifications posted meanwhile run only now and find the source empty, so the count stays
  // at one.
  RunWaitingMessages();
  EXPECT_EQ(counter->counts.size(), 1u);
}

// Builds an IPv4 packet of 20 header bytes, 8 UDP header bytes and the payload, with ports and
// checksums left at 0. For "first" the total length is 33 and the UDP length 13, both stored high
// byte first.
std::vector<uint8_t> UdpPacket(const std::string& payload) {
  const size_t total = 28 + payload.size();
  std::vector<uint8_t> p(total, 0);
  p[0] = 0x45;
  p[2] = static_cast<uint8_t>(total >> 8);
  p[3] = static_cast<uint8_t>(total);
  p[9] = 17;
  p[24] = static_cast<uint8_t>((8 + payload.size()) >> 8);
  p[25] = static_cast<uint8_t>(8 + payload.size());
  std::memcpy(p.data() + 28, payload.data(), payload.size());
  return p;
}

TEST(NetmonCapture, AListenerThatLetsMessagesRunKeepsItsPacket) {
  Window w;
  auto source = std::make_shared<cReplayPacketSource>(
      std::vector<std::vector<uint8_t>>{UdpPacket("first"), UdpPacket("second")});
  cRawSocket capture(source);
  auto udp = std::make_shared<cUDPProtocol>();
  capture.AddinProtocol(udp, L"UDP", 17);
  std::vector<std::wstring> seen;
  auto sub = udp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>&, cUDPProtocol&, const cPacketData& d) {
        if (seen.empty()) {
          // The placeholder makes seen non-empty before the messages run. Without it the nested
          // call would take this branch too.
          seen.push_back(L"");
          RunWaitingMessages();  // the second packet arrives meanwhile
          // The text is read only after the second packet has gone through, so it is right only if
          // the first packet's bytes were not overwritten. The slot is looked up afresh because
          // the nested push_back may have moved the vector's storage.
          seen.front() = d.Text();
        } else {
          seen.push_back(d.Text());
        }
      });
  ASSERT_NE(capture.CreateRawSocket(L"127.0.0.1", 7000, w.hwnd), 0u);
  RunWaitingMessages();
  // The second packet was finished first, yet "first" leads because its slot was reserved before
  // the nested call.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"first", L"second"}));
}

TEST(NetmonCapture, AfterCloseNothingArrivesAndTheWindowAnswersItself) {
  const auto packets = FixturePackets("packets_raw.pcap");
  Window w;
  auto source = std::make_shared<cReplayPacketSource>(packets);
  // Held by pointer so that the test can end the capture at a chosen moment while the source and
  // the window live on.
  auto capture = std::make_unique<cRawSocket>(source);
  Listeners l(*capture);
  const uintptr_t handle = capture->CreateRawSocket(L"127.0.0.1", 7000, w.hwnd);
  ASSERT_NE(handle, 0u);
  const UINT msg = capture->NotificationMessage();
  EXPECT_EQ(SendMessageW(w.hwnd, msg, handle, FD_READ), 1);  // the first packet
  ASSERT_EQ(l.events.size(), 1u);
  capture->CloseRawSocket();
  EXPECT_EQ(capture->SocketHandle(), static_cast<uintptr_t>(INVALID_SOCKET));
  EXPECT_EQ(w.Procedure(), kOwnProcedure);
  // Forgets the calls so far, so that the count below covers only what arrives after the close.
  OwnCalls().clear();
  RunWaitingMessages();  // the notifications of the open and of the first read
  EXPECT_EQ(SendMessageW(w.hwnd, msg, handle, FD_READ), kOwnAnswer);
  EXPECT_EQ(l.events.size(), 1u);
  EXPECT_EQ(source->Reads(), 1u);
  size_t own = 0;
  for (const auto& c : OwnCalls()) own += c.msg == msg;
  // The two posted notifications and the one just sent all reached the window's own procedure.
  EXPECT_EQ(own, 3u);

  // Opened again, and ended by the object's end while open.
  EXPECT_NE(capture->CreateRawSocket(L"127.0.0.1", 7000, w.hwnd), 0u);
  EXPECT_TRUE(source->IsOpen());
  // Destroying the capture has to close the source and give the window its procedure back, just as
  // CloseRawSocket does.
  capture.reset();
  EXPECT_FALSE(source->IsOpen());
  EXPECT_EQ(w.Procedure(), kOwnProcedure);
}

TEST(NetmonCapture, TheWindowDestroyedWhileCapturing) {
  auto source = std::make_shared<cReplayPacketSource>(FixturePackets("packets_raw.pcap"));
  cRawSocket capture(source);
  Listeners l(capture);
  {
    // The window goes at the end of this block, while the capture is still open and before its
    // posted notification has run.
    Window w;
    ASSERT_NE(capture.CreateRawSocket(L"127.0.0.1", 7000, w.hwnd), 0u);
  }
  RunWaitingMessages();
  EXPECT_TRUE(l.events.empty());
  // Closing has to work although the window it subclassed no longer exists.
  capture.CloseRawSocket();
  EXPECT_FALSE(source->IsOpen());
}

// An interface list of n entries as the system lays it out: a flags word,
// then address, broadcast address and netmask of 24 bytes each.
basWinsock::InterfaceQuery FakeInterfaces(int n, int* asked) {
  return [n, asked](SOCKET, void* buffer, DWORD capacity, DWORD* returned) {
    ++*asked;
    const DWORD need = static_cast<DWORD>(n) * 76;
    // A buffer that is too small gets nothing written and WSAEFAULT, the caller's cue to come back
    // with a larger one.
    if (capacity < need) return WSAEFAULT;
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < n; ++i) {
      uint8_t* entry = bytes + i * 76;
      const uint8_t address[4] = {10, 1, static_cast<uint8_t>(i), 1};
      // The address sits 8 bytes into the entry: 4 bytes of flags, then 2 of family and 2 of port.
      std::memcpy(entry + 8, address, 4);
    }
    *returned = need;
    return 0;
  };
}

TEST(NetmonWinsock, LocalAddresses) {
  auto list = basWinsock::GetLocalAddresses();
  ASSERT_TRUE(list.has_value());
  EXPECT_NE(std::find(list->begin(), list->end(), L"127.0.0.1"), list->end());
  // The host's own list, when the script that runs this gives it (ip -4 -o addr).
  if (const char* expected = std::getenv("KORVANTA_EXPECTED_ADDRESSES")) {
    // Both lists are sorted before the comparison, since the two sides need not give the addresses
    // in the same order.
    std::vector<std::wstring> want, got = *list;
    std::istringstream in(expected);
    for (std::string a; in >> a;) want.push_back(text::FromUtf8(a));
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }

  int asked = 0;
  list = basWinsock::GetLocalAddresses(FakeInterfaces(12, &asked));
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ((*list)[i], L"10.1." + std::to_wstring(i) + L".1");
  // Twelve entries need 912 bytes. The first buffer was smaller and was refused, and the second
  // call succeeded.
  EXPECT_EQ(asked, 2);

  list = basWinsock::GetLocalAddresses(
      [](SOCKET, void*, DWORD, DWORD*) { return WSAENETDOWN; });
  // A failed query gives no list at all, while a host without interfaces, tested next, gives an
  // empty one.
  EXPECT_FALSE(list.has_value());
  list = basWinsock::GetLocalAddresses(FakeInterfaces(0, &asked));
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST(NetmonWinsock, Resolution) {
  EXPECT_EQ(basWinsock::ResolveAddress(L"127.0.0.1"), static_cast<int32_t>(inet_addr("127.0.0.1")));
  EXPECT_EQ(basWinsock::ResolveAddress(L"localhost"), static_cast<int32_t>(inet_addr("127.0.0.1")));
  EXPECT_EQ(basWinsock::ResolveAddress(L"999.1.1.1"), -1);
  EXPECT_EQ(basWinsock::ResolveAddress(L"255.255.255.255"), -1);
  EXPECT_EQ(basWinsock::GetHostNameFromText(L"127.0.0.1"), L"localhost");
  EXPECT_EQ(basWinsock::GetHostNameFromAddress(inet_addr("127.0.0.1")), L"localhost");
  EXPECT_EQ(basWinsock::GetHostNameFromText(L"192.0.2.1"), L"");  // no reverse entry
  // Neither value names a socket opened here; the calls only have to return.
  basWinsock::CloseSocket(0);
  basWinsock::CloseSocket(static_cast<uintptr_t>(INVALID_SOCKET));
}

}  // namespace
