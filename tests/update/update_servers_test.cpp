// The update server list in the settings file: the built-in servers of a first
// load, ports and blank names, the one-time migration, renumbering on save,
// stored passwords, and the version comparison of packages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/format_text.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "startup/settings_env.h"
#include "update/password_protect.h"
#include "update/update_servers.h"

namespace {

// Keys of the update section, read and written past the module.
std::wstring UpdateKey(const std::wstring& key) {
  // A reader of its own is used here, so the section of the shared accessor, which TearDown
  // checks, is not moved by the test itself.
  cINI ini;
  ini.SetPath(basDefender::GetSettingsFilePath());
  ini.SetSection(L"DavazezUpdate");
  ini.SetKey(key);
  // A missing key comes back as a visible marker, so a failed comparison shows that the entry was
  // not there at all.
  ini.SetDefault(L"<absent>");
  return ini.Value();
}

// The names of the stored keys are needed to prove that nothing is left of a removed entry;
// looking up single keys would find only the fields one thinks of.
std::vector<std::wstring> UpdateKeys() {
  cINI ini;
  ini.SetPath(basDefender::GetSettingsFilePath());
  ini.SetSection(L"DavazezUpdate");
  std::vector<std::wstring> keys;
  int32_t count = 0;
  ini.GetKeys(keys, count);
  return keys;
}

// The server list belongs to the process and not to a test, so each test here has to leave it
// empty for the next. The settings environment is a member, which means it is set up before the
// test body and still exists while TearDown runs.
class UpdateServersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Module code that moves the shared accessor to the update section must move it back, or later
    // reads of the main settings would look in the wrong section.
    EXPECT_EQ(MainSettingsINI().Section(), L"Korvanta") << "the shared accessor is left elsewhere";
    basUpdate::UpdateServers().clear();
  }
  // The settings file holding these lines of the update section.
  void WriteUpdateSection(const std::string& lines) {
    env_.WriteFile("[DavazezUpdate]\r\n" + lines);
  }
  SettingsEnv env_;
};

TEST(FormatText, PlaceholdersInTurn) {
  EXPECT_EQ(basHelper::FormatText(L"%1 of %2, %1", {L"3", L"7"}), L"3 of 7, 3");
  // A placeholder without a value stays in the text as written.
  EXPECT_EQ(basHelper::FormatText(L"%1 and %2", {L"a"}), L"a and %2");
  // The whole digit run is the number: "%10" is the tenth value.
  EXPECT_EQ(basHelper::FormatText(L"%10", {L"x", L"", L"", L"", L"", L"", L"", L"", L"", L"ten"}),
            L"ten");
  // A placeholder brought in by a value is not replaced again.
  EXPECT_EQ(basHelper::FormatText(L"%1", {L"<%2>", L"b"}), L"<%2>");
  EXPECT_EQ(basUpdate::ServerKey(12, L"Title"), L"UpdateServer12Title");
}

TEST_F(UpdateServersTest, FirstLoadWritesTheBuiltInServersAndTheSecondTakesThem) {
  env_.WriteFile("");
  basUpdate::LoadUpdateServers();
  // Loading from an empty file stores the built-in servers but does not yet report ready, so the
  // list is examined only after a second load.
  EXPECT_FALSE(basUpdate::IsUpdateServerReady());
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"2");

  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 2u);
  const cUpdateServer& first = basUpdate::UpdateServer(1);
  EXPECT_EQ(first.strTitle, L"澄岚工坊更新服务器#2(双线)");
  EXPECT_EQ(first.strServer, update_hosts::kFileHost);
  EXPECT_EQ(first.strURL, L"/Files/brindlecap/KorvantaUpdateInfo.zip");
  EXPECT_EQ(first.strDescription, L"澄岚工坊更新服务器#2(电信+网通双线)");
  EXPECT_FALSE(first.blnInUse);
  EXPECT_TRUE(first.blnDefault);
  EXPECT_TRUE(first.blnUseIEConfigs);
  const cUpdateServer& second = basUpdate::UpdateServer(2);
  EXPECT_EQ(second.strTitle, L"澄岚工坊更新服务器#1(电信)");
  EXPECT_EQ(second.strDescription, second.strTitle);
  EXPECT_EQ(second.strServer, update_hosts::kSiteHost);
  EXPECT_EQ(second.strURL, L"/zh/files/KorvantaUpdateInfo.zip");
  EXPECT_EQ(second.lngPort, 80);
  EXPECT_TRUE(second.blnInUse);
  EXPECT_EQ(UpdateKey(L"Version"), L"2");
  // Servers are numbered from 1, so with two of them number 3 is the first past the end and
  // throws.
  EXPECT_THROW(basUpdate::UpdateServer(3), errors::KorvantaError);
}

TEST_F(UpdateServersTest, PortsOutOfRangeReadAsEightyAndBlankNamesAreSkipped) {
  // The current version number is stored so that the migration, which rewrites the in-use flags,
  // does not run and the values below are read as they stand.
  std::string lines = "Version=2\r\nUpdateServerCount=6\r\n";
  const char* ports[] = {"0", "70000", "abc", "65535", "1", "8080"};
  for (int i = 1; i <= 6; ++i) {
    std::string n = std::to_string(i);
    // Only the sixth entry has a name of nothing but blanks. It is dropped together with its valid
    // port 8080, which leaves five servers.
    lines += "UpdateServer" + n + "Name=" + (i == 6 ? "   " : "host" + n + ".example.org") + "\r\n";
    lines += "UpdateServer" + n + "Port=" + ports[i - 1] + "\r\n";
    // Odd entries store 1 and even ones 7, and both must read as switched on.
    lines += "UpdateServer" + n + "InUse=" + (i % 2 ? "1" : "7") + "\r\n";
  }
  WriteUpdateSection(lines);
  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 5u);
  // Valid ports run from 1 to 65535, and both limits are kept. The stored 0, 70000 and "abc" each
  // become 80.
  const int32_t expected[] = {80, 80, 80, 65535, 1};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(basUpdate::UpdateServer(i).lngPort, expected[i - 1]) << i;
    EXPECT_TRUE(basUpdate::UpdateServer(i).blnInUse) << "any number but 0 is on";
  }
}

TEST_F(UpdateServersTest, AnOlderListIsMigratedOnce) {
  // No Version key is stored, which marks the list as an older one. The first host is in mixed
  // case, so it must be recognised whatever its case.
  WriteUpdateSection(
      "UpdateServerCount=2\r\n"
      "UpdateServer1Name=FILES.Korvanta.NET\r\nUpdateServer1InUse=1\r\n"
      "UpdateServer1InfoFile=/old/info.zip\r\nUpdateServer1Title=old\r\n"
      "UpdateServer2Name=mirror.example.org\r\nUpdateServer2InUse=0\r\n");
  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 2u);
  EXPECT_EQ(UpdateKey(L"Version"), L"2");
  // The migration turns both flags round: the file host goes from 1 to 0 and the mirror from 0 to
  // 1. The file host also gets the built-in path in place of /old/info.zip.
  EXPECT_FALSE(basUpdate::UpdateServer(1).blnInUse);
  EXPECT_EQ(basUpdate::UpdateServer(1).strURL, L"/Files/brindlecap/KorvantaUpdateInfo.zip");
  EXPECT_TRUE(basUpdate::UpdateServer(2).blnInUse);
  // The changes must reach the file as well as the list in memory, while the user's own title
  // stays.
  EXPECT_EQ(UpdateKey(L"UpdateServer1InUse"), L"0");
  EXPECT_EQ(UpdateKey(L"UpdateServer2InUse"), L"1");
  EXPECT_EQ(UpdateKey(L"UpdateServer1Title"), L"old");

  // Once migrated, a server switched back on stays on.
  cINI ini;
  ini.SetPath(basDefender::GetSettingsFilePath());
  ini.SetSection(L"DavazezUpdate");
  ini.SetKey(L"UpdateServer1InUse");
  ini.SetValue(L"1");
  basUpdate::LoadUpdateServers();
  EXPECT_TRUE(basUpdate::UpdateServer(1).blnInUse);
}

TEST_F(UpdateServersTest, AVersionThatIsNotANumberFallsBackToTheBuiltInList) {
  WriteUpdateSection(
      "Version=abc\r\nUpdateServerCount=1\r\nUpdateServer1Name=mirror.example.org\r\n");
  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 1u) << "the servers taken stay in memory";
  // The file is reset although the load took one server: the count goes from 1 to 2, and the first
  // name is overwritten by the built-in host.
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"2");
  EXPECT_EQ(UpdateKey(L"UpdateServer1Name"), update_hosts::kFileHost);
}

// 2147483647 is the largest int32_t, so a counter of that type could not step past it. The load
// has to end by the entries that exist and not by the stored count.
TEST_F(UpdateServersTest, AStoredCountFarBeyondTheEntriesEndsAtTheLastEntry) {
  WriteUpdateSection(
      "Version=2\r\nUpdateServerCount=2147483647\r\nUpdateServer1Name=a.example.org\r\n");
  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 1u);
}

TEST_F(UpdateServersTest, SavingAShorterListLeavesNoKeyOfTheEntriesBeyond) {
  env_.WriteFile("");
  for (int i = 1; i <= 4; ++i) {
    std::wstring n = std::to_wstring(i);
    // The number -1 adds a new entry, so four calls give a stored count of 4.
    basUpdate::SaveUpdateServer(-1, L"服务器" + n, L"host" + n + L".example.org", 8000 + i,
                                L"/info.zip", true, false, false, L"描述", L"user" + n, L"",
                                L"127.0.0.1:3128");
  }
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"4");
  EXPECT_EQ(MainSettingsINI().Section(), L"Korvanta");
  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 4u);
  // Each removal moves the later servers down by one. Without host1 the list is host2, host3,
  // host4, so number 2 is now host3; after that only two are left and number 3 throws.
  basUpdate::RemoveUpdateServer(1);
  basUpdate::RemoveUpdateServer(2);  // the third of the four
  EXPECT_THROW(basUpdate::RemoveUpdateServer(3), errors::KorvantaError);
  basUpdate::SaveUpdateServers();
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"2");
  EXPECT_EQ(UpdateKey(L"UpdateServer1Name"), L"host2.example.org");
  EXPECT_EQ(UpdateKey(L"UpdateServer2Name"), L"host4.example.org");
  // Port 8004 is 8000 + 4, which shows that host4 took its own fields along to number 2.
  EXPECT_EQ(UpdateKey(L"UpdateServer2Port"), L"8004");
  EXPECT_EQ(UpdateKey(L"UpdateServer2Proxy"), L"127.0.0.1:3128");
  for (const std::wstring& key : UpdateKeys()) {
    EXPECT_EQ(key.find(L"UpdateServer3"), std::wstring::npos) << key;
    EXPECT_EQ(key.find(L"UpdateServer4"), std::wstring::npos) << key;
  }

  // A reset leaves the two built-in servers and nothing of the old entries.
  basUpdate::SaveUpdateServer(-1, L"x", L"x.example.org", 80, L"/", true, false, false, L"",
                              L"", L"", L"");
  basUpdate::SaveUpdateServer(-1, L"y", L"y.example.org", 80, L"/", true, false, false, L"",
                              L"", L"", L"");
  basUpdate::AddDefaultUpdateServers(true);
  EXPECT_EQ(UpdateKey(L"UpdateServerCount"), L"2");
  for (const std::wstring& key : UpdateKeys()) {
    EXPECT_EQ(key.find(L"UpdateServer3"), std::wstring::npos) << key;
    EXPECT_EQ(key.find(L"UpdateServer4"), std::wstring::npos) << key;
  }
}

TEST_F(UpdateServersTest, APlainPasswordOfAnOlderListStillWorks) {
  WriteUpdateSection(
      "Version=2\r\nUpdateServerCount=1\r\nUpdateServer1Name=a.example.org\r\n"
      "UpdateServer1UserName=me\r\nUpdateServer1Password=s3cret\r\n");
  basUpdate::LoadUpdateServers();
  ASSERT_EQ(basUpdate::UpdateServers().size(), 1u);
  EXPECT_EQ(basUpdate::UpdateServer(1).strPassword, L"s3cret");
  EXPECT_EQ(basUpdate::UpdateServer(1).strUserName, L"me");
}

TEST_F(UpdateServersTest, CacheNamesAndTheProgramFolder) {
  EXPECT_EQ(basUpdate::GetServerCacheFileName(3), L"KorvantaCache__#3#.update");
  // The closing backslash lets callers append a file name directly, as the program path in the
  // last test does.
  EXPECT_EQ(basUpdate::GetUpdateAppFolder().back(), L'\\');
}

// Parts made of digits compare as numbers, so 1.10 is newer than 1.9 and 01.2 equals 1.2. With an
// equal beginning the longer version is newer, and equal versions are not newer. The twenty-digit
// parts exceed 64 bits, so they cannot be compared by converting them to a built-in integer.
TEST(VersionText, PartByPart) {
  struct Case {
    const wchar_t* offered;
    const wchar_t* stored;
    bool newer;
  } cases[] = {
      {L"1.10", L"1.9", true},         {L"1.9", L"1.10", false},
      {L"1.2.0.1", L"1.2.0.0", true},  {L"1.2.0.0", L"1.2.0.1", false},
      {L"1.2.0.0", L"1.2.0.0", false}, {L"1.0", L"", true},
      {L"", L"", false},               {L"1.2.1", L"1.2", true},
      {L"1.2", L"1.2.1", false},       {L"01.2", L"1.2", false},
      {L"2008-01-05", L"2008-01-04", true}, {L"20080105", L"20080104", true},
      {L"1.2b", L"1.2a", true},        {L"1.10", L"1.9b", false},  // mixed parts compare as text
      {L"99999999999999999999.1", L"99999999999999999998.9", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(basUpdate::VersionTextIsNewer(c.offered, c.stored), c.newer)
        << testing::PrintToString(std::wstring(c.offered)) << " vs "
        << testing::PrintToString(std::wstring(c.stored));
}

TEST_F(UpdateServersTest, IsNewerVersionReadsTheInstalledVersions) {
  env_.WriteFile("DefinitionsVersion=1.9\r\nMainVersion=2.0.1\r\n");
  // The installed version is read from the key made of the tag and "Version", here
  // DefinitionsVersion.
  EXPECT_TRUE(basUpdate::IsNewerVersion(L"Definitions", L"1.10"));
  EXPECT_FALSE(basUpdate::IsNewerVersion(L"Definitions", L"1.9"));
  // Without a stored version, whatever is offered here counts as newer.
  EXPECT_TRUE(basUpdate::IsNewerVersion(L"Missing", L"0.1"));

  // The main program's tag in any case: only when the program file is there.
  const std::wstring program = basUpdate::GetUpdateAppFolder() + L"Korvanta.exe";
  // The test later writes and deletes this path, so it stops here if a program already lies there.
  ASSERT_FALSE(os::FileExists(program)) << "the test folder holds no program";
  // The pending version is shared by the process, so it is cleared to show what the next call
  // alone does.
  basUpdate::PendingMainVersion.clear();
  // 2.0.2 is above the stored 2.0.1, yet the answer is no and nothing becomes pending while the
  // program file is absent.
  EXPECT_FALSE(basUpdate::IsNewerVersion(L"KORVANTAmain", L"2.0.2"));
  EXPECT_EQ(basUpdate::PendingMainVersion, L"");
  // Two bytes are enough, since the file only has to exist.
  testing_support::WriteAll(program, std::string("MZ"));
  EXPECT_TRUE(basUpdate::IsNewerVersion(L"KORVANTAmain", L"2.0.2"));
  EXPECT_EQ(basUpdate::PendingMainVersion, L"2.0.2");
  EXPECT_FALSE(basUpdate::IsNewerVersion(L"korvantamain", L"2.0.1"));
  // A file left behind would make the check for its absence fail on another run in the same
  // folder.
  os::RemoveFile(program);
}

}  // namespace
