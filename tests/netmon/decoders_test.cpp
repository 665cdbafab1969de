// The packet decoding core against tshark's decoding of the same captures
// (tests/netmon/fixtures/packets.sh), and the dispatch rules of the capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "netmon/capture_core.h"
#include "netmon/transport_decoders.h"
#include "support/pcap_reader.h"
#include "support/test_support.h"

namespace {

using testing_support::FixtureDir;
using testing_support::ReadAll;

// Checks the decoding of IPv4, TCP, UDP and ICMP and the rules by which a capture hands packets to
// its plug-ins. Fixture packets go through cCaptureCore, which decodes the shared IP header and
// passes the packet to the plug-in registered for its protocol number; the plug-in decodes its own
// header and raises an event. Capture notes what the listeners saw, and the tests compare that
// with tshark's fields for the same packet, matched by position. Other tests build packets byte by
// byte to reach the length limits, or change the plug-in list during an event. The header object
// is refilled by every decoded packet, so fields must be read before the next dispatch.
std::wstring Fixture(const std::string& name) {
  return FixtureDir("netmon") + L"packets\\" + text::FromUtf8(name);
}

// A final line break adds no empty line at the end, so the number of names can be compared with
// the number of packets.
std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// tshark -T fields output: one map per packet, field name to value ("" when
// tshark shows none).
std::vector<std::map<std::string, std::string>> ReadOracle(const std::string& name) {
  auto lines = Lines(ReadAll(Fixture(name)));
  std::vector<std::map<std::string, std::string>> rows;
  if (lines.empty()) return rows;
  // Splits at each tab and keeps empty cells, so that values stay under their column names: two
  // tabs in a row give an empty text between them.
  auto split = [](const std::string& line) {
    std::vector<std::string> cells;
    size_t from = 0;
    for (;;) {
      size_t tab = line.find('\t', from);
      cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) return cells;
      from = tab + 1;
    }
  };
  auto names = split(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) {
    auto cells = split(lines[i]);
    std::map<std::string, std::string> row;
    // A row with fewer cells than the heading gets empty texts for the rest, so at() finds every
    // column.
    for (size_t c = 0; c < names.size(); ++c) row[names[c]] = c < cells.size() ? cells[c] : "";
    rows.push_back(std::move(row));
  }
  return rows;
}

// tshark's numbers: decimal or "0x" hexadecimal.
double Num(const std::string& s) {
  // Reports the missing value but goes on, and the conversion below then yields 0. A field that
  // may rightly be empty has to be tested before this is called.
  if (s.empty()) ADD_FAILURE() << "tshark shows no value";
  // Base 0 lets the prefix choose between decimal and hexadecimal. A double holds every 32-bit
  // value exactly, so comparing these results for equality is sound.
  return static_cast<double>(std::strtoull(s.c_str(), nullptr, 0));
}

// Turns pairs of hex digits into bytes and those into text by the ANSI code page, the form in
// which payloads are compared: "5a" gives "Z".
std::wstring HexText(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return text::FromAnsi(bytes);
}

// What the listeners saw of one packet.
struct Seen {
  std::string by;  // "TCP", "UDP", "ICMP" or "" when nothing was raised
  std::wstring data;
  int32_t data_length = -1;
};

// A capture with the three plug-ins attached as the network monitor does,
// and listeners that note each event.
struct Capture {
  cCaptureCore core;
  std::shared_ptr<cTCPProtocol> tcp = std::make_shared<cTCPProtocol>();
  std::shared_ptr<cUDPProtocol> udp = std::make_shared<cUDPProtocol>();
  std::shared_ptr<cICMPProtocol> icmp = std::make_shared<cICMPProtocol>();
  Seen seen;
  Event<std::shared_ptr<cIPHeader>&, cTCPProtocol&, const cPacketData&>::Connection c1;
  Event<std::shared_ptr<cIPHeader>&, cUDPProtocol&, const cPacketData&>::Connection c2;
  Event<std::shared_ptr<cIPHeader>&, cICMPProtocol&>::Connection c3;

  // The callbacks capture this, so a Capture must not be copied or moved once built.
  Capture() {
    core.AddinProtocol(tcp, L"TCP", 6);
    core.AddinProtocol(udp, L"UDP", 17);
    core.AddinProtocol(icmp, L"ICMP", 1);
    c1 = tcp->RecievedPacket.Subscribe([this](auto&, cTCPProtocol& p, const cPacketData& d) {
      seen = {"TCP", d.Text(), p.DataLength()};
    });
    c2 = udp->RecievedPacket.Subscribe([this](auto&, cUDPProtocol& p, const cPacketData& d) {
      seen = {"UDP", d.Text(), p.DataLength()};
    });
    c3 = icmp->RecievedPacket.Subscribe([this](auto&, cICMPProtocol&) { seen = {"ICMP", L"", -1}; });
  }
  Seen Dispatch(const std::vector<uint8_t>& packet) {
    // Cleared first, so that a packet raising no event returns an empty result and not the
    // previous packet's.
    seen = {};
    core.DispatchPacket(ByteView(packet));
    return seen;
  }
};

// Which packets raise an event (the rest carry no transport header of their
// own, or none that fits).
const std::map<std::string, std::string> kRaisedBy = {
    {"tcp_synack", "TCP"}, {"tcp_offset8", "TCP"}, {"tcp_all_flags", "TCP"}, {"udp_28", "UDP"},
    {"udp_29", "UDP"},     {"icmp_echo", "ICMP"},  {"icmp_3_13", "ICMP"},    {"icmp_200", "ICMP"},
    {"ihl6", "TCP"},       {"fragment", ""},       {"udp_long", "UDP"},      {"runt_20", ""},
    {"runt_21", ""},       {"runt_39", ""},
};

TEST(NetmonDecoders, EveryDecodedFieldEqualsTsharks) {
  const auto names = Lines(ReadAll(Fixture("packets.names")));
  for (std::string kind : {"raw", "eth"}) {
    SCOPED_TRACE(kind);
    auto capture_file = testing_support::ReadPcapFile(Fixture("packets_" + kind + ".pcap"));
    ASSERT_TRUE(capture_file.ok);
    const auto oracle = ReadOracle("packets_" + kind + ".tsv");
    // The Ethernet capture holds an ARP frame more, which tshark lists and the reader drops.
    std::vector<std::map<std::string, std::string>> rows;
    // Rows without an IP version are left out, which brings the rows back in step with the packets
    // and names.
    for (const auto& row : oracle)
      if (!row.at("ip.version").empty()) rows.push_back(row);
    // The three lists are matched by index alone, so their sizes must agree before any field is
    // compared.
    ASSERT_EQ(capture_file.packets.size(), names.size());
    ASSERT_EQ(rows.size(), names.size());

    // One capture takes all packets in turn, so a field that a decoder failed to refill would show
    // the value of an earlier packet.
    Capture c;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      const auto& t = rows[i];
      SCOPED_TRACE(name);
      const Seen seen = c.Dispatch(capture_file.packets[i].bytes);
      EXPECT_EQ(seen.by, kRaisedBy.at(name));
      if (capture_file.packets[i].bytes.size() < 21) continue;  // the header is not even read

      const cIPHeader& ip = *c.core.IPHeader();
      EXPECT_EQ(ip.version(), Num(t.at("ip.version")));
      EXPECT_EQ(ip.HeaderLength(), Num(t.at("ip.hdr_len")));
      // The length is kept in a signed 16-bit number, so 40960 reads as -24576. The cast brings
      // back the unsigned value that tshark shows.
      EXPECT_EQ(static_cast<uint16_t>(ip.PacketLength()), Num(t.at("ip.len")));
      EXPECT_EQ(ip.ID(), Num(t.at("ip.id")));
      // Offset() is the whole 16-bit field, with the three flag bits above the 13 offset bits.
      // Flags of 2 with offset 0 give 2 * 8192 = 16384.
      EXPECT_EQ(ip.Offset(), Num(t.at("ip.flags")) * 8192 + Num(t.at("ip.frag_offset")));
      EXPECT_EQ(ip.TimeToLive(), Num(t.at("ip.ttl")));
      EXPECT_EQ(ip.Protocol(), Num(t.at("ip.proto")));
      EXPECT_EQ(ip.Checksum(), Num(t.at("ip.checksum")));
      EXPECT_EQ(text::ToUtf8(ip.SourceIP()), t.at("ip.src"));
      EXPECT_EQ(text::ToUtf8(ip.DestIP()), t.at("ip.dst"));

      if (seen.by == "TCP") {
        const cTCPProtocol& p = *c.tcp;
        EXPECT_EQ(p.SourcePort(), Num(t.at("tcp.srcport")));
        EXPECT_EQ(p.DestPort(), Num(t.at("tcp.dstport")));
        EXPECT_EQ(p.SequenceNumber(), Num(t.at("tcp.seq_raw")));
        EXPECT_EQ(p.AckNumber(), Num(t.at("tcp.ack_raw")));
        EXPECT_EQ(p.flags(), Num(t.at("tcp.flags")));
        EXPECT_EQ(static_cast<uint16_t>(p.Windows()), Num(t.at("tcp.window_size_value")));
        EXPECT_EQ(p.Checksum(), Num(t.at("tcp.checksum")));
        EXPECT_EQ(static_cast<uint16_t>(p.UrgentPointer()), Num(t.at("tcp.urgent_pointer")));
        EXPECT_EQ(seen.data, HexText(t.at("tcp.payload")));
        // tshark writes two hex digits for each payload byte, hence the halving.
        EXPECT_EQ(seen.data_length, static_cast<int32_t>(t.at("tcp.payload").size() / 2));
      } else if (seen.by == "UDP") {
        const cUDPProtocol& p = *c.udp;
        EXPECT_EQ(p.SourcePort(), Num(t.at("udp.srcport")));
        EXPECT_EQ(p.DestPort(), Num(t.at("udp.dstport")));
        EXPECT_EQ(static_cast<uint16_t>(p.HeaderLength()), Num(t.at("udp.length")));
        EXPECT_EQ(p.Checksum(), Num(t.at("udp.checksum")));
        EXPECT_EQ(seen.data, HexText(t.at("data.data")));
        EXPECT_EQ(seen.data_length, static_cast<int32_t>(t.at("data.data").size() / 2));
      } else if (seen.by == "ICMP") {
        const cICMPProtocol& p = *c.icmp;
        EXPECT_EQ(p.TheType(), Num(t.at("icmp.type")));
        EXPECT_EQ(p.code(), Num(t.at("icmp.code")));
        EXPECT_EQ(p.Checksum(), Num(t.at("icmp.checksum")));
        // Only some ICMP types carry an identifier. For the others tshark's column is empty and
        // there is nothing to compare.
        if (!t.at("icmp.ident").empty()) {
          // ID() holds identifier and sequence number as one 32-bit value, identifier in the upper
          // half, and may be negative; hence the cast.
          EXPECT_EQ(static_cast<uint32_t>(p.ID()),
                    Num(t.at("icmp.ident")) * 65536 + Num(t.at("icmp.seq")));
        }
      }
    }
  }
}

// The values the decoders' number widths and names decide, on the same captures.
TEST(NetmonDecoders, WidthsAndNamesOfKnownPackets) {
  const auto names = Lines(ReadAll(Fixture("packets.names")));
  auto file = testing_support::ReadPcapFile(Fixture("packets_raw.pcap"));
  ASSERT_EQ(file.packets.size(), names.size());
  std::map<std::string, std::vector<uint8_t>> packet;
  for (size_t i = 0; i < names.size(); ++i) packet[names[i]] = file.packets[i].bytes;

  Capture c;
  Seen seen = c.Dispatch(packet["tcp_synack"]);
  // One place each for U, A, P, R, S and F, with x where the flag is clear; here ACK and SYN are
  // set.
  EXPECT_EQ(c.tcp->GetTCPFlagStr(), L"xAxxSx");
  // True if at least one of the given flags is set: the packet has SYN but not FIN, as the next
  // line shows.
  EXPECT_TRUE(c.tcp->IsFlagSet(cTCPProtocol::kSYN | cTCPProtocol::kFIN));
  EXPECT_FALSE(c.tcp->IsFlagSet(cTCPProtocol::kFIN));
  EXPECT_EQ(c.tcp->SourcePort(), 65534);
  EXPECT_EQ(c.tcp->SequenceNumber(), 2147483648.0);
  // The window field is 65535, all 16 bits set, which reads as -1 in a signed number. Ports and
  // sequence numbers keep their unsigned values.
  EXPECT_EQ(c.tcp->Windows(), -1);
  EXPECT_EQ(c.tcp->DataOffset(), 0);  // never filled
  EXPECT_EQ(c.core.IPHeader()->SourceIP(), L"192.168.1.2");
  EXPECT_EQ(seen.data, L"");

  seen = c.Dispatch(packet["tcp_all_flags"]);
  EXPECT_EQ(c.tcp->GetTCPFlagStr(), L"UAPRSF");
  // The field is 0x8001, or 32769, and 32769 - 65536 = -32767.
  EXPECT_EQ(c.tcp->UrgentPointer(), -32767);

  // Data offset 8: the payload starts at byte 52; its middle bytes are one
  // code page 936 character.
  seen = c.Dispatch(packet["tcp_offset8"]);
  EXPECT_EQ(seen.data, L"ab中!");
  // Five bytes but four characters, since the length counts bytes.
  EXPECT_EQ(seen.data_length, 5);
  EXPECT_EQ(c.core.IPHeader()->ID(), 65535);

  seen = c.Dispatch(packet["udp_28"]);
  // 20 bytes of IP header and 8 of UDP leave nothing of the 28. The event is raised all the same,
  // with an empty payload.
  EXPECT_EQ(seen.data, L"");
  EXPECT_EQ(seen.data_length, 0);
  seen = c.Dispatch(packet["udp_29"]);
  EXPECT_EQ(seen.data, L"Z");

  c.Dispatch(packet["udp_long"]);
  EXPECT_EQ(c.core.IPHeader()->PacketLength(), 40960 - 65536);

  c.Dispatch(packet["icmp_echo"]);
  EXPECT_EQ(c.icmp->TheType(), 8);
  EXPECT_EQ(c.icmp->GetICMPTypeStr(), L"Echo Request");
  EXPECT_EQ(c.icmp->GetICMPCodeStr(), L"N/A");
  c.Dispatch(packet["icmp_3_13"]);
  EXPECT_EQ(c.icmp->GetICMPTypeStr(), L"Destination Unreachable");
  // The type has named codes but this one is not among them, which gives an empty text. "N/A" is
  // kept for types without any code names.
  EXPECT_EQ(c.icmp->GetICMPCodeStr(), L"");
  c.Dispatch(packet["icmp_200"]);
  EXPECT_EQ(c.icmp->GetICMPTypeStr(), L"Reserved");
  // The upper half is the identifier 0x8000 and the lower half the sequence number 2, so as a
  // signed number the value is negative.
  EXPECT_EQ(c.icmp->ID(), static_cast<int32_t>(0x80000002u));
}

// Two kinds of missing code name are kept apart: a type without code names gives "N/A", while an
// unknown code of a type that has them, such as 3/5 or 12/1, gives an empty text.
TEST(NetmonDecoders, IcmpNames) {
  struct Case {
    int type, code;
    const wchar_t* type_name;
    const wchar_t* code_name;
  } cases[] = {
      {0, 0, L"Echo Reply", L"N/A"},
      {2, 0, L"Reserved", L"N/A"},
      {3, 3, L"Destination Unreachable", L"Port Unreachable"},
      {3, 5, L"Destination Unreachable", L""},
      {5, 3, L"Redirect", L"Redirect TOS Host"},
      {11, 1, L"Time Exceeded", L"Reassembly Timeout"},
      {12, 0, L"Parameter Problem", L"Problem With Option"},
      {12, 1, L"Parameter Problem", L""},
      {19, 0, L"Reserved (security)", L"N/A"},
      {29, 0, L"Reserved (robustness experiment)", L"N/A"},
      {39, 0, L"SKIP Algorithm Discovery_protocol", L"N/A"},
      {40, 0, L"IPsec Security Failures", L"N/A"},
      {41, 0, L"Reserved", L"N/A"},
      {255, 255, L"Reserved", L"N/A"},
  };
  cICMPProtocol p;
  for (const auto& c : cases) {
    // The fields are set directly, so the names can be checked for pairs that no fixture packet
    // holds.
    p.SetTheType(c.type);
    p.SetCode(c.code);
    EXPECT_EQ(p.GetICMPTypeStr(), c.type_name) << c.type;
    EXPECT_EQ(p.GetICMPCodeStr(), c.code_name) << c.type << "/" << c.code;
  }
}

// Packets built here around one TCP header: what the length and offset
// fields of the IPv4 and TCP headers claim against the bytes received.
std::vector<uint8_t> TcpPacket(uint8_t ihl_words, uint8_t tcp_words, size_t payload,
                               uint16_t fragment = 0) {
  // The buffer has room for at least a 20-byte IP header even when ihl_words claims less, so the
  // writes below stay inside it. With 15 words it is 60 + 20 bytes plus payload. The filler 0x5A
  // is the letter Z, which the payload check looks for.
  std::vector<uint8_t> p(std::max<size_t>(ihl_words, 5) * 4 + 20 + payload, 0x5A);
  p[0] = static_cast<uint8_t>(0x40 | ihl_words);
  // Bytes 6 and 7 hold the flags and the fragment offset: 0x2000 is "more fragments" at offset 0,
  // 0x2001 the same flag at a later offset.
  p[6] = static_cast<uint8_t>(fragment >> 8);
  p[7] = static_cast<uint8_t>(fragment);
  p[9] = 6;
  const size_t at = std::max<size_t>(ihl_words, 5) * 4;
  p[at] = 0x04;  // source port 1025
  p[at + 1] = 0x01;
  // The data offset sits in the upper four bits and counts 4-byte words, so 5 means a 20-byte TCP
  // header.
  p[at + 12] = static_cast<uint8_t>(tcp_words << 4);
  return p;
}

TEST(NetmonDecoders, LengthFieldsNeverLeadPastTheBytesReceived) {
  // The received count, the buffer and the header fields each limit the payload. Of 60 bytes with
  // 45 received, 45 - 40 = 5 are payload; a count of 1500 for a 42-byte buffer still gives only 2.
  // A bad IP header length or a cut TCP header raises nothing, whereas a bad TCP data offset
  // raises the event with an empty payload.
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    int32_t received;  // -1: the whole packet
    bool raised;
    int32_t data_length;
  } cases[] = {
      {"header length 5", TcpPacket(5, 5, 3), -1, true, 3},
      {"header length 4 (below 20 bytes)", TcpPacket(4, 5, 3), -1, false, 0},
      {"header length 0", TcpPacket(0, 5, 3), -1, false, 0},
      {"header length 15 past the packet", TcpPacket(15, 5, 0), 40, false, 0},
      {"later fragment", TcpPacket(5, 5, 3, 0x2001), -1, false, 0},
      {"first fragment of several", TcpPacket(5, 5, 3, 0x2000), -1, true, 3},
      {"data offset 3", TcpPacket(5, 3, 3), -1, true, 0},
      {"data offset 15 past the packet", TcpPacket(5, 15, 3), -1, true, 0},
      {"data offset 6 exactly to the end", TcpPacket(5, 6, 4), -1, true, 0},
      {"received count below the buffer", TcpPacket(5, 5, 20), 45, true, 5},
      {"received count cuts the header", TcpPacket(5, 5, 20), 39, false, 0},
      {"received count past the buffer", TcpPacket(5, 5, 2), 1500, true, 2},
      {"received count negative", TcpPacket(5, 5, 2), -5, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new plug-in for each case, so that its source port is still 0 if the packet is refused.
    auto tcp = std::make_shared<cTCPProtocol>();
    Seen seen;
    auto sub = tcp->RecievedPacket.Subscribe([&](auto&, cTCPProtocol& p, const cPacketData& d) {
      seen = {"TCP", d.Text(), p.DataLength()};
      EXPECT_EQ(d.Size(), static_cast<size_t>(p.DataLength()));
    });
    // An empty header object: the plug-in is called without the capture core, so it has to work
    // out the positions from the packet's own bytes.
    auto header = std::make_shared<cIPHeader>();
    int32_t received = c.received == -1 ? static_cast<int32_t>(c.packet.size()) : c.received;
    tcp->PacketArrived(header, ByteView(c.packet), received);
    EXPECT_EQ(seen.by == "TCP", c.raised);
    EXPECT_EQ(tcp->SourcePort(), c.raised ? 1025 : 0);  // no field touched otherwise
    if (c.raised) {
      EXPECT_EQ(seen.data_length, c.data_length);
      EXPECT_EQ(seen.data, std::wstring(static_cast<size_t>(c.data_length), L'Z'));
    }
  }
}

TEST(NetmonDecoders, UdpAndIcmpNeedTheirWholeEightByteHeader) {
  for (int protocol : {1, 17}) {
    // One byte short of 20 + 8. The byte added below completes the header, and the event comes
    // although the UDP length field is 0.
    std::vector<uint8_t> p(27, 0);
    p[0] = 0x45;
    p[9] = static_cast<uint8_t>(protocol);
    Capture c;
    EXPECT_EQ(c.Dispatch(p).by, "");
    p.push_back(0);
    EXPECT_EQ(c.Dispatch(p).by, protocol == 1 ? "ICMP" : "UDP");
  }
}

// A plug-in that only notes what reaches it.
struct Recorder : IProtocolPlugin {
  cCaptureCore* capture = nullptr;
  int calls = 0;
  int32_t last_count = 0;
  cCaptureCore* ProtocolInterface() const override { return capture; }
  // Keeps a plain pointer and does not own the capture, so it is good only as long as the capture
  // lives.
  void SetProtocolInterface(cCaptureCore* c) override { capture = c; }
  void PacketArrived(std::shared_ptr<cIPHeader>&, ByteView, int32_t count) override {
    ++calls;
    last_count = count;
  }
};

// A zeroed IPv4 packet from 10.0.0.x with a 20-byte header. Its total length field stays 0, so
// dispatching goes by the size of the buffer.
std::vector<uint8_t> Packet(uint8_t protocol, size_t size, uint8_t last_address_byte = 1) {
  std::vector<uint8_t> p(size, 0);
  p[0] = 0x45;
  p[9] = protocol;
  p[12] = 10;
  p[15] = last_address_byte;
  return p;
}

TEST(NetmonDispatch, FirstPluginOfTheProtocolTakesThePacket) {
  cCaptureCore core;
  auto first = std::make_shared<Recorder>();
  auto second = std::make_shared<Recorder>();
  auto other = std::make_shared<Recorder>();
  core.AddinProtocol(first, L"TCP", 6);
  core.AddinProtocol(other, L"UDP", 17);
  try {
    core.AddinProtocol(second, L"TCP again", 6);
    // Reached only if the second registration under 6 is accepted. Error 457 is the list's refusal
    // of a key already in use.
    ADD_FAILURE() << "a second plug-in under 6 was taken";
  } catch (const errors::KorvantaError& e) {
    EXPECT_EQ(e.number(), 457);
  }
  EXPECT_EQ(second->capture, &core);  // set before the refusal
  EXPECT_EQ(core.Protocols().Count(), 2);

  // A bare 20-byte header reaches nothing.
  EXPECT_FALSE(core.DispatchPacket(Packet(6, 20)));
  EXPECT_EQ(first->calls, 0);
  // 21 bytes are decoded and dispatched, to the first plug-in only.
  EXPECT_TRUE(core.DispatchPacket(Packet(6, 21)));
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(first->last_count, 21);
  EXPECT_EQ(second->calls, 0);
  EXPECT_EQ(other->calls, 0);
  // No plug-in for the protocol: dropped.
  EXPECT_TRUE(core.DispatchPacket(Packet(50, 60)));
  // Still the one call from before. The packet counts as handled, since dispatching returned true,
  // but no plug-in got it.
  EXPECT_EQ(first->calls + other->calls, 1);
  EXPECT_TRUE(core.DispatchPacket(Packet(17, 1500)));
  EXPECT_EQ(other->last_count, 1500);
}

TEST(NetmonDispatch, ListenersKeepingTheHeaderSeeItRefilled) {
  Capture c;
  std::shared_ptr<cIPHeader> kept;
  auto sub = c.udp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>& h, cUDPProtocol&, const cPacketData&) {
        // Keeps the pointer from the first packet only, so that the check after the second packet
        // looks at the same object.
        if (!kept) kept = h;
      });
  c.Dispatch(Packet(17, 28, 1));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->SourceIP(), L"10.0.0.1");
  c.Dispatch(Packet(17, 28, 2));
  // The core has a single header object and refills it. A listener that needs the values later
  // must copy them, not the pointer.
  EXPECT_EQ(kept.get(), c.core.IPHeader().get());
  EXPECT_EQ(kept->SourceIP(), L"10.0.0.2");
}

// The list may hold the only reference to the plug-in being called: a
// listener that removes the plug-in's entry does not end it under its own
// call, and the next packet of that protocol reaches nothing.
TEST(NetmonDispatch, AListenerMayDetachThePluginThatCallsIt) {
  cCaptureCore core;
  // The plug-in is created in the call, so once the local pointer below is reset the list holds
  // the only reference.
  core.AddinProtocol(std::make_shared<cUDPProtocol>(), L"UDP", 17);
  auto udp = std::static_pointer_cast<cUDPProtocol>(core.Protocols().Item(17)->ProtocolPlugin);
  // Watches the plug-in's lifetime without prolonging it.
  std::weak_ptr<cUDPProtocol> weak = udp;
  int heard = 0;
  int32_t port_after = -1;
  auto sub = udp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>&, cUDPProtocol& p, const cPacketData& d) {
        ++heard;
        // Drops the list's reference while the plug-in is still raising its event. The dispatch
        // has to hold a reference of its own, or the plug-in would be destroyed here and the next
        // line would read freed memory.
        core.Protocols().Remove(17);
        port_after = p.SourcePort();  // the plug-in and its packet are still whole
        EXPECT_EQ(d.Size(), 4u);
      });
  // Without this the test's own pointer would keep the plug-in alive and the check would prove
  // nothing.
  udp.reset();
  auto packet = Packet(17, 32);
  // Bytes 20 and 21 are the first two of the UDP header, the source port, so it decodes as 0x1234.
  packet[20] = 0x12;
  packet[21] = 0x34;
  EXPECT_TRUE(core.DispatchPacket(ByteView(packet)));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(port_after, 0x1234);
  EXPECT_TRUE(weak.expired());  // ended once the hand-over was over
  // Still true: the packet is long enough and gets decoded, but no entry for 17 is left to receive
  // it.
  EXPECT_TRUE(core.DispatchPacket(ByteView(packet)));
  EXPECT_EQ(heard, 1);
}

// A line per event with what its listener reads, for comparing two runs.
std::vector<std::wstring> Journal(Capture& c, const std::function<void()>& run,
                                  const std::function<void(const std::string&)>& on_event = {}) {
  std::vector<std::wstring> lines;
  auto header = [](const cIPHeader& h) {
    return h.SourceIP() + L">" + h.DestIP() + L" " + std::to_wstring(h.PacketLength()) + L" " +
           std::to_wstring(h.ID()) + L" ";
  };
  auto t = c.tcp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>& h, cTCPProtocol& p, const cPacketData& d) {
        lines.push_back(L"TCP " + header(*h) + std::to_wstring(p.SourcePort()) + L">" +
                        std::to_wstring(p.DestPort()) + L" " + p.GetTCPFlagStr() + L" " +
                        std::to_wstring(p.DataLength()) + L" " + d.Text());
        // Called after the line is added, so the packet during which a listener detaches the
        // plug-in is itself still in the journal.
        if (on_event) on_event("TCP");
      });
  auto u = c.udp->RecievedPacket.Subscribe(
      [&](std::shared_ptr<cIPHeader>& h, cUDPProtocol& p, const cPacketData& d) {
        lines.push_back(L"UDP " + header(*h) + std::to_wstring(p.SourcePort()) + L">" +
                        std::to_wstring(p.DestPort()) + L" " + std::to_wstring(p.DataLength()) +
                        L" " + d.Text());
        if (on_event) on_event("UDP");
      });
  auto i = c.icmp->RecievedPacket.Subscribe([&](std::shared_ptr<cIPHeader>& h, cICMPProtocol& p) {
    lines.push_back(L"ICMP " + header(*h) + p.GetICMPTypeStr() + L" " + p.GetICMPCodeStr());
    if (on_event) on_event("ICMP");
  });
  // The dispatching runs while the three local subscriptions exist; they go when the function
  // returns.
  run();
  return lines;
}

// A row of packets (a capture file's) is handled exactly as its packets one
// by one: the same events in the same order with the same fields, runts
// and empty records passed over, also when a listener detaches a plug-in
// halfway through the row. The row is longer than the distance read ahead.
TEST(NetmonDispatch, ARowOfPacketsIsHandledAsItsPacketsOneByOne) {
  auto file = testing_support::ReadPcapFile(Fixture("packets_raw.pcap"));
  ASSERT_TRUE(file.ok);
  std::vector<ByteView> row;
  size_t taken = 0;
  for (int round = 0; round < 3; ++round) {
    for (const auto& p : file.packets) {
      // Only a view of the bytes, so file must stay alive and unchanged while the row is in use.
      row.push_back(ByteView(p.bytes));
      // The same limit that dispatching applies: 20 bytes or fewer are passed over and not
      // counted.
      if (p.bytes.size() >= 21) ++taken;
    }
    row.push_back(ByteView());
  }
  for (bool detach : {false, true}) {
    SCOPED_TRACE(detach ? "UDP detached at its second packet" : "all attached");
    int udp_seen = 0;
    auto detacher = [&](Capture& c) {
      // The core is kept as a pointer, because the parameter c is gone by the time the returned
      // callback runs.
      return [&, core = &c.core](const std::string& by) {
        // Events are counted only when detaching is wanted. At the second UDP event the entry is
        // removed, and the UDP packets after it reach nothing.
        if (detach && by == "UDP" && ++udp_seen == 2) core->Protocols().Remove(17);
      };
    };
    // Each run needs a capture of its own, since the first may have removed its UDP plug-in.
    Capture single, batched;
    size_t dispatched = 0;
    udp_seen = 0;
    const auto one_by_one = Journal(
        single,
        [&] {
          for (const auto& p : row) dispatched += single.core.DispatchPacket(p);
        },
        detacher(single));
    // The count is the same with UDP detached, because a packet without a plug-in still counts as
    // dispatched.
    EXPECT_EQ(dispatched, taken);
    // Reset again, or the second run would start past two and never detach.
    udp_seen = 0;
    const auto in_a_row = Journal(
        batched, [&] { dispatched = batched.core.DispatchPackets(row); }, detacher(batched));
    EXPECT_EQ(dispatched, taken);
    EXPECT_EQ(in_a_row, one_by_one);
    // One round can raise at most one event per packet, so a longer journal proves that later
    // rounds raised events too.
    EXPECT_GT(one_by_one.size(), file.packets.size());
    EXPECT_EQ(batched.core.DispatchPackets({}), 0u);
  }
}

TEST(NetmonDispatch, ProtocolListIsKeyedByTheNumbersText) {
  cProtocols list;
  auto entry = [](const wchar_t* name, int32_t id) {
    auto e = std::make_shared<cProtocol>();
    e->ProtocolName = name;
    e->ProtocolID = id;
    return e;
  };
  list.Add(entry(L"TCP", 6), 6);
  list.Add(entry(L"UDP", 17), 17);
  list.Add(entry(L"ICMP", 1), 1);
  list.Add(entry(L"minus", -3), -3);
  EXPECT_EQ(list.Count(), 4);
  ASSERT_TRUE(list.Item(17));
  EXPECT_EQ(list.Item(17)->ProtocolName, L"UDP");
  EXPECT_EQ(list.Item(2), nullptr);
  EXPECT_TRUE(list.ItemExists(-3));
  // 65542 has the same low 16 bits as 6. It must not be found, so the number is not cut down to 16
  // bits on its way to the key.
  EXPECT_FALSE(list.ItemExists(65536 + 6));  // "65542" is no key
  std::wstring order;
  for (const auto& e : list.Entries()) order += e->ProtocolName + L" ";
  // Entries come in the order they were added, not by number.
  EXPECT_EQ(order, L"TCP UDP ICMP minus ");
  list.Remove(17);
  EXPECT_FALSE(list.ItemExists(17));
  EXPECT_EQ(list.Count(), 3);
  struct Refusal {
    std::function<void()> call;
    int32_t number;
  } refusals[] = {{[&] { list.Add(entry(L"again", 6), 6); }, 457},
                  {[&] { list.Remove(17); }, 5}};
  // Adding a key twice is refused with 457 and removing an absent one with 5. The count checked
  // afterwards shows that neither refusal changed the list.
  for (const auto& r : refusals) {
    try {
      r.call();
      ADD_FAILURE() << "not refused";
    } catch (const errors::KorvantaError& e) {
      EXPECT_EQ(e.number(), r.number);
    }
  }
  EXPECT_EQ(list.Count(), 3);
}

TEST(NetmonDispatch, PluginsPassTheirCapturesSocketErrorOn) {
  auto tcp = std::make_shared<cTCPProtocol>();
  cCaptureCore* own = tcp->ProtocolInterface();
  ASSERT_NE(own, nullptr);  // a capture object of its own, never opened
  std::vector<std::wstring> errors_seen;
  auto sub = tcp->SocketError.Subscribe([&](const std::wstring& s) { errors_seen.push_back(s); });
  {
    // The capture lives only in this block, so it ends while the plug-in is still attached to it.
    cCaptureCore core;
    core.AddinProtocol(tcp, L"TCP", 6);
    EXPECT_EQ(tcp->ProtocolInterface(), &core);
    core.SocketError.Raise(L"不能创建套接字。");
    EXPECT_EQ(errors_seen, std::vector<std::wstring>{L"不能创建套接字。"});
  }
  // The capture ended first: the plug-in is back on an unopened one of its own.
  ASSERT_NE(tcp->ProtocolInterface(), nullptr);
  // Raised on the plug-in's own capture. The second text in errors_seen shows that the plug-in
  // listens there again and does not hold a pointer to the destroyed one.
  tcp->ProtocolInterface()->SocketError.Raise(L"again");
  EXPECT_EQ(errors_seen.size(), 2u);
}

TEST(NetmonHeader, PropertiesAndConversions) {
  cIPHeader h;
  const uint8_t bytes[4] = {0xC0, 0xA8, 0x01, 0x02};
  uint32_t address;
  // Copied byte for byte, so the number holds the address in memory order, the way it stands in a
  // packet.
  std::memcpy(&address, bytes, 4);
  EXPECT_EQ(basWinsock::AddressToText(address), L"192.168.1.2");
  h.SetSourceAddress(address);
  EXPECT_EQ(h.SourceIP(), L"192.168.1.2");
  // Sets the text alone. The numeric address keeps its earlier value, so the two can differ after
  // this call.
  h.SetSourceIP(L"text only");
  EXPECT_EQ(h.SourceIP(), L"text only");
  EXPECT_EQ(h.SourceAddress(), address);
  h.SetDestAddress(0xFFFFFFFFu);
  EXPECT_EQ(h.DestIP(), L"255.255.255.255");
  h.SetDestAddress(0);
  EXPECT_EQ(h.DestIP(), L"0.0.0.0");

  // 255 and 0 are the ends of the byte range and are accepted. The calls listed below go beyond it
  // and are refused with an overflow error.
  h.SetTypeOfService(255);
  h.SetProtocol(0);
  EXPECT_EQ(h.TypeOfService(), 255);
  cICMPProtocol icmp;
  const std::function<void()> out_of_range[] = {
      [&] { h.SetTypeOfService(256); }, [&] { h.SetTypeOfService(-1); },
      [&] { h.SetProtocol(300); },      [&] { icmp.SetTheType(256); },
      [&] { icmp.SetCode(-1); },
  };
  for (const auto& call : out_of_range) {
    try {
      call();
      ADD_FAILURE() << "taken";
    } catch (const errors::KorvantaError& e) {
      EXPECT_EQ(e.number(), errors::kOverflow);
    }
  }
  // The refused calls left the earlier value in place.
  EXPECT_EQ(h.TypeOfService(), 255);

  // A negative 16-bit number gets 65536 added, so -1 gives 65535 and -32768 gives 32768; other
  // values pass unchanged. The 32-bit form adds 4294967296 and returns a double, since the result
  // may not fit a signed 32-bit number.
  EXPECT_EQ(basRawSocket::UnsignedIntegerToLong(-1), 65535);
  EXPECT_EQ(basRawSocket::UnsignedIntegerToLong(-32768), 32768);
  EXPECT_EQ(basRawSocket::UnsignedIntegerToLong(32767), 32767);
  EXPECT_EQ(basRawSocket::UnsignedLongToDouble(-1), 4294967295.0);
  EXPECT_EQ(basRawSocket::UnsignedLongToDouble(INT32_MIN), 2147483648.0);
  EXPECT_EQ(basRawSocket::UnsignedLongToDouble(7), 7.0);
  EXPECT_EQ(basRawSocket::HighNibble(0x4F), 4);
  EXPECT_EQ(basRawSocket::LowNibble(0x4F), 15);
}

// TypeOfService is not decoded: it keeps the value somebody set.
TEST(NetmonHeader, TypeOfServiceKeepsItsValueAcrossPackets) {
  Capture c;
  c.core.IPHeader()->SetTypeOfService(7);
  auto p = Packet(17, 28);
  // Byte 1 of the IPv4 header is the type of service. It differs from the 7 set above, so a
  // decoder that read it would be noticed.
  p[1] = 0xB8;
  c.Dispatch(p);
  EXPECT_EQ(c.core.IPHeader()->TypeOfService(), 7);
}

TEST(NetmonPcap, EthernetFramesGiveTheSamePacketsAsRawOnes) {
  auto raw = testing_support::ReadPcapFile(Fixture("packets_raw.pcap"));
  auto eth = testing_support::ReadPcapFile(Fixture("packets_eth.pcap"));
  ASSERT_TRUE(raw.ok);
  ASSERT_TRUE(eth.ok);
  EXPECT_EQ(raw.link_type, 101u);
  EXPECT_EQ(eth.link_type, 1u);
  ASSERT_EQ(raw.packets.size(), eth.packets.size());  // ARP passed over, VLAN unwrapped
  for (size_t i = 0; i < raw.packets.size(); ++i) {
    EXPECT_EQ(raw.packets[i].bytes, eth.packets[i].bytes) << i;
    EXPECT_EQ(raw.packets[i].seconds, eth.packets[i].seconds) << i;
    EXPECT_EQ(raw.packets[i].fraction, eth.packets[i].fraction) << i;
  }
  // The capture kept 28 bytes of a 40960-byte packet.
  const auto names = Lines(ReadAll(Fixture("packets.names")));
  // If the name is missing, the result equals names.size(), which the check on the next line stops
  // before it is used as an index.
  size_t long_one = std::find(names.begin(), names.end(), "udp_long") - names.begin();
  ASSERT_LT(long_one, raw.packets.size());
  // wire_length is the size the packet had on the network, while bytes holds only what the capture
  // kept.
  EXPECT_EQ(raw.packets[long_one].wire_length, 40960u);
  EXPECT_EQ(raw.packets[long_one].bytes.size(), 28u);

  // A file cut inside a record keeps the packets before it.
  auto bytes = ReadAll(Fixture("packets_raw.pcap"));
  // Three bytes off the end damage the last record only, so exactly one packet is lost, and ok
  // reports that the file was incomplete.
  bytes.resize(bytes.size() - 3);
  auto cut = testing_support::ReadPcap(ByteView(bytes));
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.packets.size(), raw.packets.size() - 1);
  // Spoils the first byte of the file's opening magic number, without which the reader cannot
  // recognise the format and returns no packets.
  bytes[0] ^= 0xFF;
  EXPECT_TRUE(testing_support::ReadPcap(ByteView(bytes)).packets.empty());
}

}  // namespace
