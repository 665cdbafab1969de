/*
 * Checks the browser settings class cExporer against the real registry. Tests plant and inspect
 * values through the raw helpers or reg.exe, so that the class is not the sole witness of its own
 * writes. The suite exports three browser keys once and puts them back at its end, while each test
 * gets a fresh cExporer and temporary folder. Values left inside those keys therefore stay visible
 * to later tests, and a test must first set or delete what it depends on. The ActiveX test key is
 * removed after every test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "explorer_test_util.h"
#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "inspection/explorer_settings.h"

namespace {

using regtest::RawGet;
using regtest::RawSet;
using regtest::RawSetString;

const wchar_t kIEUser[] = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer";
const wchar_t kIEMachine[] = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Internet Explorer";
const wchar_t kInstalled[] =
    L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
    L"{89820200-ECBD-11cf-8B85-00AA005B4383}";
const wchar_t kInstalledPath[] =
    L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
    L"{89820200-ECBD-11cf-8B85-00AA005B4383}";
const wchar_t kTestClass[] = L"{7C2E0B4F-6D3E-4F90-8B8C-2D3E4F5A6B71}";

// Gives the little-endian bytes in which the registry stores a REG_DWORD: 0x401 becomes 01 04 00
// 00.
std::vector<uint8_t> Dword(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

uint32_t DwordOf(const regtext::RawValue& v) {
  // Missing or short data reads as 0xFFFFFFFF, so an absent value cannot pass a check for 0 or 1.
  if (v.data.size() < 4) return 0xFFFFFFFFu;
  // The top byte is widened to unsigned first; as a promoted int, a byte of 0x80 or more would be
  // shifted into the sign bit.
  return v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<uint32_t>(v.data[3]) << 24;
}

// Cuts at the first NUL, so a stored terminator does not spoil comparison with a plain literal.
std::wstring TextOf(const regtext::RawValue& v) {
  return regtext::UpToNul(regtext::TextOfData(v.data));
}

// The browser keys of the prefix are saved with reg.exe export before the
// suite and put back exactly afterwards.
class ExplorerSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    basHelper2::InitSystemPaths();  // the system folder, as the program's start-up fills it
    saved_ = new testing_support::TempFolder;
    int i = 0;
    // The counter gives each key its own file, saved0.reg to saved2.reg, in one folder.
    for (const wchar_t* key : {kIEUser, kIEMachine, kInstalled}) {
      const std::wstring file = *saved_ / (L"saved" + std::to_wstring(i++) + L".reg");
      bool there = regtest::RunAndWait(L"reg.exe export \"" + std::wstring(key) + L"\" \"" + file +
                                       L"\" /y") == 0;
      // An empty file name records that the export did not succeed; the tear-down then deletes the
      // key and imports nothing.
      saved_keys_.push_back({key, there ? file : L""});
    }
  }
  static void TearDownTestSuite() {
    for (const auto& [key, file] : saved_keys_) {
      // Deleting comes first because an import merges: values that the tests added would otherwise
      // survive beside the restored ones.
      explorer_test::DeleteKey(key);
      if (!file.empty()) regtest::RunAndWait(L"reg.exe import \"" + file + L"\"");
    }
    saved_keys_.clear();
    // The folder holds the exported files, so it may go only after the last import.
    delete saved_;
  }
  // DeleteKey needs the root in front of the path, while the raw helpers take the root separately;
  // ClassKeyPath therefore leaves it out.
  void TearDown() override { explorer_test::DeleteKey(std::wstring(L"HKLM\\") + ClassKeyPath()); }
  static std::wstring ClassKeyPath() {
    return cRegistryCommon::ActiveXCompatibility() + kTestClass;
  }

  inline static testing_support::TempFolder* saved_ = nullptr;
  // Pairs of key and export file, in the order they were saved.
  inline static std::vector<std::pair<std::wstring, std::wstring>> saved_keys_;
  // New for each test, so a switch to the machine hive in one test does not carry over to the
  // next.
  cExporer e_;
  testing_support::TempFolder dir_;
};

TEST_F(ExplorerSettings, ANewInstanceWorksInTheUsersHive) {
  // The two hives get different texts, so the text that comes back tells which hive was read.
  RawSetString(HKEY_CURRENT_USER, cExporer::IEMainPath(), L"Start Page", REG_SZ, L"http://u/");
  RawSetString(HKEY_LOCAL_MACHINE, cExporer::IEMainPath(), L"Start Page", REG_SZ, L"http://m/");
  EXPECT_EQ(e_.IEStartPage(), L"http://u/");
  // Percent signs and Chinese characters must be stored as they are: plain REG_SZ, with no
  // variable expanded.
  e_.SetIEWindowTitle(L"标题 %TEMP%");
  regtext::RawValue title = RawGet(HKEY_CURRENT_USER, cExporer::IEMainPath(), L"Window Title");
  EXPECT_EQ(title.type, static_cast<uint32_t>(REG_SZ));
  EXPECT_EQ(TextOf(title), L"标题 %TEMP%");
  // A missing value reads as empty text, not as the default.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, cExporer::IEMainPath().c_str(), L"Start Page");
  EXPECT_EQ(e_.IEStartPage(), L"");
}

TEST_F(ExplorerSettings, FixIEDefaultWritesTheMachineHiveAndStaysThere) {
  e_.FixIEDefault(false);
  // The call leaves the instance on the machine hive, which the reads at the end of this test rely
  // on.
  EXPECT_FALSE(e_.CurrentUser());
  const std::wstring main = std::wstring(kIEMachine) + L"\\Main";
  struct Expected {
    const wchar_t* name;
    std::wstring text;
  } expected[] = {
      {L"Start Page", L"about:blank"},
      {L"Local Page", L"about:blank"},
      {L"Window Title", L"Internet Explorer"},
      {L"Default_Page_URL", cExporer::IEDefaultPage()},
      {L"Default_Search_URL", cExporer::IEDefaultDefaultSearchURL()},
      {L"Search Page", cExporer::IEDefaultDefaultSearchURL()},
      {L"CustomizeSearch", cExporer::IEDefaultCustomizeSearch()},
  };
  // reg.exe prints name, type and data in one text, so type and data are looked for as substrings,
  // and the whole output is shown on failure.
  for (const Expected& x : expected) {
    const std::wstring out = explorer_test::Query(dir_, main, x.name);
    EXPECT_NE(out.find(L"REG_SZ"), std::wstring::npos) << x.name << ": " << out;
    EXPECT_NE(out.find(x.text), std::wstring::npos) << x.name << ": " << out;
  }
  // The folder itself depends on the machine, so the check asks just for a path on drive C.
  EXPECT_NE(explorer_test::Query(dir_, std::wstring(kIEMachine) + L"\\Main", L"Save Directory")
                .find(L"C:\\"),
            std::wstring::npos);
  EXPECT_NE(explorer_test::Query(dir_, std::wstring(kIEMachine) + L"\\Search", L"SearchAssistant")
                .find(cExporer::IEDefaultCustomizeSearch()),
            std::wstring::npos);
  // Zero also proves that the value was written, since DwordOf turns a missing one into
  // 0xFFFFFFFF.
  EXPECT_EQ(DwordOf(RawGet(HKEY_LOCAL_MACHINE, cExporer::IEHomePagePath(), L"HomePage")), 0u);
  // Later reads come from the machine until the flag is set again.
  RawSetString(HKEY_LOCAL_MACHINE, cExporer::IEMainPath(), L"Start Page", REG_SZ, L"http://m/");
  RawSetString(HKEY_CURRENT_USER, cExporer::IEMainPath(), L"Start Page", REG_SZ, L"http://u/");
  EXPECT_EQ(e_.IEStartPage(), L"http://m/");
  // The flag alone moves the reads back to the user's hive; both hives still hold their own start
  // page.
  e_.SetCurrentUser(true);
  EXPECT_EQ(e_.IEStartPage(), L"http://u/");
}

TEST_F(ExplorerSettings, HomePageLockReadsOnlyTheNumberOne) {
  const std::wstring path = cExporer::IEHomePagePath();
  // With the value gone the lock must read as off.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, path.c_str(), L"HomePage");
  EXPECT_FALSE(e_.IEHomePage());
  // For a number, 1 locks while 0 and 2 do not. The text case shows that a string beginning with 1
  // locks as well; its length of 9 takes in the terminating NUL after eight characters.
  struct Case {
    DWORD type;
    std::vector<uint8_t> data;
    bool locked;
  } cases[] = {
      {REG_DWORD, Dword(2), false},
      {REG_DWORD, Dword(1), true},
      {REG_DWORD, Dword(0), false},
      {REG_SZ, regtext::DataOfText(std::wstring(L"1 locked", 9)), true},
  };
  for (const Case& c : cases) {
    RawSet(HKEY_CURRENT_USER, path, L"HomePage", c.type, c.data);
    EXPECT_EQ(e_.IEHomePage(), c.locked);
  }
  e_.SetIEHomePage(true);
  regtext::RawValue v = RawGet(HKEY_CURRENT_USER, path, L"HomePage");
  EXPECT_EQ(v.type, static_cast<uint32_t>(REG_DWORD));
  EXPECT_EQ(DwordOf(v), 1u);
}

TEST_F(ExplorerSettings, KillBitIsOneBitAmongTheFlags) {
  const std::wstring key = ClassKeyPath();
  // No key exists for the test class yet, and that must read as not blocked.
  EXPECT_FALSE(e_.IsActiveXImmued(kTestClass));
  // 0x401 is the kill bit 0x400 plus an unrelated bit 0x001. Clearing must leave 0x001 and setting
  // must give 0x401 again, so a write of the whole number instead of one bit would be noticed.
  RawSet(HKEY_LOCAL_MACHINE, key, L"Compatibility Flags", REG_DWORD, Dword(0x401));
  EXPECT_TRUE(e_.IsActiveXImmued(kTestClass));
  e_.ImmueActiveX(kTestClass, false);
  EXPECT_EQ(DwordOf(RawGet(HKEY_LOCAL_MACHINE, key, L"Compatibility Flags")), 0x001u);
  EXPECT_FALSE(e_.IsActiveXImmued(kTestClass));
  e_.ImmueActiveX(kTestClass, true);
  EXPECT_EQ(DwordOf(RawGet(HKEY_LOCAL_MACHINE, key, L"Compatibility Flags")), 0x401u);
  // With the key gone, setting the bit has to create key and value, and the flags hold 0x400
  // alone.
  explorer_test::DeleteKey(L"HKLM\\" + key);
  e_.ImmueActiveX(kTestClass, true);
  EXPECT_NE(explorer_test::Query(dir_, L"HKLM\\" + key, L"Compatibility Flags").find(L"0x400"),
            std::wstring::npos);
}

TEST_F(ExplorerSettings, VersionAndInstallationFlag) {
  // One call fills both Version and W2kVersion.
  e_.SetIEVersion(L"6.0.2900.5512");
  EXPECT_EQ(TextOf(RawGet(HKEY_LOCAL_MACHINE, cRegistryCommon::InternetExplorer(), L"Version")),
            L"6.0.2900.5512");
  EXPECT_EQ(TextOf(RawGet(HKEY_LOCAL_MACHINE, cRegistryCommon::InternetExplorer(), L"W2kVersion")),
            L"6.0.2900.5512");
  EXPECT_EQ(e_.IEVersion(), L"6.0.2900.5512");

  // Walks through the states in turn: no key, a key without the value, a nonzero number, zero. The
  // 5 shows that a number other than 1 also counts as installed.
  explorer_test::DeleteKey(kInstalled);
  EXPECT_FALSE(e_.IEInstalled());
  regtest::RawCreate(HKEY_LOCAL_MACHINE, kInstalledPath);
  EXPECT_FALSE(e_.IEInstalled());
  RawSet(HKEY_LOCAL_MACHINE, kInstalledPath, L"IsInstalled", REG_DWORD, Dword(5));
  EXPECT_TRUE(e_.IEInstalled());
  e_.SetIEInstalled(false);
  EXPECT_EQ(DwordOf(RawGet(HKEY_LOCAL_MACHINE, kInstalledPath, L"IsInstalled")), 0u);
  EXPECT_FALSE(e_.IEInstalled());
}

// The member is chosen by its name as text, and the result is text too: the default home page flag
// comes back as "True".
TEST_F(ExplorerSettings, GetValueCallsTheReadMemberOfThatName) {
  RawSetString(HKEY_CURRENT_USER, cExporer::IEMainPath(), L"Start Page", REG_SZ, L"http://g/");
  EXPECT_EQ(e_.GetValue(L"IEStartPage"), L"http://g/");
  EXPECT_EQ(e_.GetValue(L"IEStartPageKey"), L"Start Page");
  EXPECT_EQ(e_.GetValue(L"IEDefaultHomePage"), L"True");
  EXPECT_EQ(e_.GetValue(L"IEMainPath"), L"SOFTWARE\\Microsoft\\Internet Explorer\\Main\\");
  try {
    // An unknown name must raise an error with number 438; if the call returns instead, the next
    // line reports the failure.
    e_.GetValue(L"NoSuchMember");
    ADD_FAILURE() << "no error";
  } catch (const errors::KorvantaError& error) {
    EXPECT_EQ(error.number(), 438);
  }
}

TEST_F(ExplorerSettings, FixIEFunctionsRegistersTheBrowserLibraries) {
  // Without a browser program only the libraries are registered; the missing
  // ones (Msjava.dll) are passed over.
  SystemPathGlobals paths = SystemPaths();
  // A second copy, because paths itself is changed before it is handed to SetSystemPaths.
  const SystemPathGlobals saved = paths;
  paths.ProgramFilesFolder = dir_.path();
  SetSystemPaths(paths);
  // oleaut32's registration writes its standard marshaller class back.
  const std::wstring marshaller = L"HKCR\\CLSID\\{00020424-0000-0000-C000-000000000046}";
  // The export taken here is the reference for the end. The two assertions make sure that the key
  // was there before and is really gone, so its return can be credited to FixIEFunctions.
  const std::wstring before = explorer_test::ExportKey(dir_, marshaller);
  ASSERT_NE(before, L"<missing>");
  explorer_test::DeleteKey(marshaller);
  ASSERT_EQ(explorer_test::ExportKey(dir_, marshaller), L"<missing>");
  e_.FixIEFunctions();
  SetSystemPaths(saved);
  // The library writes its path as the loader names it ("OLEAUT32.dll" once
  // the name was loaded in capitals); paths compare without case.
  EXPECT_EQ(text::Lower(explorer_test::ExportKey(dir_, marshaller)), text::Lower(before));
}

}  // namespace
