/*
 * Runs cSystemAutoStartup against the real registry and the real Startup folders: listing, adding,
 * removing, and restoring from backup. Tests write through the raw helpers and read back the same
 * way, so the class is not checked by its own code. The fixture prepares the system paths and
 * folders, and afterwards removes test values and shortcuts while SavedValues puts the comma lists
 * back. Backups are proved by exporting a key, removing an entry, importing the backup with
 * regedit and exporting again.
 */
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <map>

#include "explorer_test_util.h"
#include "foundation/program_folders.h"
#include "foundation/registry_common.h"
#include "foundation/shell_link.h"
#include "foundation/win_handles.h"
#include "foundation/text_codec.h"
#include "inspection/autostart.h"

namespace {

using regtest::RawGet;
using regtest::RawSet;
using regtest::RawSetString;
using S = cSystemAutoStartup;

// Maps the program's root numbers to Windows handles; a root not named here falls through to
// HKEY_CLASSES_ROOT.
HKEY Root(RegistryClass root) {
  if (root == kHkeyCurrentUser) return HKEY_CURRENT_USER;
  if (root == kHkeyLocalMachine) return HKEY_LOCAL_MACHINE;
  if (root == kHkeyUsers) return HKEY_USERS;
  return HKEY_CLASSES_ROOT;
}

// The comma-list values of the system, saved raw and put back exactly.
class SavedValues {
 public:
  // Saves the extended bases only, since their values may belong to the system. Plain locations
  // get test values under names of their own, which TearDown deletes.
  SavedValues() {
    for (const cSystemAutoStartupBase& b : S::AutoStartupBases())
      if (b.Extended) Save(Root(b.RootClass), b.Section, b.Key);
  }
  ~SavedValues() {
    for (const auto& s : saved_) {
      // Type 0xFFFFFFFF marks a value that did not exist when saved, so whatever a test put there
      // is deleted instead of being written back.
      if (s.value.type == 0xFFFFFFFFu)
        RegDeleteKeyValueW(s.root, s.key.c_str(), s.name.c_str());
      else
        RawSet(s.root, s.key, s.name, s.value.type, s.value.data);
    }
  }
  void Save(HKEY root, const std::wstring& key, const std::wstring& name) {
    saved_.push_back({root, key, name, RawGet(root, key, name)});
  }

 private:
  struct Saved {
    HKEY root;
    std::wstring key, name;
    regtext::RawValue value;
  };
  // Type and bytes are held as read, so a restored value does not depend on how its text would be
  // parsed.
  std::vector<Saved> saved_;
};

// Order of a type in a listing: the collection order, then 18 and 19.
int Rank(int32_t type) {
  const auto& bases = S::AutoStartupBases();
  for (size_t i = 0; i < bases.size(); ++i)
    if (bases[i].AutoStartupType == type) return static_cast<int>(i);
  // There are 18 bases with ranks 0 to 17, so type 18 gets 18 + 18 = 36 and type 19 gets 37,
  // behind them all.
  return static_cast<int>(bases.size()) + type;
}

// Member order matters: com_ is built first and destroyed last, so COM is ready for as long as the
// other members exist. TearDown runs before the members are destroyed, so the saved comma lists
// return after the test's own entries are gone.
class AutoStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    basHelper2::InitSystemPaths();  // as the program does at start-up
    // Both Startup folders exist for the test (made when the prefix has none).
    for (const std::wstring& folder : {s_.CurrentUserMenuStartup(), s_.AllUserMenuStartup()}) {
      ASSERT_FALSE(folder.empty());
      // Success means the folder was made just now; an existing folder gives another code. made_
      // therefore lists only folders that the test may remove.
      if (SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr) == ERROR_SUCCESS)
        made_.push_back(folder);
    }
  }
  void TearDown() override {
    // Tries both test names in the plain locations; deleting one that is not there simply fails
    // and does no harm.
    for (const cSystemAutoStartupBase& b : S::AutoStartupBases())
      if (!b.Extended)
        for (const wchar_t* name : {L"KorvantaTestA", L"KorvantaTestB"})
          RegDeleteKeyValueW(Root(b.RootClass), b.Key.c_str(), name);
    // Files go before folders, because RemoveDirectoryW removes only an empty folder.
    for (const std::wstring& f : files_) DeleteFileW(f.c_str());
    for (const std::wstring& folder : made_) RemoveDirectoryW(folder.c_str());
  }
  // Usable only after InitSystemPaths has run in SetUp. The file name is appended directly, so
  // SystemFolder has to end with a separator.
  std::wstring Notepad() { return SystemPaths().SystemFolder + L"notepad.exe"; }

  win::ComInit com_;  // shortcuts go through the shell's COM object
  SavedValues saved_;
  S s_;
  testing_support::TempFolder dir_;
  std::vector<std::wstring> made_, files_;
};

TEST_F(AutoStartup, EveryLocationListedInCollectionOrderThenTheFolders) {
  // One test value in every value list, one item in every comma list.
  std::map<int32_t, std::wstring> expected;
  for (const cSystemAutoStartupBase& b : S::AutoStartupBases()) {
    // The type number is part of the path, so a value listed under the wrong type cannot match:
    // type 3 gets C:\kvt\type3.exe.
    const std::wstring value = L"C:\\kvt\\type" + std::to_wstring(b.AutoStartupType) + L".exe";
    if (b.Extended)
      RawSetString(Root(b.RootClass), b.Section, b.Key, REG_SZ, value + L",");
    else
      RawSetString(Root(b.RootClass), b.Key, L"KorvantaTestA", REG_SZ, value);
    // Kept without the comma that the comma lists are given, since the listing must return the
    // bare item.
    expected[b.AutoStartupType] = value;
  }
  // The name is left empty: the shortcut is named after its target, so notepad.exe gives
  // notepad.lnk.
  ASSERT_TRUE(s_.AddUpdateAutoStartup(18, L"", Notepad() + L" /kvt18", L""));
  ASSERT_TRUE(s_.AddUpdateAutoStartup(19, L"", Notepad(), L""));
  files_ = {s_.CurrentUserMenuStartup() + L"\\notepad.lnk",
            s_.AllUserMenuStartup() + L"\\notepad.lnk"};
  expected[18] = Notepad() + L" /kvt18";
  expected[19] = Notepad();

  AutoStartupList list;
  s_.LoadAutoStartups(list);
  // Below the lowest rank, so the first entry passes. Equal ranks are allowed, as one location may
  // hold several entries.
  int last_rank = -1;
  std::map<int32_t, const cSystemAutoStartupInfo*> ours;
  for (const auto& entry : list) {
    ASSERT_NE(entry, nullptr);
    EXPECT_GE(Rank(entry->udeAutoStartupType), last_rank) << entry->strValue;
    last_rank = Rank(entry->udeAutoStartupType);
    // The machine may have entries of its own, so those that match no test value are passed over.
    // The pointers in ours stay valid only while list holds the entries.
    auto it = expected.find(entry->udeAutoStartupType);
    if (it != expected.end() && text::EqualsNoCase(entry->strValue, it->second))
      ours[entry->udeAutoStartupType] = entry.get();
  }
  for (const auto& [type, value] : expected) EXPECT_TRUE(ours.count(type)) << type << " " << value;
  // A failed expectation above does not end the test, and indexing the map with a missing type
  // would give a null pointer; hence the count checks.
  if (ours.count(17)) {
    EXPECT_EQ(ours[17]->Root, kHkeyCurrentUser);
    EXPECT_EQ(ours[17]->strKey, L"Userinit");
    EXPECT_EQ(ours[17]->strSection, cRegistryCommon::WindowsNTLogon());
  }
  if (ours.count(3)) {
    EXPECT_EQ(ours[3]->strKey, L"KorvantaTestA");
  }
  if (ours.count(18)) {
    EXPECT_EQ(ours[18]->strKey, L"notepad.lnk");
    EXPECT_EQ(ours[18]->strArguments, L"/kvt18");
    EXPECT_EQ(ours[18]->strSection, s_.CurrentUserMenuStartup());
  }
}

// An entry stored in the key's unnamed value is listed with an empty name, even when it is the
// only one.
TEST_F(AutoStartup, ARunKeyWithOnlyItsDefaultValue) {
  const cSystemAutoStartupBase* b = S::FindAutoStartupBase(L"7");
  ASSERT_NE(b, nullptr);
  HKEY key = nullptr;
  // Opens the key or creates it, so the test does not depend on its being there.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, b->Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD values = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(key);
  // The case needs an otherwise empty key, and foreign entries must not be deleted to get one.
  if (values != 0) GTEST_SKIP() << "the prefix has entries there";
  RawSetString(HKEY_LOCAL_MACHINE, b->Key, L"", REG_SZ, L"C:\\kvt\\default.exe");
  AutoStartupList list;
  s_.LoadAutoStartups(list);
  // A null name addresses the default value, the same one written above with an empty name.
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, b->Key.c_str(), nullptr);
  auto found = std::find_if(list.begin(), list.end(),
                            [](const auto& e) { return e && e->udeAutoStartupType == 7; });
  ASSERT_NE(found, list.end());
  EXPECT_EQ((*found)->strKey, L"");
  EXPECT_EQ((*found)->strValue, L"C:\\kvt\\default.exe");
  // The unset default value of an empty key gives nothing.
  list.clear();
  s_.LoadAutoStartups(list);
  EXPECT_EQ(S::FindAutoStartup(list, 7), nullptr);
}

TEST_F(AutoStartup, AppInitItemsGoOneByOneAndTheBackupRestores) {
  const std::wstring windows = cRegistryCommon::WindowsNTWindows();
  // The path from cRegistryCommon ends with a separator, which is cut off for the export.
  const std::wstring key = L"HKEY_LOCAL_MACHINE\\" + windows.substr(0, windows.size() - 1);
  struct Case {
    std::wstring before, item, after;
  } cases[] = {
      {L"a.dll,b.dll,c.dll", L"b.dll", L"a.dll,c.dll"},
      {L"c:\\x\\ab.dll,b.dll", L"b.dll", L"c:\\x\\ab.dll"},
      {L"a.dll, b.dll", L"", L"a.dll, b.dll"},
      {L"a.dll", L"a.dll", L""},
  };
  for (const Case& c : cases) {
    RawSetString(HKEY_LOCAL_MACHINE, windows, L"AppInit_DLLs", REG_SZ, c.before);
    // The state before removal, against which the restored key is compared.
    const std::wstring exported = explorer_test::ExportKey(dir_, key);
    const std::wstring backup = dir_ / L"appinit.reg";
    // Clears the backup of the previous round, so the restore below can only use one written in
    // this round.
    DeleteFileW(backup.c_str());
    s_.RemoveAutoStartupAndBackup(11, L"AppInit_DLLs", backup, c.item);
    regtext::RawValue now = RawGet(HKEY_LOCAL_MACHINE, windows, L"AppInit_DLLs");
    EXPECT_EQ(now.type, static_cast<uint32_t>(REG_SZ)) << c.before;  // the value stays
    EXPECT_EQ(regtext::UpToNul(regtext::TextOfData(now.data)), c.after) << c.before;
    // With an empty item nothing was removed, so there is nothing to restore.
    if (c.after == c.before) continue;
    ASSERT_EQ(explorer_test::RestoreWithRegedit(backup), 0);
    EXPECT_EQ(explorer_test::ExportKey(dir_, key), exported) << c.before;
  }
}

// Covers a plain value, a backup that fails, and a comma list of the current user. The steps build
// on one another: the failing backup is tried on the value that the first restore brought back.
TEST_F(AutoStartup, RemovalsOfValuesAndOfTheUsersLists) {
  const std::wstring run = S::SystemAutoStartupKey();
  RawSetString(HKEY_CURRENT_USER, run, L"KorvantaTestA", REG_SZ, L"C:\\kvt\\a.exe");
  const std::wstring run_key = L"HKEY_CURRENT_USER\\" + run.substr(0, run.size() - 1);
  const std::wstring exported = explorer_test::ExportKey(dir_, run_key);
  const std::wstring backup = dir_ / L"run.reg";
  s_.RemoveAutoStartupAndBackup(0, L"KorvantaTestA", backup, L"");
  // The raw read reports a missing value by this type.
  EXPECT_EQ(RawGet(HKEY_CURRENT_USER, run, L"KorvantaTestA").type, 0xFFFFFFFFu);
  ASSERT_EQ(explorer_test::RestoreWithRegedit(backup), 0);
  EXPECT_EQ(explorer_test::ExportKey(dir_, run_key), exported);

  // A backup that cannot be written removes nothing.
  s_.RemoveAutoStartupAndBackup(0, L"KorvantaTestA", dir_ / L"no such\\x.reg", L"");
  // The value exists again thanks to the restore above, so finding it shows that the refused
  // removal left it alone.
  EXPECT_NE(RawGet(HKEY_CURRENT_USER, run, L"KorvantaTestA").type, 0xFFFFFFFFu);

  // "Run" of the user's Windows key: an item goes alone; without one the value goes.
  const std::wstring windows = cRegistryCommon::WindowsNTWindows();
  RawSetString(HKEY_CURRENT_USER, windows, L"Run", REG_SZ, L"C:\\kvt\\a.exe,C:\\kvt\\b.exe");
  // An empty backup path means that no backup is wanted and the removal goes ahead, unlike a path
  // that cannot be written.
  s_.RemoveAutoStartupAndBackup(16, L"Run", L"", L"C:\\kvt\\a.exe");
  EXPECT_EQ(regtext::UpToNul(regtext::TextOfData(RawGet(HKEY_CURRENT_USER, windows, L"Run").data)),
            L"C:\\kvt\\b.exe");
  // This call has no item to name, so the whole value goes, including the b.exe that was left in
  // it.
  s_.RemoveAutoStartupEx(16, L"Run");
  EXPECT_EQ(RawGet(HKEY_CURRENT_USER, windows, L"Run").type, 0xFFFFFFFFu);

  // Winlogon's Shell of the machine is left alone.
  const regtext::RawValue shell =
      RawGet(HKEY_LOCAL_MACHINE, cRegistryCommon::WindowsNTLogon(), L"Shell");
  s_.RemoveAutoStartupAndBackup(12, L"Shell", L"", L"explorer.exe");
  // Compares the raw values as a whole, not just their text.
  EXPECT_EQ(RawGet(HKEY_LOCAL_MACHINE, cRegistryCommon::WindowsNTLogon(), L"Shell"), shell);
}

TEST_F(AutoStartup, AddingToValueAndCommaLists) {
  // Type 3 is a plain location, so the given name becomes the value's name.
  EXPECT_TRUE(s_.AddUpdateAutoStartup(3, L"KorvantaTestB", L"C:\\kvt\\b.exe", L""));
  regtext::RawValue v = RawGet(HKEY_LOCAL_MACHINE, S::SystemAutoStartupKey(), L"KorvantaTestB");
  EXPECT_EQ(v.type, static_cast<uint32_t>(REG_SZ));
  EXPECT_EQ(regtext::UpToNul(regtext::TextOfData(v.data)), L"C:\\kvt\\b.exe");
  const std::wstring logon = cRegistryCommon::WindowsNTLogon();
  RawSetString(HKEY_CURRENT_USER, logon, L"Userinit", REG_SZ, L"C:\\kvt\\old.exe,");
  // The last argument is the item to replace, found regardless of case. Only that item changes, so
  // the comma after it stays: "old.exe," becomes "new.exe,".
  EXPECT_TRUE(s_.AddUpdateAutoStartup(17, L"", L"C:\\kvt\\new.exe", L"c:\\KVT\\old.exe"));
  EXPECT_EQ(
      regtext::UpToNul(regtext::TextOfData(RawGet(HKEY_CURRENT_USER, logon, L"Userinit").data)),
      L"C:\\kvt\\new.exe,");
  // Having a display name is not enough: 29 has one, yet nothing can be added there.
  for (int32_t type : {20, 25, 29, 40})
    EXPECT_FALSE(s_.AddUpdateAutoStartup(type, L"k", L"f", L""));
}

}  // namespace

namespace {

// Writes both Startup shortcuts; with KORVANTA_SHORTCUT_OUT set (a host
// folder) copies them there for autostart_shortcut_win_test.sh to read with
// lnkinfo.
TEST_F(AutoStartup, ShortcutsForBothStartupFolders) {
  const std::wstring notepad = Notepad();
  // The two argument styles are chosen on purpose: a slash and a dash are split off the command
  // line by different rules.
  ASSERT_TRUE(s_.AddUpdateAutoStartup(18, L"", notepad + L" /kvt18 /min", L""));
  ASSERT_TRUE(s_.AddUpdateAutoStartup(19, L"", notepad + L" -kvt19", L""));
  files_ = {s_.CurrentUserMenuStartup() + L"\\notepad.lnk",
            s_.AllUserMenuStartup() + L"\\notepad.lnk"};
  AutoStartupList list;
  s_.LoadAutoStartups(list);
  auto user = S::FindAutoStartup(list, 18);
  auto all = S::FindAutoStartup(list, 19);
  ASSERT_NE(user, nullptr);
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(text::EqualsNoCase(user->strValue, notepad + L" /kvt18 /min")) << user->strValue;
  // Two blanks here: the listing joins target and arguments with one, and dash arguments still
  // carry their own leading blank. The slash arguments above lost theirs, so one blank remains.
  EXPECT_TRUE(text::EqualsNoCase(all->strValue, notepad + L"  -kvt19")) << all->strValue;
  EXPECT_EQ(all->strArguments, L" -kvt19");
  // Without the variable the copying is skipped and the rest of the test still runs.
  if (const char* out = std::getenv("KORVANTA_SHORTCUT_OUT")) {
    const std::wstring folder = testing_support::FromHostPath(out);
    // files_ holds the user's shortcut first and the common one second, in the order of the types
    // 18 and 19.
    EXPECT_TRUE(CopyFileW(files_[0].c_str(), (folder + L"\\user.lnk").c_str(), FALSE));
    EXPECT_TRUE(CopyFileW(files_[1].c_str(), (folder + L"\\all.lnk").c_str(), FALSE));
  }
  // Removal deletes the shortcut file.
  s_.RemoveAutoStartupEx(18, L"notepad.lnk");
  // The other shortcut is left for TearDown, where deleting the one already gone does no harm.
  EXPECT_EQ(GetFileAttributesW(files_[0].c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
