// Quarantine of files another process holds, with the inspection helper
// program holding them. The restart case runs only from
// quarantine_restart_win_test.sh, in a Wine prefix of its own.
#include <windows.h>

#include <cstdlib>

#include "actions/exclusions.h"
#include "actions/force_delete.h"
#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/swap_crypt.h"
#include "actions/threat_action.h"
#include "detection/scan_presets.h"
#include "foundation/file_funcs.h"
#include "foundation/store_files.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "inspection/process_helper_client.h"
#include "store_test_env.h"
#include "support/test_support.h"

namespace {

using inspection_test::Helper;

// The helper program beside the test program, as the build lays them out
// (and as the own-prefix run copies them).
std::wstring HelperBesideUs() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring p = self;
  return p.substr(0, p.find_last_of(L'\\') + 1) + L"inspection_helper\\proc_helper.exe";
}

std::wstring PendingRenames() {
  HKEY key;
  std::wstring all;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return all;
  DWORD size = 0;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) ==
      ERROR_SUCCESS) {
    std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr,
                     reinterpret_cast<BYTE*>(buf.data()), &size);
    for (wchar_t& c : buf)
      if (c == L'\0') c = L'|';
    all = buf;
  }
  RegCloseKey(key);
  return all;
}

class HeldQuarantine : public store_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    ProgramSystemObjects().clear();
  }
  void TearDown() override {
    ProgramSystemObjects().clear();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    StoreTest::TearDown();
  }
};

TEST_F(HeldQuarantine, ALockedFileIsCopiedOnceItsHandlesAreClosed) {
  std::wstring held = temp_ / L"held.exe";
  Helper h(L"hold \"" + held + L"\" kv_a2_" + std::to_wstring(GetCurrentProcessId()),
           HelperBesideUs());
  ASSERT_TRUE(h.ok());
  // The batch's handle snapshot, as the result view takes it before its actions.
  ASSERT_TRUE(ProgramProcess().ListSystemObjects(ProgramSystemObjects(), kObjectTypeFile, L"", 0));
  std::wstring text;
  ASSERT_TRUE(basQuarantines::QuarantineFile(held, L"Trojan.Held", 1, 0, L"HELD-1", 2, 0, 3, held,
                                             0, 0, false, text));
  EXPECT_EQ(text, L"隔离成功");
  EXPECT_FALSE(os::FileExists(held));
  EXPECT_TRUE(os::FileExists(basQuarantines::GetQuarantineFilePath(L"HELD-1")));
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(held), -1);
  EXPECT_TRUE(h.Stop());
}

TEST_F(HeldQuarantine, ALockedFileWithoutASnapshotIsNotQuarantined) {
  std::wstring held = temp_ / L"held.exe";
  Helper h(L"hold \"" + held + L"\" kv_a2b_" + std::to_wstring(GetCurrentProcessId()),
           HelperBesideUs());
  ASSERT_TRUE(h.ok());
  std::wstring text;
  EXPECT_FALSE(basQuarantines::QuarantineFile(held, L"Trojan.Held", 1, 0, L"HELD-2", 2, 0, 3, held,
                                              0, 0, false, text));
  EXPECT_EQ(basQuarantines::FindQuarantine(L"HELD-2"), -1);
  EXPECT_TRUE(h.Stop());
  EXPECT_TRUE(os::FileExists(held));
}

// The quarantine list held by another program (opened with no sharing) at
// the start: the load leaves it as it is and tells the user once; a
// quarantine while it is held fails whole (the source stays, no copy), and
// once it is let go the next quarantine keeps the three records beside its own.
TEST_F(HeldQuarantine, AListHeldAtTheStartLosesNoRecord) {
  const std::wstring list = basQuarantines::GetQuarantineListPath();
  auto quarantine = [&](const std::wstring& id, std::wstring& text) {
    const std::wstring source = temp_ / (id + L".exe");
    testing_support::WriteAll(source, "MZ " + text::ToUtf8(id));
    text.clear();
    return basQuarantines::QuarantineFile(source, L"Trojan.Held", 1, 0, id, 2, 0, 3, source, 0, 0,
                                          false, text);
  };
  std::wstring text;
  for (const wchar_t* id : {L"KEPT-1", L"KEPT-2", L"KEPT-3"}) ASSERT_TRUE(quarantine(id, text));
  const std::vector<uint8_t> saved = Read(list);

  // The next start, with the list held.
  basQuarantines::ResetQuarantines();
  basStoreFiles::Reset();
  Helper h(L"hold-existing \"" + list + L"\"", HelperBesideUs());
  ASSERT_TRUE(h.ok());
  basQuarantines::LoadQuarantines();
  EXPECT_TRUE(basQuarantines::Quarantines().Items.empty());
  const std::vector<std::wstring> told = basStoreFiles::TakeNotices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(list), std::wstring::npos) << text::ToUtf8(told[0]);

  EXPECT_FALSE(quarantine(L"WHILE-HELD", text));
  EXPECT_EQ(text, L"隔离失败：隔离列表无法保存");
  EXPECT_TRUE(os::FileExists(temp_ / L"WHILE-HELD.exe"));
  EXPECT_FALSE(os::FileExists(basQuarantines::GetQuarantineFilePath(L"WHILE-HELD")));
  ASSERT_TRUE(h.Stop());
  EXPECT_EQ(Read(list), saved);
  EXPECT_TRUE(basStoreFiles::TakeNotices().empty());

  ASSERT_TRUE(quarantine(L"AFTER", text));
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  std::vector<std::wstring> ids;
  for (const QuarantineRecord& r : basQuarantines::Quarantines().Items) ids.push_back(r.guid);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"KEPT-1", L"KEPT-2", L"KEPT-3", L"AFTER"}));
}

// Leaves its files for the script: KORVANTA_RESTART_DIR is the base folder,
// "evil.exe" the threat (the script made it), held while it is quarantined.
TEST(RestartQuarantine, AFileThatCannotBeDeletedGoesAtTheNextStart) {
  const char* dir = std::getenv("KORVANTA_RESTART_DIR");
  if (!dir) GTEST_SKIP() << "run by quarantine_restart_win_test.sh";
  std::wstring base = text::FromUtf8(dir);
  if (base.back() != L'\\') base += L'\\';
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  basQuarantines::ResetQuarantines();
  basPendingRebootFiles::ResetPendingRebootFiles();
  basPendingRebootFiles::LoadPendingRebootFiles();
  std::wstring evil = base + L"evil.exe";
  Helper h(L"hold-readable \"" + evil + L"\"", HelperBesideUs());
  ASSERT_TRUE(h.ok());
  std::wstring text = L"发现威胁";
  ASSERT_TRUE(basQuarantines::QuarantineFile(evil, L"Trojan.Held", 1, 0, L"RESTART-1", 2, 0, 3,
                                             evil, 0, 0, false, text));
  EXPECT_EQ(text, L"发现威胁，隔离成功，系统重新启动后删除原文件");
  EXPECT_TRUE(os::FileExists(evil));
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(evil), 0);
  EXPECT_NE(text::FindNoCase(PendingRenames(), evil), std::wstring::npos) << PendingRenames();
  EXPECT_TRUE(h.Stop());
}

// Run by quarantine_restart_win_test.sh before its restart: files the user
// keeps after all leave the program's list and the system's restart
// operations: one quarantined while held (its deletion left to the restart)
// and then restored, one trusted after its deletion was scheduled. A file
// still listed is scheduled again by the exit step. The script restarts the
// Wine server and looks at what is left.
TEST(RestartQuarantine, KeptFilesLeaveTheRestartOperations) {
  const char* dir = std::getenv("KORVANTA_RESTART_DIR");
  if (!dir) GTEST_SKIP() << "run by quarantine_restart_win_test.sh";
  std::wstring base = text::FromUtf8(dir);
  if (base.back() != L'\\') base += L'\\';
  SetBaseFolder(base);
  store_test::FixedSettings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  basStoreEnvironment::SetSystemFoldersSource(store_test::SampleFolders);
  basExcludeFiles::ResetExcludeFiles();
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  basPendingRebootFiles::ResetPendingRebootFiles();
  basPendingRebootFiles::LoadPendingRebootFiles();
  const std::wstring restored = base + L"restored.exe", trusted = base + L"trusted.exe",
                     listed = base + L"listed.exe", unlisted = base + L"unlisted.exe";
  testing_support::WriteAll(restored, std::string("MZ restored by the user"));
  testing_support::WriteAll(trusted, std::string("MZ trusted by the user"));
  testing_support::WriteAll(listed, std::string("MZ still a threat"));
  testing_support::WriteAll(unlisted, std::string("MZ trusted, scheduled elsewhere"));

  {
    Helper h(L"hold-readable \"" + restored + L"\"", HelperBesideUs());
    ASSERT_TRUE(h.ok());
    std::wstring text;
    ASSERT_TRUE(basQuarantines::QuarantineFile(restored, L"Trojan.Held", 1, 0,
                                               L"5D4E3F20-1A2B-4C3D-8E9F-0A1B2C3D4E5F", 2, 0, 3,
                                               restored, 0, 0, false, text));
    ASSERT_EQ(text, L"隔离成功，系统重新启动后删除原文件");
    EXPECT_TRUE(h.Stop());
  }
  ASSERT_NE(text::FindNoCase(PendingRenames(), restored), std::wstring::npos);
  cThreatItem item;
  item.File = restored;
  item.ThreatName = L"Trojan.Held";
  item.ThreatStatus = 6;
  item.guid = L"5D4E3F20-1A2B-4C3D-8E9F-0A1B2C3D4E5F";
  std::wstring result;
  bool done = false, success = false;
  ASSERT_EQ(basCoreEngine::DefendThreatActionEx(item, basCoreEngine::kActionRestore, result,
                                                ScanSettingsRecord(), done, success, 0),
            5)
      << result;

  for (const std::wstring& path : {trusted, listed}) {
    ASSERT_TRUE(FileFuncs().DeleteFileUntilReboot(path));
    ASSERT_TRUE(basPendingRebootFiles::AddPendingRebootFile(path));
  }
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(trusted, -1));
  // A deletion the program's list does not hold is taken back all the same.
  ASSERT_TRUE(FileFuncs().DeleteFileUntilReboot(unlisted));
  ASSERT_NE(text::FindNoCase(PendingRenames(), unlisted), std::wstring::npos);
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(unlisted, -1));
  basPendingRebootFiles::ProcessPendingRebootFiles(true);  // the program's exit step

  const std::wstring renames = PendingRenames();
  EXPECT_EQ(text::FindNoCase(renames, restored), std::wstring::npos) << renames;
  EXPECT_EQ(text::FindNoCase(renames, trusted), std::wstring::npos) << renames;
  EXPECT_EQ(text::FindNoCase(renames, unlisted), std::wstring::npos) << renames;
  EXPECT_NE(text::FindNoCase(renames, listed), std::wstring::npos) << renames;
  EXPECT_EQ(basPendingRebootFiles::PendingRebootFiles().Items.size(), 2u);  // evil.exe, listed.exe
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  basStoreEnvironment::SetSystemFoldersSource(nullptr);
}

// Run by quarantine_restart_win_test.sh before its restart: the behaviour
// defence's forced deletion of a file another program holds (the script
// made "killed.exe") leaves it to the restart; the user restores the copy
// kept before the deletion, as the quarantine page does, and the deletion
// waiting for the restart is taken back, also after the exit step. The
// script restarts the Wine server and compares the file with its original.
TEST(RestartQuarantine, AForcedDeletionUndoneByARestoreOutlivesTheRestart) {
  const char* dir = std::getenv("KORVANTA_RESTART_DIR");
  if (!dir) GTEST_SKIP() << "run by quarantine_restart_win_test.sh";
  std::wstring base = text::FromUtf8(dir);
  if (base.back() != L'\\') base += L'\\';
  SetBaseFolder(base);
  store_test::FixedSettings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  basStoreEnvironment::SetSystemFoldersSource(store_test::SampleFolders);
  basExcludeFiles::ResetExcludeFiles();
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  basPendingRebootFiles::ResetPendingRebootFiles();
  basPendingRebootFiles::LoadPendingRebootFiles();
  ProgramSystemObjects().clear();
  const std::wstring killed = base + L"killed.exe";
  {
    Helper h(L"hold-readable \"" + killed + L"\"", HelperBesideUs());
    ASSERT_TRUE(h.ok());
    std::wstring path = killed, text;
    ASSERT_EQ(basCoreEngine::KillFileEx(path, text, 0, L"Heur/Sups.Malware.00000040"), kFileOpDone)
        << text::ToUtf8(text);
    EXPECT_NE(text.find(L"Windows重启后自动删除"), std::wstring::npos) << text::ToUtf8(text);
    EXPECT_NE(text::FindNoCase(PendingRenames(), killed), std::wstring::npos);
    EXPECT_GE(basPendingRebootFiles::FindPendingRebootFile(killed), 0);
    EXPECT_TRUE(h.Stop());
  }
  QuarantineRecord kept;
  for (const QuarantineRecord& r : basQuarantines::Quarantines().Items)
    if (r.SourcePath == killed) kept = r;
  ASSERT_EQ(kept.ActionText, basQuarantines::kDeleteBackupText);
  std::wstring id = kept.guid, result;
  bool success = false, done = false;
  EXPECT_EQ(basCoreEngine::DefendThreatAction(kept.SourcePath, kept.SourcePath, kept.ThreatName,
                                              kept.ThreatIndex, kept.QuarantineKind,
                                              basCoreEngine::kActionRestore, false, id, result,
                                              ScanSettingsRecord(), success, done, 0),
            basCoreEngine::kActionRestore)
      << text::ToUtf8(result);
  EXPECT_EQ(result, L"还原成功");
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(killed), -1);
  basPendingRebootFiles::ProcessPendingRebootFiles(true);  // the program's exit step
  EXPECT_EQ(text::FindNoCase(PendingRenames(), killed), std::wstring::npos) << PendingRenames();
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  basStoreEnvironment::SetSystemFoldersSource(nullptr);
}

// The base folder of the restart script's runs (KORVANTA_RESTART_DIR), with
// the stores as the program's start reads them; empty outside the script.
std::wstring RestartBase(store_test::FixedSettings& settings) {
  const char* dir = std::getenv("KORVANTA_RESTART_DIR");
  if (!dir) return L"";
  std::wstring base = text::FromUtf8(dir);
  if (base.back() != L'\\') base += L'\\';
  SetBaseFolder(base);
  os::MakeFolders(ConfigFolder());
  basStoreEnvironment::SetUserStoreSettings(&settings);
  basStoreEnvironment::SetSystemFoldersSource(store_test::SampleFolders);
  basExcludeFiles::ResetExcludeFiles();
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  basPendingRebootFiles::ResetPendingRebootFiles();
  basPendingRebootFiles::LoadPendingRebootFiles();
  ProgramSystemObjects().clear();
  return base;
}

void LeaveRestartBase() {
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  basStoreEnvironment::SetSystemFoldersSource(nullptr);
}

// While it stands the system takes no deletion for the restart: its list of
// them holds a value of another kind (as a standard user's refusal would).
// The list as it was comes back when it goes.
class RestartDeletesRefused {
 public:
  RestartDeletesRefused() {
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key_);
    DWORD size = 0;
    if (RegQueryValueExW(key_, kValue, nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
      saved_.resize(size);
      had_ = RegQueryValueExW(key_, kValue, nullptr, &type_, saved_.data(), &size) == ERROR_SUCCESS;
    }
    static const wchar_t kOther[] = L"x";
    RegSetValueExW(key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kOther), sizeof kOther);
  }
  ~RestartDeletesRefused() {
    if (had_)
      RegSetValueExW(key_, kValue, 0, type_, saved_.data(), static_cast<DWORD>(saved_.size()));
    else
      RegDeleteValueW(key_, kValue);
    RegCloseKey(key_);
  }

 private:
  static constexpr wchar_t kSessionManager[] =
      L"System\\CurrentControlSet\\Control\\Session Manager";
  static constexpr wchar_t kValue[] = L"PendingFileRenameOperations";
  HKEY key_ = nullptr;
  DWORD type_ = 0;
  bool had_ = false;
  std::vector<BYTE> saved_;
};

// Run by quarantine_restart_win_test.sh: a threat program that runs (no
// closed handle frees it) is quarantined while the system refuses to delete
// it at the restart. Its copy is made, but the threat is still there: the
// action is not done, not a success, the item waits unhandled (status 0,
// Pending) and says why.
TEST(RestartQuarantine, ASourceThatCannotGoEvenAtTheRestartIsNotDone) {
  store_test::FixedSettings settings;
  const std::wstring base = RestartBase(settings);
  if (base.empty()) GTEST_SKIP() << "run by quarantine_restart_win_test.sh";
  const std::wstring stays = base + L"stays.exe";
  ASSERT_TRUE(CopyFileW(HelperBesideUs().c_str(), stays.c_str(), FALSE));
  cThreatItem item;
  item.File = item.FullFileInfo = stays;
  item.ThreatName = L"Trojan.Held";
  item.Index = 1;
  std::wstring result;
  bool done = true, success = false;
  int32_t status = -1;
  {
    Helper h(L"sleep", stays);
    ASSERT_TRUE(h.ok());
    {
      RestartDeletesRefused refused;
      ASSERT_FALSE(FileFuncs().DeleteFileUntilReboot(stays));
      status = basCoreEngine::DefendThreatActionEx(item, basCoreEngine::kActionQuarantine, result,
                                                   ScanSettingsRecord(), done, success, 0);
    }
    EXPECT_TRUE(h.Stop());
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(item.ThreatStatus, 0);
  EXPECT_EQ(result, L"隔离成功，原文件无法删除");
  EXPECT_EQ(item.ActionResult, result);
  EXPECT_TRUE(item.Pending);
  EXPECT_FALSE(done);
  EXPECT_FALSE(success);
  EXPECT_TRUE(os::FileExists(stays));
  EXPECT_GE(basQuarantines::FindQuarantine(item.guid), 0);  // the copy is kept
  // Not the script's concern: the file leaves the test's lists.
  basPendingRebootFiles::RemovePendingRebootFile(stays);
  os::RemoveFile(stays);
  LeaveRestartBase();
}

// Run by quarantine_restart_win_test.sh: the deletion of a quarantined file
// left for the restart under other spellings of its path (its folder's 8.3
// name, "\\?\", "/" and ".."); the restore takes back every one of them, and
// the script finds the file whole after the restart.
TEST(RestartQuarantine, ARestoreTakesBackTheDeletionUnderAnySpelling) {
  store_test::FixedSettings settings;
  const std::wstring base = RestartBase(settings);
  if (base.empty()) GTEST_SKIP() << "run by quarantine_restart_win_test.sh";
  const std::wstring folder = base + L"Long Folder Name\\";
  os::MakeFolders(folder);
  const std::wstring spelled = folder + L"spelled.exe";
  testing_support::WriteAll(spelled, std::string("MZ restored under another spelling"));
  cThreatItem item;
  item.File = item.FullFileInfo = spelled;
  item.ThreatName = L"Trojan.Spelled";
  item.Index = 1;
  std::wstring result;
  bool done = false, success = false;
  ASSERT_EQ(basCoreEngine::DefendThreatActionEx(item, basCoreEngine::kActionQuarantine, result,
                                                ScanSettingsRecord(), done, success, 0),
            6)
      << text::ToUtf8(result);
  ASSERT_FALSE(os::FileExists(spelled));
  wchar_t short_folder[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(folder.c_str(), short_folder, MAX_PATH), 0u);
  ASSERT_EQ(text::FindNoCase(short_folder, L"Long Folder Name"), std::wstring::npos)
      << short_folder;
  const std::wstring spellings[] = {
      std::wstring(short_folder) + L"spelled.exe",
      L"\\\\?\\" + spelled,
      base + L"Long Folder Name\\..\\Long Folder Name/spelled.exe",
  };
  for (const std::wstring& s : spellings)
    ASSERT_TRUE(MoveFileExW(s.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) << text::ToUtf8(s);
  ASSERT_NE(text::FindNoCase(PendingRenames(), short_folder), std::wstring::npos)
      << PendingRenames();

  result.clear();
  EXPECT_EQ(basCoreEngine::DefendThreatActionEx(item, basCoreEngine::kActionRestore, result,
                                                ScanSettingsRecord(), done, success, 0),
            5)
      << text::ToUtf8(result);
  EXPECT_EQ(result, L"还原成功");
  EXPECT_EQ(text::FindNoCase(PendingRenames(), L"spelled.exe"), std::wstring::npos)
      << PendingRenames();
  LeaveRestartBase();
}

// The program's runs in the restart script, each a start with the stores.
class RestartList : public testing::Test {
 protected:
  void SetUp() override {
    base_ = RestartBase(settings_);
    if (base_.empty()) GTEST_SKIP() << "run by quarantine_restart_win_test.sh";
  }
  void TearDown() override { LeaveRestartBase(); }
  store_test::FixedSettings settings_;
  std::wstring base_;
};

// Run by quarantine_restart_win_test.sh, the program's first run: two threat
// files listed for deletion at the restart, handed over by the exit step.
TEST_F(RestartList, TwoFilesAreListedAtTheFirstExit) {
  for (const wchar_t* name : {L"again.exe", L"swapped.exe"}) {
    testing_support::WriteAll(base_ + name, std::string("MZ a threat listed for the restart"));
    ASSERT_TRUE(basPendingRebootFiles::AddPendingRebootFile(base_ + name));
  }
  basPendingRebootFiles::ProcessPendingRebootFiles(true);
  for (const wchar_t* name : {L"again.exe", L"swapped.exe"})
    EXPECT_NE(text::FindNoCase(PendingRenames(), base_ + name), std::wstring::npos)
        << PendingRenames();
}

// The next start, before Windows restarted: the user put a program of the
// same name where "swapped.exe" stood (the script did). Its entry goes and
// its deletion is taken back; the file still listed stays on both lists.
TEST_F(RestartList, TheNextStartKeepsOnlyTheListedFile) {
  const std::wstring again = base_ + L"again.exe", swapped = base_ + L"swapped.exe";
  basPendingRebootFiles::ForgetRestartedPendingRebootFiles();  // as the start does
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(swapped), -1);
  EXPECT_GE(basPendingRebootFiles::FindPendingRebootFile(again), 0);
  EXPECT_EQ(text::FindNoCase(PendingRenames(), swapped), std::wstring::npos) << PendingRenames();
  basPendingRebootFiles::ProcessPendingRebootFiles(true);  // the exit
  EXPECT_NE(text::FindNoCase(PendingRenames(), again), std::wstring::npos) << PendingRenames();
  EXPECT_EQ(text::FindNoCase(PendingRenames(), swapped), std::wstring::npos) << PendingRenames();
}

// The start after the restart deleted "again.exe", and the user made a new
// file there (the script did): its restart has been, so the entry goes, and
// the exit hands nothing over.
TEST_F(RestartList, TheStartAfterTheRestartForgetsWhatItDeleted) {
  const std::wstring again = base_ + L"again.exe";
  ASSERT_TRUE(os::FileExists(again));
  basPendingRebootFiles::ForgetRestartedPendingRebootFiles();
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(again), -1);
  basPendingRebootFiles::ProcessPendingRebootFiles(true);
  EXPECT_EQ(text::FindNoCase(PendingRenames(), again), std::wstring::npos) << PendingRenames();
  EXPECT_TRUE(basPendingRebootFiles::PendingRebootFiles().Items.empty());
}

// Run by crafted_quarantine_win_test.sh: a quarantine list a script wrote
// (KORVANTA_CRAFTED_DIR is the base folder) whose records name a user's file
// as their copy, an identifier that climbs folders and a stream name that
// climbs out of its file. Each record is restored and deleted as the
// quarantine page does; the script then checks that only the honest record
// was carried out.
TEST(CraftedQuarantineList, OnlyRecordsNamingTheirOwnCopyAreCarriedOut) {
  const char* dir = std::getenv("KORVANTA_CRAFTED_DIR");
  if (!dir) GTEST_SKIP() << "run by crafted_quarantine_win_test.sh";
  const std::wstring base = testing_support::FromHostPath(dir) + L"\\";
  SetBaseFolder(base);
  store_test::FixedSettings settings;
  basStoreEnvironment::SetUserStoreSettings(&settings);
  basStoreEnvironment::SetSystemFoldersSource(store_test::SampleFolders);
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  const std::vector<QuarantineRecord> records = basQuarantines::Quarantines().Items;
  ASSERT_EQ(records.size(), 4u);
  for (const QuarantineRecord& r : records) {
    for (int32_t action : {basCoreEngine::kActionRestore, basCoreEngine::kActionDelete}) {
      if (basQuarantines::FindQuarantine(r.guid) < 0) break;  // carried out already
      const bool restore = action == basCoreEngine::kActionRestore;
      std::wstring id = r.guid, result;
      bool success = false, done = false;
      basCoreEngine::DefendThreatAction(restore ? r.SourcePath : r.QuarantineFile,
                                        restore ? r.SourcePath : L"", r.ThreatName, r.ThreatIndex,
                                        r.QuarantineKind, action, false, id, result,
                                        ScanSettingsRecord(), success, done, 0);
      const bool honest = r.ThreatName == L"Honest.Record";
      EXPECT_EQ(result.rfind(basQuarantines::kRecordRefused, 0) == 0, !honest)
          << text::ToUtf8(r.ThreatName) << ": " << text::ToUtf8(result);
    }
  }
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  EXPECT_EQ(basQuarantines::Quarantines().Items.size(), 3u);
  basStoreEnvironment::SetUserStoreSettings(nullptr);
  basStoreEnvironment::SetSystemFoldersSource(nullptr);
}

}  // namespace
