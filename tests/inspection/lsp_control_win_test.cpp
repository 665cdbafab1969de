// cLSPControl on Wine's registry: the fixture catalog (fixtures/lsp_catalog_items.sh,
// imported with "reg import") replaces the Winsock Parameters key for each test,
// which "reg export" saved first and puts back afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "inspection/inspection_tools_win.h"
#include "inspection/lsp_control.h"
#include "support/test_support.h"

namespace {

using inspection_test::RegData;
using inspection_test::RegQuery;
using inspection_test::RegType;
using inspection_test::RunTool;

// Everything the fixture writes lies under this key. SetUp exports it and TearDown deletes and
// re-imports it, so a registry change outside it would outlive the test.
const wchar_t kParameters[] = L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters";
// Parent of the numbered protocol entries. ProtocolEntryKeys lists it with reg.exe, which checks
// the registry independently of what cLSPControl reports.
const wchar_t kProtocolEntries[] =
    L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\KvtTest_Protocol_"
    L"Catalog9\\Catalog_Entries";

// The catalog stores this path with %ProgramFiles% unexpanded. The expanded form is needed to
// create the file on disk and to compare with the paths in KeepList.
std::wstring ProgramFilesProvider() {
  wchar_t buf[MAX_PATH] = {};
  ExpandEnvironmentStringsW(L"%ProgramFiles%\\KvtLsp\\provider.dll", buf, MAX_PATH);
  return buf;
}

class LspControlWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basHelper2::InitSystemPaths();
    saved_ = folder_ / L"parameters.reg";
    RunTool(L"reg.exe export \"" + std::wstring(kParameters) + L"\" \"" + saved_ + L"\" /y");
    ASSERT_NE(GetFileAttributesW(saved_.c_str()), INVALID_FILE_ATTRIBUTES);
    std::filesystem::create_directories(
        std::filesystem::path(ProgramFilesProvider()).parent_path());
    // A few bytes are enough for the provider to count as present: the check keeps this path and
    // the repair leaves its entry in place.
    testing_support::WriteAll(ProgramFilesProvider(), std::string("MZ provider"));
    std::wstring fixture = testing_support::FixtureDir("inspection") + L"lsp\\catalog.reg";
    RunTool(L"reg.exe import \"" + fixture + L"\"");
    // Confirms through reg.exe that the import took effect, since the exact counts in the tests
    // rest on the fixture's entries.
    ASSERT_NE(RegQuery(std::wstring(kParameters) + L"\\KvtTest_Protocol_Catalog9")
                  .find("Num_Catalog_Entries"),
              std::string::npos);
  }
  void TearDown() override {
    // The delete has to come first: "reg import" merges into what is there, so keys and values
    // that only the fixture has would otherwise survive the restore.
    RunTool(L"reg.exe delete \"" + std::wstring(kParameters) + L"\" /f");
    RunTool(L"reg.exe import \"" + saved_ + L"\"");
    // With an error_code, remove_all reports a failure there instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(ProgramFilesProvider()).parent_path(), ec);
  }

  // Returns the subkey names below Catalog_Entries in the order reg.exe prints them. A line ending
  // in "Catalog_Entries\000000000001" gives "000000000001".
  std::vector<std::string> ProtocolEntryKeys() {
    std::string shown = RunTool(L"reg.exe query \"" + std::wstring(kProtocolEntries) + L"\"");
    std::vector<std::string> keys;
    size_t at = 0;
    while ((at = shown.find("Catalog_Entries\\", at)) != std::string::npos) {
      // 16 is the length of "Catalog_Entries\", so the search goes on behind the match and the
      // name starts here.
      at += 16;
      size_t end = shown.find_first_of("\r\n", at);
      if (end > at) keys.push_back(shown.substr(at, end - at));
    }
    return keys;
  }

  cLSPControl control_;
  // Holds the saved export and the backups. Members are destroyed after TearDown has run, so the
  // export is still there for the import.
  testing_support::TempFolder folder_;
  std::wstring saved_;
};

TEST_F(LspControlWinTest, ListsTheNamespaceAndProtocolEntriesInOrder) {
  ASSERT_TRUE(control_.EnumLSPNamespaces());
  ASSERT_EQ(control_.Namespaces().size(), 3u);
  EXPECT_EQ(control_.Namespaces()[0].ProtocolName, L"Kvt Tcpip");
  // Enumeration returns provider paths as stored, with their variables unexpanded.
  EXPECT_EQ(control_.Namespaces()[0].ProviderPath, L"%SystemRoot%\\system32\\mswsock.dll");
  EXPECT_EQ(control_.Namespaces()[1].ProviderPath, L"%ProgramFiles%\\KvtLsp\\provider.dll");
  EXPECT_EQ(control_.Namespaces()[2].ProtocolName, L"Kvt Winsock");
  EXPECT_TRUE(IsSystemLSP(control_.Namespaces()[0]));

  // The count says 4: entries 1, 2, 3 (missing) and 4 are read by number.
  ASSERT_TRUE(control_.EnumLSPProtocolsEx());
  // The keys present are 1, 2, 4 and 5. Number 3 still takes a place as an empty record, and
  // number 5 lies beyond the count, so it is not listed.
  ASSERT_EQ(control_.Protocols().size(), 4u);
  EXPECT_EQ(control_.Protocols()[0].ProtocolName, L"Kvt entry 1");
  EXPECT_EQ(control_.Protocols()[0].CatalogEntryId(), 1001u);
  EXPECT_EQ(control_.Protocols()[1].ProviderPath, L"%SystemRoot%\\system32\\ws2_32.dll");
  EXPECT_EQ(control_.Protocols()[2].ProviderPath, L"");  // no entry 3
  EXPECT_EQ(control_.Protocols()[3].ProviderPath, L"%ProgramFiles%\\KvtLsp\\provider.dll");
}

TEST_F(LspControlWinTest, CheckFindsTheMissingProviderAndTheGaps) {
  int32_t errors = 0;
  EXPECT_EQ(control_.DetectAndFixLSP(cLSPControl::kCheck, L"", errors), cLSPControl::kDamaged);
  EXPECT_EQ(errors, 3);  // entries 4 and 5 out of place, one provider missing
  // The dump list holds providers to remove, not errors: three errors, but one item.
  ASSERT_EQ(control_.DumpList().size(), 1u);
  EXPECT_EQ(control_.DumpList()[0].Path, L"C:\\kvt-missing\\layer.dll");
  EXPECT_EQ(control_.DumpList()[0].Description, L"LSP协议");
  // The provider under %ProgramFiles% exists once expanded.
  bool kept = false;
  for (const auto& item : control_.KeepList())
    kept = kept || text::EqualsNoCase(item.Path, ProgramFilesProvider());
  EXPECT_TRUE(kept);
  // A check changes nothing.
  EXPECT_EQ(ProtocolEntryKeys(), (std::vector<std::string>{"000000000001", "000000000002",
                                                           "000000000004", "000000000005"}));
}

TEST_F(LspControlWinTest, RepairRemovesTheMissingProviderAndRenumbers) {
  int32_t errors = 0;
  // Without a backup nothing is deleted.
  EXPECT_EQ(control_.DetectAndFixLSP(cLSPControl::kCheckAndRepair, L"", errors),
            cLSPControl::kFailed);
  EXPECT_EQ(ProtocolEntryKeys().size(), 4u);

  std::wstring backup = folder_ / L"lsp-backup.reg";
  EXPECT_EQ(control_.DetectAndFixLSP(cLSPControl::kCheckAndRepair, backup, errors),
            cLSPControl::kRepaired);
  // Entry 5 held the missing provider and is gone; entry 4 has moved down to close the gap at 3.
  EXPECT_EQ(ProtocolEntryKeys(),
            (std::vector<std::string>{"000000000001", "000000000002", "000000000003"}));
  std::string count = RegQuery(std::wstring(kParameters) + L"\\KvtTest_Protocol_Catalog9");
  EXPECT_EQ(RegType(count, "Num_Catalog_Entries"), "REG_DWORD");
  // reg.exe prints a REG_DWORD in hexadecimal. The count has to follow the keys, because
  // EnumLSPProtocolsEx reads as many entries as it says.
  EXPECT_EQ(RegData(count, "Num_Catalog_Entries"), "0x3");
  ASSERT_TRUE(control_.EnumLSPProtocolsEx());
  ASSERT_EQ(control_.Protocols().size(), 3u);
  EXPECT_EQ(control_.Protocols()[2].ProviderPath, L"%ProgramFiles%\\KvtLsp\\provider.dll");
  // The name still says 4 although the key is now number 3: renumbering moves the record without
  // rewriting its contents.
  EXPECT_EQ(control_.Protocols()[2].ProtocolName, L"Kvt entry 4");
  std::vector<uint8_t> saved = testing_support::ReadAll(backup);
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 8), "REGEDIT4");

  // A second run finds nothing left to do.
  EXPECT_EQ(control_.DetectAndFixLSP(cLSPControl::kCheckAndRepair, backup, errors),
            cLSPControl::kNoDamage);
  EXPECT_EQ(errors, 0);
}

TEST_F(LspControlWinTest, DeletingANamespaceProviderRenumbersOnlyItsCatalog) {
  ASSERT_TRUE(control_.EnumLSPNamespaces());
  // A copy, so the record does not depend on the control's own list while the entry is deleted.
  cLSPInfo provider = control_.Namespaces()[1];  // the one under %ProgramFiles%
  EXPECT_EQ(control_.DeleteNamespace(provider, folder_ / L"ns-backup.reg"), cLSPControl::kRepaired);
  // Enumerated again so that the list reflects the registry after the deletion; "Kvt Winsock"
  // moves from index 2 to 1.
  ASSERT_TRUE(control_.EnumLSPNamespaces());
  ASSERT_EQ(control_.Namespaces().size(), 2u);
  EXPECT_EQ(control_.Namespaces()[0].ProtocolName, L"Kvt Tcpip");
  EXPECT_EQ(control_.Namespaces()[1].ProtocolName, L"Kvt Winsock");
  // The protocol entry with the same provider stays.
  EXPECT_EQ(ProtocolEntryKeys().size(), 4u);
}

TEST_F(LspControlWinTest, PlatformProtocolListAndDeleteLSP) {
  int32_t n = control_.EnumLSPProtocols();
  ASSERT_GT(n, 0);
  for (const auto& info : control_.Protocols()) {
    // A GUID as text with its braces: 36 characters plus 2.
    EXPECT_EQ(info.ProviderId.size(), 38u);
    EXPECT_FALSE(info.ProtocolName.empty());
  }
  control_.DeleteLSP(control_.Protocols()[0].ProviderId);
  // Whatever DeleteLSP does with a provider of the platform's list, the fixture's four entries
  // must stay.
  EXPECT_EQ(ProtocolEntryKeys().size(), 4u);
}

}  // namespace
