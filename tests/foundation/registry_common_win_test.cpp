/*
 * Exercises cRegistryCommon against a live registry: its path catalogue, its class look-ups and
 * its removal of COM registrations. The tests plant keys with the raw helpers, call one method,
 * then look at the result with the raw helpers again, so a fault in cRegistry cannot hide itself.
 * The removal tests stay inside the per-test key path_, passing Section() and Parent() where
 * production code would name the CLSID key and the root above it. The look-up test has no such
 * parameters to redirect, so it writes under the real HKEY_CLASSES_ROOT and cleans up after
 * itself.
 */
#include <windows.h>

#include "foundation/os.h"
#include "foundation/registry.h"
#include "foundation/registry_common.h"
#include "registry_win_test.h"
#include "support/test_support.h"

using regtest::RawCreate;
using regtest::RawKeyExists;
using regtest::RawSetString;
using regtest::TestKey;

namespace {

const std::wstring kGuid = L"{6F3C2A10-9B1E-4D7C-8A55-0C1D2E3F4A5B}";
// Marks a ProgID as belonging to some other class; RemoveCOM(kGuid) must leave such a key in
// place.
const std::wstring kOtherGuid = L"{11111111-2222-3333-4444-555555555555}";

// Each test gets its own registry key from TestKey, plus a temporary folder for backup files and a
// fresh object under test.
class RegistryCommonTest : public TestKey {
 protected:
  // A class registered like HKEY_CLASSES_ROOT, but inside the test key.
  std::wstring Section() const { return path_ + L"\\CLSID\\"; }
  // Ends in a backslash, as Section() does, so callers append a key name directly: Parent() +
  // L"Korvanta.Fake".
  std::wstring Parent() const { return path_ + L"\\"; }
  // The empty value name in each write is the key's default value, which is where COM keeps these
  // entries. Passing an empty prog_id still creates the ProgID subkey, with an empty string in it,
  // so "no ProgID" here means blank rather than absent.
  void RegisterClass(const std::wstring& prog_id, const std::wstring& vi_prog_id) {
    const std::wstring cls = Section() + kGuid;
    RawSetString(HKEY_CURRENT_USER, cls, L"", REG_SZ, L"Fake class");
    RawSetString(HKEY_CURRENT_USER, cls + L"\\InprocServer32", L"", REG_SZ, L"C:\\fake.dll");
    RawSetString(HKEY_CURRENT_USER, cls + L"\\ProgID", L"", REG_SZ, prog_id);
    RawSetString(HKEY_CURRENT_USER, cls + L"\\VersionIndependentProgID", L"", REG_SZ, vi_prog_id);
  }
  // The back-reference from a ProgID to its class. RegCreateKeyExW creates the missing parent, so
  // the ProgID key itself appears along with its CLSID subkey.
  void RegisterProgId(const std::wstring& name, const std::wstring& clsid) {
    RawSetString(HKEY_CURRENT_USER, Parent() + name + L"\\CLSID", L"", REG_SZ, clsid);
  }
  testing_support::TempFolder dir_;
  cRegistryCommon common_;
};

// A file that cannot be read gives an empty string, so a missing backup shows up as a failed
// search in the caller.
std::string FileText(const std::wstring& path) {
  auto r = os::ReadFile(path);
  return r ? std::string(r->begin(), r->end()) : std::string();
}

}  // namespace

TEST(RegistryCommonCatalogue, PathsAreBuiltFromTheirParents) {
  // The expected paths end in a backslash, ready for a key name to be appended, except
  // PoliciesExplorer, which has none. A caller joining a name to that one must add its own.
  struct Case {
    std::wstring got;
    const wchar_t* path;
  } cases[] = {
      {cRegistryCommon::Microsoft(), L"SOFTWARE\\Microsoft\\"},
      {cRegistryCommon::Windows(), L"SOFTWARE\\Microsoft\\Windows\\"},
      {cRegistryCommon::WindowsNTWindows(),
       L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows\\"},
      {cRegistryCommon::WindowsNTLogon(),
       L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\"},
      {cRegistryCommon::WindowsNTCurrentVersion(),
       L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"},
      {cRegistryCommon::InternetExplorer(), L"SOFTWARE\\Microsoft\\Internet Explorer\\"},
      {cRegistryCommon::ActiveXCompatibility(),
       L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility\\"},
      {cRegistryCommon::clsid(), L"CLSID\\"},
      {cRegistryCommon::CurrentVersion(), L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"},
      {cRegistryCommon::Explorer(), L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"},
      {cRegistryCommon::ImageFileExecutionOptions(),
       L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\"},
      {cRegistryCommon::ControlPanel(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\"},
      {cRegistryCommon::ControlPanelNameSpace(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ControlPanel\\NameSpace\\"},
      {cRegistryCommon::ShellExecuteHooks(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks\\"},
      {cRegistryCommon::ShellExtensions(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\"},
      {cRegistryCommon::ShellExtensionsApproved(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved\\"},
      {cRegistryCommon::ShellFolders(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\"},
      {cRegistryCommon::SoftwareUninstallKey(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"},
      {cRegistryCommon::PoliciesExplorer(),
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"},
      {cRegistryCommon::CurrentControlSet(), L"SYSTEM\\CurrentControlSet\\"},
      {cRegistryCommon::CurrentControlSetControl(), L"SYSTEM\\CurrentControlSet\\Control\\"},
      {cRegistryCommon::CurrentControlSetSessionManager(),
       L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\"},
      {cRegistryCommon::CurrentControlSetKnownDLLs(),
       L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs\\"},
      {cRegistryCommon::CurrentControlSetPrintMonitors(),
       L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\"},
      {cRegistryCommon::CurrentControlSetSecurityProviders(),
       L"SYSTEM\\CurrentControlSet\\Control\\SecurityProviders\\"},
      {cRegistryCommon::CurrentControlSetLSA(), L"SYSTEM\\CurrentControlSet\\Control\\Lsa\\"},
      {cRegistryCommon::WinlogonNotify(),
       L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.path);
}

TEST_F(RegistryCommonTest, ClassLookUpsReadTheClassesRoot) {
  // HKEY_CLASSES_ROOT cannot be redirected into the test key; a random class
  // is registered there and removed again.
  const std::wstring cls = L"CLSID\\" + kGuid;
  // Needs the right to write to the classes root; unlike path_, this key is not removed by
  // TearDown.
  RawSetString(HKEY_CLASSES_ROOT, cls, L"", REG_SZ, L"Korvanta test class");
  // Stored as REG_EXPAND_SZ so that the look-up has to expand %SystemRoot% and not just return the
  // raw text.
  RawSetString(HKEY_CLASSES_ROOT, cls + L"\\InprocServer32", L"", REG_EXPAND_SZ,
               L"%SystemRoot%\\fake.dll");
  std::wstring path = common_.GetFilePathFromCLSID(kGuid);
  std::wstring name = common_.GetNameFromCLSID(kGuid);
  // Deleted before the first expectation. The results are already held in path and name, so a
  // failing check cannot leave the class registered.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, cls.c_str());
  wchar_t expanded[MAX_PATH];
  // Windows supplies the expected path, since the system folder differs between machines.
  ExpandEnvironmentStringsW(L"%SystemRoot%\\fake.dll", expanded, MAX_PATH);
  EXPECT_EQ(path, expanded);
  EXPECT_EQ(name, L"Korvanta test class");
  // The class is gone by now, so this covers the look-up of an unknown identifier: an empty name.
  EXPECT_EQ(common_.GetNameFromCLSID(kGuid), L"");
}

TEST_F(RegistryCommonTest, RemoveCOMBacksUpAndRemovesProgIdsThenTheClass) {
  RegisterClass(L"Korvanta.Fake.1", L"Korvanta.Fake");
  RegisterProgId(L"Korvanta.Fake.1", kGuid);
  RegisterProgId(L"Korvanta.Fake", kGuid);
  // Named by neither of the class's ProgID entries, so it must survive.
  RegisterProgId(L"Other.Prog", kOtherGuid);
  const std::wstring backup = dir_ / L"com.reg";
  EXPECT_TRUE(common_.RemoveCOM(kHkeyCurrentUser, Section(), Parent(), kGuid, backup));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Korvanta.Fake.1"));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Korvanta.Fake"));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Section() + kGuid));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Other.Prog"));

  // All three in the one file, in the fixed order; importing it brings them back.
  std::string text = FileText(backup);
  // Copying wide characters to char one by one works because the key path is made of ASCII test
  // names and a process number.
  const std::string root = "[HKEY_CURRENT_USER\\" + std::string(path_.begin(), path_.end());
  // The closing bracket makes each search exact: "Korvanta.Fake]" cannot match inside
  // "Korvanta.Fake.1]", nor can a subkey's heading match.
  size_t p1 = text.find(root + "\\Korvanta.Fake.1]");
  size_t p2 = text.find(root + "\\Korvanta.Fake]");
  size_t p3 = text.find(root + "\\CLSID\\" + std::string(kGuid.begin(), kGuid.end()) + "]");
  ASSERT_NE(p1, std::string::npos) << text;
  ASSERT_NE(p2, std::string::npos) << text;
  ASSERT_NE(p3, std::string::npos) << text;
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, p3);
  // Searching from offset 1 passes over the header at the start. A later hit would mean that a
  // second export had been added with its own header.
  EXPECT_EQ(text.find("REGEDIT4", 1), std::string::npos);
  // The /S switch suppresses regedit's prompts, which would otherwise hold the run until
  // RunAndWait times out.
  ASSERT_EQ(regtest::RunAndWait(L"regedit.exe /S \"" + backup + L"\""), 0);
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Korvanta.Fake.1\\CLSID"));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Section() + kGuid + L"\\InprocServer32"));
}

TEST_F(RegistryCommonTest, RemoveCOMWithoutProgIdsTouchesOnlyTheClassKey) {
  RegisterClass(L"", L"");
  // This ProgID points to the class, but the class does not name it. Its survival shows that
  // removal follows the class's own entries and does not search for keys pointing back.
  RegisterProgId(L"Korvanta.Fake", kGuid);
  EXPECT_TRUE(common_.RemoveCOM(kHkeyCurrentUser, Section(), Parent(), kGuid, dir_ / L"c.reg"));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Section() + kGuid));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Korvanta.Fake"));
}

TEST_F(RegistryCommonTest, RemoveCOMWithoutABackupNameRemovesWithoutBackup) {
  RegisterClass(L"Korvanta.Fake", L"");
  RegisterProgId(L"Korvanta.Fake", kGuid);
  // An empty name asks for no backup and removal goes ahead, whereas a named backup that fails to
  // be written stops it.
  EXPECT_TRUE(common_.RemoveCOM(kHkeyCurrentUser, Section(), Parent(), kGuid, L""));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Section() + kGuid));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Korvanta.Fake"));
}

TEST_F(RegistryCommonTest, RemoveCOMRefusesUnsafeCases) {
  const std::wstring backup = dir_ / L"u.reg";
  // A real key for the bad identifier "victim" to hit: without the format check, Section() +
  // "victim" would be deleted.
  RawCreate(HKEY_CURRENT_USER, Section() + L"victim");
  // Not a braced class identifier: nothing is touched.
  for (const wchar_t* bad : {L"", L"victim", L"..\\", L"{6F3C2A10-9B1E-4D7C-8A55-0C1D2E3F4A5B}\\x",
                             L"6F3C2A10-9B1E-4D7C-8A55-0C1D2E3F4A5B"})
    EXPECT_FALSE(common_.RemoveCOM(kHkeyCurrentUser, Section(), Parent(), bad, backup)) << bad;
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Section() + L"victim"));

  // ProgIDs naming a path or another class's key are left alone.
  RegisterClass(L"CLSID\\victim", L"Other.Prog");
  // The class claims Other.Prog, but that key's CLSID names kOtherGuid. The other claim,
  // "CLSID\victim", joined to Parent() gives exactly Section() + "victim".
  RegisterProgId(L"Other.Prog", kOtherGuid);
  // The return value is left unchecked; what counts is which keys remain. Skipping both ProgIDs
  // must not keep the class itself from being removed.
  common_.RemoveCOM(kHkeyCurrentUser, Section(), Parent(), kGuid, backup);
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Section() + L"victim"));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Other.Prog"));
  EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Section() + kGuid));

  // A backup that cannot be written removes nothing.
  RegisterClass(L"Korvanta.Fake", L"");
  RegisterProgId(L"Korvanta.Fake", kGuid);
  // The folder does not exist, so the file cannot be created. Both the class and its ProgID must
  // remain, which means the backup has to succeed before the first deletion.
  EXPECT_FALSE(common_.RemoveCOM(kHkeyCurrentUser, Section(), Parent(), kGuid,
                                 dir_ / L"no such folder\\x.reg"));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Section() + kGuid));
  EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Parent() + L"Korvanta.Fake"));
}

TEST_F(RegistryCommonTest, RegistrySafety) {
  EXPECT_TRUE(common_.IsRegistrySafe(kHkeyCurrentUser));
  // The Wine prefix's user is an administrator.
  EXPECT_TRUE(common_.IsRegistrySafe(kHkeyLocalMachine));
}
