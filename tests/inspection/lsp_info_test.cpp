// The Winsock catalog's records: "PackedCatalogItem" values written by a
// Python struct writer (fixtures/lsp_catalog_items.sh), the version and chain
// helpers and the system-provider test.
#include "inspection/lsp_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "inspection/lsp_control.h"
#include "support/test_support.h"

namespace {

// Reads one fixture file and parses it. The check is an EXPECT because a fatal ASSERT cannot be
// used in a function that returns a value; an empty file then goes through the parser as well.
basLSP::PackedCatalogItem Item(const std::wstring& name) {
  std::vector<uint8_t> bytes =
      testing_support::ReadAll(testing_support::FixtureDir("inspection") + L"lsp\\" + name);
  EXPECT_FALSE(bytes.empty()) << "fixture missing";
  return basLSP::ReadPackedCatalogItem(ByteView(bytes));
}

// Joins the path and the protocol record into the type whose views the tests check. HasInfo is not
// carried over, so a caller that cares whether the record was complete must look at the item
// itself.
cLSPInfo InfoOf(const basLSP::PackedCatalogItem& item) {
  cLSPInfo info;
  info.ProviderPath = item.ProviderPath;
  info.ProtocolName = item.Info.szProtocol;
  info.Record = item.Info;
  return info;
}

TEST(LspCatalogItem, BaseEntry) {
  auto item = Item(L"base_tcp.bin");
  ASSERT_TRUE(item.HasInfo);
  cLSPInfo info = InfoOf(item);
  EXPECT_EQ(info.ProviderPath, L"%SystemRoot%\\system32\\mswsock.dll");
  EXPECT_EQ(info.ProtocolName, L"MSAFD Tcpip [TCP/IP]");
  EXPECT_EQ(info.CatalogEntryId(), 1001u);
  // The Winsock constants of TCP over IPv4: AF_INET is 2, SOCK_STREAM 1 and IPPROTO_TCP 6. The 16
  // below is the size of a sockaddr_in.
  EXPECT_EQ(info.AddressFamily(), 2);
  EXPECT_EQ(info.SocketType(), 1);
  EXPECT_EQ(info.Protocol(), 6);
  EXPECT_EQ(info.MaxSockAddr(), 16);
  EXPECT_EQ(info.version().StringVersion(), L"2.2");
  // The major version is the high byte: 2 * 256 + 2 = 514, or 0x0202.
  EXPECT_EQ(info.version().IntegerVersion(), 514);
  // In Winsock a chain length of 1 marks a base provider, 0 a layered one and more than 1 a chain.
  // The single entry here is the provider's own catalog id.
  EXPECT_EQ(info.ProtocolChain().ChainType(), 1);
  EXPECT_EQ(info.ProtocolChain().ChainEntry(0), 1001u);
  // Service flags 0x20066: bits 1, 2, 5, 6 and 17.
  EXPECT_FALSE(info.Connectionless());
  // 0x20066 is 0x20000 + 0x40 + 0x20 + 0x4 + 0x2: installable file system handles, expedited data,
  // graceful close, guaranteed order and guaranteed delivery.
  EXPECT_TRUE(info.GuaranteedDelivery());
  EXPECT_TRUE(info.GuaranteedOrder());
  EXPECT_FALSE(info.MessageOriented());
  EXPECT_TRUE(info.GracefulClose());
  EXPECT_TRUE(info.ExpeditedData());
  EXPECT_TRUE(info.UsesInstallableFileSystemHandles());
  EXPECT_FALSE(info.PartialMessage());
  // This flag and MultipleProtoEntries belong to the record's provider flags, a field separate
  // from the service flags, so 0x20066 says nothing about them.
  EXPECT_TRUE(info.MatchesProtocolZero());
  EXPECT_FALSE(info.MultipleProtoEntries());
  EXPECT_TRUE(IsSystemLSP(info));
}

TEST(LspCatalogItem, LayeredEntryAndChain) {
  cLSPInfo layered = InfoOf(Item(L"layered.bin"));
  EXPECT_EQ(layered.ProviderPath, L"C:\\Program Files\\Layer\\layer.dll");
  EXPECT_EQ(layered.ProtocolChain().ChainType(), 0);
  // A layered entry has no chain of its own; its length of 0 is both its type and its count.
  EXPECT_EQ(layered.ProtocolChain().ChainEntryCount(), 0);
  EXPECT_TRUE(layered.MultipleProtoEntries());
  EXPECT_FALSE(IsSystemLSP(layered));

  cLSPInfo chain = InfoOf(Item(L"chain.bin"));
  EXPECT_EQ(chain.ProviderPath, L"C:\\lsp\\分层.dll");  // ANSI path, code page 936
  EXPECT_EQ(chain.ProtocolName, L"分层 over TCP");      // the record's UTF-16 name
  cProtocolChain c = chain.ProtocolChain();
  EXPECT_EQ(c.ChainType(), 2);
  EXPECT_EQ(c.ChainEntryCount(), 2);
  EXPECT_EQ(c.ChainEntry(0), 1010u);
  EXPECT_EQ(c.ChainEntry(1), 1001u);
  // An index outside the chain, past its end or negative, gives 0 rather than an error.
  EXPECT_EQ(c.ChainEntry(2), 0u);
  EXPECT_EQ(c.ChainEntry(-1), 0u);
  EXPECT_EQ(chain.version().StringVersion(), L"1.1");
  // Every flag of the record is set: each view reads its own bit.
  for (bool flag : {chain.Connectionless(),
                    chain.GuaranteedDelivery(),
                    chain.GuaranteedOrder(),
                    chain.MessageOriented(),
                    chain.PseudoStream(),
                    chain.GracefulClose(),
                    chain.ExpeditedData(),
                    chain.ConnectData(),
                    chain.DisconnectData(),
                    chain.SupportBroadcast(),
                    chain.SupportMultipoint(),
                    chain.MultipointControlPlane(),
                    chain.MultipointDataPlane(),
                    chain.QoSSupport(),
                    chain.UnidirectionalSend(),
                    chain.UnidirectionalRecv(),
                    chain.UsesInstallableFileSystemHandles(),
                    chain.PartialMessage(),
                    chain.MultipleProtoEntries(),
                    chain.RecommendedProtoEntry(),
                    chain.MatchesProtocolZero()})
    EXPECT_TRUE(flag);
}

TEST(LspCatalogItem, ShortOrDamagedValuesGiveEmptyTexts) {
  auto cut = Item(L"short.bin");  // ends inside the protocol record
  // The path comes before the record and is complete, so it is returned even though the record is
  // cut off.
  EXPECT_EQ(cut.ProviderPath, L"C:\\lsp\\short.dll");
  EXPECT_FALSE(cut.HasInfo);
  EXPECT_EQ(cut.Info.szProtocol, L"");
  // A record that was not read gives chain type 0, the same as a real layered entry. Only HasInfo
  // tells the two apart.
  EXPECT_EQ(InfoOf(cut).ProtocolChain().ChainType(), 0);

  auto endless = Item(L"no_path_end.bin");  // the path fills its 260 bytes without an end
  // Without a terminating zero the path is dropped as a whole, not cut at 260 characters; the
  // record behind it is still read.
  EXPECT_EQ(endless.ProviderPath, L"");
  EXPECT_TRUE(endless.HasInfo);

  // The path takes 260 bytes and a WSAPROTOCOL_INFOW 628, so a full item has 888 and 887 is one
  // byte short. Bytes of 'A' contain no zero, which leaves the path empty even where all its 260
  // bytes are present.
  for (size_t n : {0u, 1u, 259u, 260u, 887u}) {
    std::vector<uint8_t> bytes(n, 'A');
    auto item = basLSP::ReadPackedCatalogItem(ByteView(bytes));
    EXPECT_EQ(item.ProviderPath, L"") << n;
    EXPECT_FALSE(item.HasInfo) << n;
  }
}

TEST(LspCatalogItem, WinsockVersionTexts) {
  cWinsockVersion v;
  v.SetStringVersion(L"2.2");
  EXPECT_EQ(v.IntegerVersion(), 514);
  EXPECT_EQ(v.Major(), 2);
  EXPECT_EQ(v.Minor(), 2);
  v.SetStringVersion(L"255.1");
  // 255 is the largest value that fits a part: 255 * 256 + 1 = 0xFF01.
  EXPECT_EQ(v.IntegerVersion(), 0xFF01);
  // Each setter replaces its own byte and keeps the other: 0xFF01 becomes 0xFF07 here, then 0x0107
  // through SetMajor(1).
  v.SetMinor(7);
  EXPECT_EQ(v.StringVersion(), L"255.7");
  v.SetMajor(1);
  EXPECT_EQ(v.IntegerVersion(), 0x0107);
  // Refused are a missing or second dot, empty or non-numeric parts, a part above 255 and a part
  // of 0, so "2.0" is no valid version here.
  for (const wchar_t* bad : {L"2", L"2.0", L"256.1", L"1.2.3", L"", L".", L"a.b", L"0.1"}) {
    try {
      v.SetStringVersion(bad);
      ADD_FAILURE() << "accepted " << text::ToUtf8(bad);
    } catch (const errors::KorvantaError& e) {
      EXPECT_EQ(e.description(), std::wstring(L"The version, ") + bad + L" is invalid");
    }
  }
  EXPECT_EQ(v.IntegerVersion(), 0x0107);  // a refused text changes nothing
}

TEST(LspCatalogItem, ByteHelpersAndSystemProviders) {
  EXPECT_EQ(basLSP::LoByte(0x1234), 0x34);
  EXPECT_EQ(basLSP::HiByte(0x1234), 0x12);
  // The high byte comes first, the reverse of the Win32 macro MAKEWORD, which takes the low byte
  // first.
  EXPECT_EQ(basLSP::MakeWord(0x12, 0x34), 0x1234);
  // Little-endian UTF-16 with its terminator; the text ends before the zero character.
  const uint8_t wide[] = {'T', 0, 'C', 0, 'P', 0, 0, 0};
  EXPECT_EQ(basLSP::WideBufferToText(ByteView(wide, sizeof(wide))), L"TCP");
  struct Case {
    const wchar_t* path;
    bool system;
  };
  // The stored text is compared, ignoring case and without expanding it: mswsock.dll matches
  // behind %SystemRoot% but not behind C:\Windows. FwcWsp.dll is accepted although it lies outside
  // system32.
  for (const auto& c : {Case{L"%SystemRoot%\\System32\\MSWSOCK.DLL", true},
                        Case{L"%systemroot%\\system32\\winrnr.dll", true},
                        Case{L"C:\\Program Files\\ISA\\FwcWsp.dll", true},
                        Case{L"C:\\Windows\\system32\\mswsock.dll", false},
                        Case{L"C:\\lsp\\layer.dll", false}, Case{L"", false}}) {
    cLSPInfo info;
    info.ProviderPath = c.path;
    EXPECT_EQ(IsSystemLSP(info), c.system) << text::ToUtf8(c.path);
  }
}

}  // namespace

namespace {

TEST(LspCatalogItem, EntryNames) {
  // Catalog keys are named by their number, padded with zeros to 12 digits.
  EXPECT_EQ(basLSP::EntryName(1), L"000000000001");
  EXPECT_EQ(basLSP::EntryName(123), L"000000000123");
  EXPECT_EQ(basLSP::EntryNumber(L"000000000004"), 4);
  // The padding is optional when reading. Anything but plain digits, including a sign, a space or
  // an empty text, gives -1.
  EXPECT_EQ(basLSP::EntryNumber(L"4"), 4);
  for (const wchar_t* bad : {L"", L"00000000000x", L"-1", L" 1"})
    EXPECT_EQ(basLSP::EntryNumber(bad), -1) << text::ToUtf8(bad);
}

}  // namespace
