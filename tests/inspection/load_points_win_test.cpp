/*
 * Drives cSystemAutoStartup through places in the registry from which Windows loads libraries:
 * known DLLs, print monitors, logon notifications, security packages and COM objects. Entries are
 * planted by the class or by raw writes, loaded into a list, checked, and deleted again. Where a
 * backup is asked for, regedit imports it and the result is compared with the earlier state. A
 * number passed to the calls selects the kind of entry. The fixture saves the three package values
 * and removes the test keys afterwards, since the tests work on live system keys.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "explorer_test_util.h"
#include "foundation/program_folders.h"
#include "foundation/registry_common.h"
#include "foundation/text_codec.h"
#include "inspection/autostart.h"

namespace {

using regtest::RawGet;
using regtest::RawSet;
using regtest::RawSetString;
using S = cSystemAutoStartup;

const wchar_t kClass[] = L"{5A1E0002-0000-4000-8000-00000000C001}";
const std::wstring kClassServer =
    std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + kClass + L"\\InprocServer32";

// Builds REG_MULTI_SZ data: the two zero bytes after an item are its UTF-16 NUL, and two more end
// the list. With no items just the final pair remains, and an empty item adds a lone NUL in the
// middle.
std::vector<uint8_t> Multi(std::initializer_list<std::wstring> items) {
  std::vector<uint8_t> out;
  for (const std::wstring& item : items) {
    auto d = regtext::DataOfText(item);
    out.insert(out.end(), d.begin(), d.end());
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The path functions return keys with a trailing backslash, ready for a name to be appended; the
// registry tools get the key without it, so "A\B\" becomes "A\B".
std::wstring Trimmed(std::wstring key) {
  while (!key.empty() && key.back() == L'\\') key.pop_back();
  return key;
}

class LoadPoints : public ::testing::Test {
 protected:
  void SetUp() override {
    basHelper2::InitSystemPaths();  // as the program does at start-up
    // These values may belong to the system, so their former type and bytes are kept for TearDown.
    for (const auto& [key, name] :
         {std::pair{cRegistryCommon::CurrentControlSetLSA(), L"Security Packages"},
          std::pair{cRegistryCommon::CurrentControlSetLSA(), L"Notification Packages"},
          std::pair{cRegistryCommon::CurrentControlSetSecurityProviders(), L"SecurityProviders"}})
      saved_.push_back({key, name, RawGet(HKEY_LOCAL_MACHINE, key, name)});
    // Remembered so that TearDown removes the known DLL key only if it was absent before the test.
    had_known_dlls_ =
        regtest::RawKeyExists(HKEY_LOCAL_MACHINE, cRegistryCommon::CurrentControlSetKnownDLLs());
  }
  void TearDown() override {
    for (const auto& s : saved_) {
      // This type marks a value that RawGet did not find; such a value is deleted again instead of
      // being written back.
      if (s.value.type == 0xFFFFFFFFu)
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, s.key.c_str(), s.name.c_str());
      else
        RawSet(HKEY_LOCAL_MACHINE, s.key, s.name, s.value.type, s.value.data);
    }
    if (!had_known_dlls_)
      explorer_test::DeleteKey(L"HKLM\\" + cRegistryCommon::CurrentControlSetKnownDLLs());
    // These keys exist for the tests alone and go with their trees, whether or not the test that
    // ran created them.
    for (const std::wstring& key :
         {cRegistryCommon::CurrentControlSetPrintMonitors() + L"Korvanta Test Monitor",
          cRegistryCommon::WinlogonNotify() + L"KorvantaTest",
          std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + kClass,
          std::wstring(L"SOFTWARE\\Classes\\PROTOCOLS\\Filter\\korvanta/one"),
          std::wstring(L"SOFTWARE\\Classes\\PROTOCOLS\\Filter\\korvanta/two"),
          std::wstring(L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\") + kClass,
          std::wstring(L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\KorvantaNoStub")})
      explorer_test::DeleteKey(L"HKLM\\" + key);
    // This entry is a value in a key shared with other entries, so the value is removed and the
    // key stays.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE,
                       S::SystemAutoStartupShellServiceObjectDelayLoadKey().c_str(),
                       L"KorvantaTest");
  }

  // One registry value under the machine root as it was before the test.
  struct Saved {
    std::wstring key, name;
    regtext::RawValue value;
  };
  std::vector<Saved> saved_;
  bool had_known_dlls_ = false;
  S s_;
  testing_support::TempFolder dir_;
};

TEST_F(LoadPoints, KnownDllsInTheirFolderWithoutTheFolderEntry) {
  const std::wstring key = cRegistryCommon::CurrentControlSetKnownDLLs();
  std::wstring result;
  // The name and the file are given separately; the file has no folder, which the load below has
  // to supply.
  ASSERT_TRUE(s_.AddUpdateKnownDll(L"kvtone", L"kvtone.dll", result)) << result;
  EXPECT_TRUE(s_.DoesKnownDllExist(L"kvtone"));
  AutoStartupList list;
  ASSERT_TRUE(s_.LoadKnownDlls(list));
  // The number 23 selects a known DLL entry in the list.
  auto one = S::FindAutoStartup(list, 23);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->strValue, SystemPaths().SystemFolder + L"kvtone.dll");
  EXPECT_EQ(one->Root, kHkeyLocalMachine);
  // From here on the folder comes from DllDirectory instead of the system folder. Its variable has
  // to be expanded, so kvtone.dll is expected in kvtdir below the Windows folder.
  RawSetString(HKEY_LOCAL_MACHINE, key, L"DllDirectory", REG_EXPAND_SZ, L"%SystemRoot%\\kvtdir");
  ASSERT_TRUE(s_.LoadKnownDlls(list));
  for (const auto& e : list) {
    // DllDirectory sits among the DLL values but names a folder, so it must not be listed as an
    // entry.
    EXPECT_NE(e->strKey, L"DllDirectory");
    if (e->strKey == L"kvtone") {
      EXPECT_EQ(e->strValue, SystemPaths().WindowsFolder + L"kvtdir\\kvtone.dll");
    }
  }
  const std::wstring backup = dir_ / L"known.reg";
  const std::wstring full = L"HKEY_LOCAL_MACHINE\\" + Trimmed(key);
  // Taken before the deletion, so that the export after the restore can be compared with it as
  // text.
  const std::wstring exported = explorer_test::ExportKey(dir_, full);
  EXPECT_TRUE(s_.DeleteKnownDll(L"kvtone", backup));
  EXPECT_FALSE(s_.DoesKnownDllExist(L"kvtone"));
  // The entry is already gone, and deleting it a second time must report failure.
  EXPECT_FALSE(s_.DeleteKnownDll(L"kvtone", backup));
  ASSERT_EQ(explorer_test::RestoreWithRegedit(backup), 0);
  EXPECT_EQ(explorer_test::ExportKey(dir_, full), exported);
}

TEST_F(LoadPoints, PrintMonitorsAndWinlogonNotifies) {
  std::wstring result;
  ASSERT_TRUE(s_.AddUpdatePrintMonitor(L"Korvanta Test Monitor", L"kernel32.dll", result));
  EXPECT_TRUE(s_.DoesPrintMonitorExist(L"Korvanta Test Monitor"));
  AutoStartupList list;
  ASSERT_TRUE(s_.LoadPrintMonitors(list));
  // Other monitors may be installed, so the loop searches by name and does not rely on position or
  // count.
  bool found = false, local_port = false;
  for (const auto& e : list) {
    if (e->strKey == L"Korvanta Test Monitor") {
      found = true;
      EXPECT_EQ(e->strValue, SystemPaths().SystemFolder + L"kernel32.dll");
    }
    local_port = local_port || e->strKey == L"Local Port";
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(local_port);  // the prefix's own monitor
  const std::wstring monitors =
      L"HKEY_LOCAL_MACHINE\\" + Trimmed(cRegistryCommon::CurrentControlSetPrintMonitors());
  const std::wstring exported = explorer_test::ExportKey(dir_, monitors);
  const std::wstring backup = dir_ / L"monitor.reg";
  EXPECT_TRUE(s_.DeletePrintMonitor(L"Korvanta Test Monitor", backup));
  EXPECT_FALSE(s_.DoesPrintMonitorExist(L"Korvanta Test Monitor"));
  // Monitor keys are named by appending to the parent path, so an empty name would point at the
  // parent of every monitor; it must be refused.
  EXPECT_FALSE(s_.DeletePrintMonitor(L"", backup));
  ASSERT_EQ(explorer_test::RestoreWithRegedit(backup), 0);
  // Equal exports show that the backup restored the deleted monitor and left its neighbours as
  // they were.
  EXPECT_EQ(explorer_test::ExportKey(dir_, monitors), exported);

  // The value is a plain REG_SZ, yet the loaded path must have its variable expanded.
  RawSetString(HKEY_LOCAL_MACHINE, cRegistryCommon::WinlogonNotify() + L"KorvantaTest", L"DllName",
               REG_SZ, L"%SystemRoot%\\system32\\kvtnotify.dll");
  ASSERT_TRUE(s_.LoadWinlogonNotifies(list));
  auto notify = S::FindAutoStartup(list, 24);
  ASSERT_NE(notify, nullptr);
  for (const auto& e : list) {
    if (e->strKey == L"KorvantaTest") {
      // Windows paths ignore case, and the folder's spelling may differ between the two sources.
      EXPECT_TRUE(
          text::EqualsNoCase(e->strValue, SystemPaths().WindowsFolder + L"system32\\kvtnotify.dll"))
          << e->strValue;
    }
  }
  // Without a backup path the deletion goes ahead and still reports success.
  EXPECT_TRUE(s_.DeleteWinlogonNotify(L"KorvantaTest", L""));
  EXPECT_FALSE(regtest::RawKeyExists(HKEY_LOCAL_MACHINE,
                                     cRegistryCommon::WinlogonNotify() + L"KorvantaTest"));
}

TEST_F(LoadPoints, LsaPackagesStayAMultiStringWhenEmptied) {
  const std::wstring lsa = cRegistryCommon::CurrentControlSetLSA();
  RawSet(HKEY_LOCAL_MACHINE, lsa, L"Security Packages", REG_MULTI_SZ,
         Multi({L"kerberos", L"schannel"}));
  AutoStartupList list;
  // The number 29 reads "Security Packages", and 28 further down reads "Notification Packages".
  ASSERT_TRUE(s_.LoadLSAs(29, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->strKey, L"kerberos");
  // The section field carries the name of the registry value the package came from.
  EXPECT_EQ(list[0]->strSection, L"Security Packages");
  // The registry holds a bare package name; loading adds the system folder and the ".dll" ending.
  EXPECT_EQ(list[0]->strValue, SystemPaths().SystemFolder + L"kerberos.dll");
  const std::wstring backup = dir_ / L"lsa.reg";
  // The name is matched without case.
  EXPECT_TRUE(s_.DeleteLSA(29, L"KERBEROS", backup));
  // Comparing bytes also proves that the terminators of the shortened list are right.
  EXPECT_EQ(RawGet(HKEY_LOCAL_MACHINE, lsa, L"Security Packages").data, Multi({L"schannel"}));
  // Removes the last package. The value must stay behind as an empty REG_MULTI_SZ and be neither
  // deleted nor turned into another type, which both reg.exe and the raw read confirm.
  EXPECT_TRUE(s_.DeleteLSA(29, L"schannel", dir_ / L"lsa2.reg"));
  const std::wstring query =
      explorer_test::Query(dir_, L"HKEY_LOCAL_MACHINE\\" + Trimmed(lsa), L"Security Packages");
  EXPECT_NE(query.find(L"REG_MULTI_SZ"), std::wstring::npos) << query;
  EXPECT_EQ(RawGet(HKEY_LOCAL_MACHINE, lsa, L"Security Packages").type,
            static_cast<uint32_t>(REG_MULTI_SZ));
  // A list without packages counts as nothing loaded.
  EXPECT_FALSE(s_.LoadLSAs(29, list));
  // The first backup gives the first list back.
  ASSERT_EQ(explorer_test::RestoreWithRegedit(backup), 0);
  EXPECT_EQ(RawGet(HKEY_LOCAL_MACHINE, lsa, L"Security Packages").data,
            Multi({L"kerberos", L"schannel"}));

  // An empty string between two names: two entries without a gap.
  RawSet(HKEY_LOCAL_MACHINE, lsa, L"Notification Packages", REG_MULTI_SZ,
         Multi({L"kvta", L"", L"kvtb"}));
  ASSERT_TRUE(s_.LoadLSAs(28, list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->strKey, L"kvtb");
}

TEST_F(LoadPoints, SecurityProvidersWithBlanks) {
  const std::wstring key = cRegistryCommon::CurrentControlSetSecurityProviders();
  // Unlike the package lists, this value is one text with names parted by commas and blanks.
  RawSetString(HKEY_LOCAL_MACHINE, key, L"SecurityProviders", REG_SZ,
               L"msapsspc.dll, kvtsp.dll, schannel.dll");
  AutoStartupList list;
  ASSERT_TRUE(s_.LoadLSAs(26, list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]->strKey, L"kvtsp.dll");
  EXPECT_EQ(list[1]->strValue, L"kvtsp.dll");  // no such file: the name stays, without blanks
  // Deletes by the key as it was loaded, which has no leading blank. The rest must keep its ", "
  // separators without a doubled or stray comma.
  EXPECT_TRUE(s_.DeleteLSA(26, list[1]->strKey, L""));
  EXPECT_EQ(regtext::UpToNul(
                regtext::TextOfData(RawGet(HKEY_LOCAL_MACHINE, key, L"SecurityProviders").data)),
            L"msapsspc.dll, schannel.dll");
  // Numbers outside the range a call handles are refused: 25 for loading and 30 for deleting.
  EXPECT_FALSE(s_.LoadLSAs(25, list));
  EXPECT_FALSE(s_.DeleteLSA(30, L"x", L""));
}

TEST_F(LoadPoints, ComObjectsOfExplorerAndTheBrowser) {
  // Gives the test class a server library, written as the default value. The entries below name
  // just the class, and loading has to follow it to this path.
  RawSetString(HKEY_LOCAL_MACHINE, kClassServer, L"", REG_EXPAND_SZ,
               L"%SystemRoot%\\system32\\kernel32.dll");
  RawSetString(HKEY_LOCAL_MACHINE, S::SystemAutoStartupShellServiceObjectDelayLoadKey(),
               L"KorvantaTest", REG_SZ, kClass);
  const std::wstring filters = L"SOFTWARE\\Classes\\PROTOCOLS\\Filter\\";
  // Two filters share one class, so that deleting one can be shown to leave the other alone.
  for (const wchar_t* name : {L"korvanta/one", L"korvanta/two"})
    RawSetString(HKEY_LOCAL_MACHINE, filters + name, L"CLSID", REG_SZ, kClass);
  const std::wstring setup = L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\";
  RawSetString(HKEY_LOCAL_MACHINE, setup + kClass, L"", REG_SZ, L"Korvanta 组件");
  RawSetString(HKEY_LOCAL_MACHINE, setup + kClass, L"StubPath", REG_SZ, L"kernel32.dll");
  // A component without a StubPath starts nothing and must not appear in the list.
  RawSetString(HKEY_LOCAL_MACHINE, setup + L"KorvantaNoStub", L"", REG_SZ, L"no stub");
  const std::wstring kernel32 = SystemPaths().WindowsFolder + L"system32\\kernel32.dll";

  AutoStartupList list;
  int32_t type = 30;
  // The number 30 lists the delay-loaded shell objects: the value name leads to the class, and the
  // class to its library.
  ASSERT_TRUE(s_.LoadExplorers(type, list));
  bool found = false;
  for (const auto& e : list)
    if (e->strKey == L"KorvantaTest") {
      found = true;
      EXPECT_TRUE(text::EqualsNoCase(e->strValue, kernel32)) << e->strValue;
      // The value name is repeated in the arguments field.
      EXPECT_EQ(e->strArguments, L"KorvantaTest");
    }
  EXPECT_TRUE(found);

  // For the installed components, 34, the key field holds the readable description and the
  // arguments field the class id, so entries are told apart by strArguments.
  type = 34;
  ASSERT_TRUE(s_.LoadExplorers(type, list));
  found = false;
  for (const auto& e : list) {
    EXPECT_NE(e->strArguments, L"KorvantaNoStub");
    if (e->strArguments == kClass) {
      found = true;
      EXPECT_EQ(e->strKey, L"Korvanta 组件");
      // The StubPath was a bare file name; the load completes it with the system folder.
      EXPECT_EQ(e->strValue, SystemPaths().SystemFolder + L"kernel32.dll");
    }
  }
  EXPECT_TRUE(found);

  type = 31;
  ASSERT_TRUE(s_.LoadExplorers(type, list));
  const std::wstring backup = dir_ / L"filter.reg";
  EXPECT_TRUE(s_.DeleteExplorer(31, L"korvanta/one", backup));
  EXPECT_FALSE(regtest::RawKeyExists(HKEY_LOCAL_MACHINE, filters + L"korvanta/one"));
  EXPECT_TRUE(regtest::RawKeyExists(HKEY_LOCAL_MACHINE, filters + L"korvanta/two"));
  // An empty name would address the filter key that holds every filter, so it must be refused.
  EXPECT_FALSE(s_.DeleteExplorer(31, L"", backup));
  EXPECT_TRUE(s_.DeleteExplorer(30, L"KorvantaTest", L""));

  // 29 is no kind that LoadExplorers knows. It returns false but still leaves one
  // default-constructed entry in the list, so callers must go by the result and not by whether the
  // list is empty.
  type = 29;
  list.clear();
  EXPECT_FALSE(s_.LoadExplorers(type, list));
  ASSERT_EQ(list.size(), 1u);
  // Must hold before the entry is dereferenced in the comparison below.
  ASSERT_NE(list[0], nullptr);
  EXPECT_EQ(*list[0], cSystemAutoStartupInfo{});
}

}  // namespace
