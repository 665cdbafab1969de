// The port-name table: its line rules, and where LoadPorts finds the data.
#include "netmon/ports.h"

#include <gtest/gtest.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

using basPorts::PortNameEntry;
using testing_support::FixtureDir;
using testing_support::ReadAll;
using testing_support::TempFolder;

constexpr wchar_t kResource[] = L"ABFBC045B6A27A71F38AC8DED7E19199";

std::wstring Fixture(const std::string& name) {
  return FixtureDir("netmon") + L"packets\\" + text::FromUtf8(name);
}

std::wstring ProgramFolder() {
  std::wstring p = os::ProgramFilePath();
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

std::wstring Show(const std::vector<PortNameEntry>& table) {
  std::wstring s;
  for (const auto& e : table) s += std::to_wstring(e.Port) + L":" + e.Name + L";";
  return s;
}

// The shipped source as the stored text reads: lines ended by CR LF.
std::wstring ShippedText() {
  auto bytes = ReadAll(testing_support::SourcePath("data/ports/QuorlinPorts.txt"));
  std::wstring out;
  for (wchar_t c : text::FromUtf8(std::string(bytes.begin(), bytes.end()))) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

TEST(NetmonPorts, LineRules) {
  struct Case {
    const wchar_t* text;
    const wchar_t* table;
  } cases[] = {
      {L"[TCPorts]\r\nweb=80|Web", L"80:Web;"},
      {L"[TCPorts]\r\nweb=80|Web\r\na=1|\r\n\r\n", L"80:Web;"},  // 4 characters: nothing
      {L"[TCPorts]\r\nab=1|", L"1:;"},
      {L"web=80|Web\r\n[Other]\r\nftp=21|FTP", L""},  // no section TCPorts
      {L"[tcports]\r\nweb=80|Web", L""},             // the name is case-sensitive
      {L"[TCPorts]x\r\nweb=80|Web", L""},            // the section is "TCPorts]"
      // A second section starts again from the first entry.
      {L"[TCPorts]\r\na=1|One\r\nb=2|Two\r\nc=3|Three\r\n[Other]\r\nx=9|Nine\r\n"
       L"[TCPorts]\r\nd=4|Four",
       L"4:Four;"},
      {L"[TCPorts]\r\na=1|One\r\nb=2|Two\r\n[TCPorts]\r\n", L"1:One;2:Two;"},
      // The splits keep their parts when the separator is missing.
      {L"[TCPorts]\r\nweb=80|Web\r\nno separator", L"80:Web;80:Web;"},
      {L"[TCPorts]\r\nno separator", L"0:;"},
      {L"[TCPorts]\r\nweb=80|Web\r\n8081=no bar", L"80:Web;8081:no bar;"},
      // The port is the number the text starts with.
      {L"[TCPorts]\r\nk= 81abc|Lead\r\nk=x80|None\r\nk=&H50|Hex", L"81:Lead;0:None;80:Hex;"},
      {L"[TCPorts]\r\nk=1|a=b|c", L"1:a=b|c;"},
      {L"[\r\n[TCPorts]\r\nk=1|One", L"1:One;"},
      {L"[TCPorts]\r\nk=1|中文名称", L"1:中文名称;"},
  };
  for (const auto& c : cases) {
    std::vector<PortNameEntry> table;
    basPorts::ReadPortLines(c.text, table);
    EXPECT_EQ(Show(table), c.table) << c.text;
  }
}

TEST(NetmonPorts, PortOutOfRangeStopsTheReadKeepingEarlierEntries) {
  std::vector<PortNameEntry> table;
  try {
    basPorts::ReadPortLines(L"[TCPorts]\r\na=1|One\r\nb=99999999999|Big\r\nc=3|Three", table);
    ADD_FAILURE() << "read to its end";
  } catch (const errors::KorvantaError& e) {
    EXPECT_EQ(e.number(), errors::kOverflow);
  }
  ASSERT_GE(table.size(), 1u);
  EXPECT_EQ(table[0].Port, 1);
  EXPECT_EQ(table[0].Name, L"One");
}

// A loose file made by the item packer comes before the built-in item.
// A table without the section TCPorts is read to its end, empty.
TEST(NetmonPorts, FileBesideTheProgramComesFirst) {
  struct Case {
    const char* fixture;
    const wchar_t* table;
  } cases[] = {{"ports_file.dat", L"4242:来自文件的端口;4343:Second;"}, {"ports_none.dat", L""}};
  for (const auto& c : cases) {
    const std::wstring name = L"NetmonTestPorts.dat";
    const std::wstring path = ProgramFolder() + name;
    testing_support::WriteAll(path, ReadAll(Fixture(c.fixture)));
    std::vector<PortNameEntry> table;
    const bool ok = basPorts::LoadPortsFrom(kResource, name, table);
    os::RemoveFile(path);
    EXPECT_TRUE(ok) << c.fixture;
    EXPECT_EQ(Show(table), c.table) << c.fixture;
  }
}

// Without the file the program's built-in item is read: it holds the
// shipped source's table.
TEST(NetmonPorts, BuiltInItemHoldsTheShippedTable) {
  std::vector<PortNameEntry> shipped;
  basPorts::ReadPortLines(ShippedText(), shipped);
  ASSERT_GT(shipped.size(), 50u);
  std::vector<PortNameEntry> table;
  ASSERT_TRUE(basPorts::LoadPortsFrom(kResource, L"NoSuchPortsFile.dat", table));
  EXPECT_EQ(Show(table), Show(shipped));
  bool http = false;
  for (const auto& e : table) http = http || (e.Port == 80 && e.Name == L"HTTP 网页");
  EXPECT_TRUE(http);
}

TEST(NetmonPorts, UnreadableDataIsLoggedInDebugModeAndLeavesTheTableAlone) {
  TempFolder dir;
  SetBaseFolder(dir.path());
  os::MakeFolders(ConfigFolder());
  const std::wstring name = L"NetmonBadPorts.dat";
  const std::wstring path = ProgramFolder() + name;
  testing_support::WriteAll(path, ReadAll(Fixture("ports_bad.dat")));
  for (bool debug : {false, true}) {
    basCoreEngine::SetDebugMode(debug);
    for (const wchar_t* resource : {L"NoSuchPortsResource", kResource}) {
      std::vector<PortNameEntry> table{{7, L"kept"}};
      // The damaged file is taken (it exists) and fails; a missing resource fails.
      const std::wstring file = resource == kResource ? name : L"NoSuchPortsFile.dat";
      EXPECT_FALSE(basPorts::LoadPortsFrom(resource, file, table));
      EXPECT_EQ(Show(table), L"7:kept;");
    }
    EXPECT_EQ(os::FileExists(basCoreEngine::ErrorLogPath()), debug);
  }
  os::RemoveFile(path);
  const auto log = ReadAll(basCoreEngine::ErrorLogPath());
  EXPECT_NE(std::string(log.begin(), log.end()).find("(Ports.Load)"), std::string::npos);
  basCoreEngine::SetDebugMode(false);
  SetBaseFolder(L"");
}

// The program-wide table is read once per run.
TEST(NetmonPorts, LoadPortsReadsOnce) {
  const std::wstring loose = ProgramFolder() + L"QuorlinPorts.dat";
  ASSERT_FALSE(os::FileExists(loose));
  basPorts::LoadPorts();
  ASSERT_TRUE(basPorts::PortsLoaded());
  const std::wstring first = Show(basPorts::PortTable());
  EXPECT_NE(first.find(L"443:HTTPS"), std::wstring::npos);
  testing_support::WriteAll(loose, ReadAll(Fixture("ports_file.dat")));
  basPorts::LoadPorts();
  os::RemoveFile(loose);
  EXPECT_EQ(Show(basPorts::PortTable()), first);
}

}  // namespace
