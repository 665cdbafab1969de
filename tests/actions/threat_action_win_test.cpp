// The threat action routine, the related-object clean-up, the forced deletion
// and the file lock against the real system under Wine: the registry, the
// service control manager with the test service running the threat file, the
// inspection helper holding files, and the clipboard. Wine's own reg, sc and
// regedit are the witnesses.
#include <windows.h>

#include <cstdlib>

#include "actions/force_delete.h"
#include "actions/held_files.h"
#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/related_cleanup.h"
#include "actions/swap_crypt.h"
#include "actions/threat_action.h"
#include "foundation/shell_link.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/explorer_test_util.h"
#include "inspection/inspection_tools_win.h"
#include "inspection/process.h"
#include "inspection/process_helper_client.h"
#include "inspection/services_control.h"
#include "platform_action_system.h"
#include "store_test_env.h"
#include "threat_item_test_util.h"

namespace {

using namespace basCoreEngine;
using inspection_test::Helper;
using inspection_test::RunTool;

std::wstring BesideUs(const std::wstring& relative) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring p = self;
  return p.substr(0, p.find_last_of(L'\\') + 1) + relative;
}
std::wstring HelperExe() { return BesideUs(L"inspection_helper\\proc_helper.exe"); }
std::wstring ServiceExe() { return BesideUs(L"inspection_service\\korvanta_test_service.exe"); }

// The state "sc query" shows; -1 when it shows no such service.
int ScState(const std::wstring& name) {
  std::string out = RunTool(L"sc.exe query " + name);
  // The service's own name line must be there before a state is read, so that an error text from
  // sc counts as no service and is not parsed for a number.
  if (out.find("SERVICE_NAME: " + text::ToAnsi(name)) == std::string::npos) return -1;
  size_t at = out.find("STATE");
  if (at == std::string::npos) return -1;
  // The number follows the colon after STATE. For "STATE : 4 RUNNING" atoi skips the blanks, stops
  // at the word and gives 4.
  at = out.find(':', at);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 1);
}

// Polls the check for up to 20 seconds. The check runs before the first wait, so a condition that
// already holds costs no time; on a timeout the result is false and the caller's EXPECT reports
// it.
template <typename Check>
bool WaitFor(Check check) {
  ULONGLONG until = GetTickCount64() + 20000;
  while (!check()) {
    if (GetTickCount64() > until) return false;
    // With no handles to wait for, this is a sleep of at most 50 ms that newly arrived input cuts
    // short. It takes no message from the queue.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

// Opening for reading fails with a sharing violation while someone holds it.
bool HeldByOther(const std::wstring& path) {
  // The open shares reading and writing, so it collides only with a holder that refuses readers or
  // itself has delete access. FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder; without it a
  // folder would fail with another error and look free.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  // Other failures, a missing file among them, count as not held. The tests therefore check
  // separately that a file is still there.
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The two marks keep different outcomes apart: "<closed>" when the clipboard could not be opened,
// "<empty>" when it holds no Unicode text. The handle belongs to the clipboard, so the text is
// copied out before CloseClipboard and the handle is not freed.
std::wstring ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"<closed>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  } else {
    text = L"<empty>";
  }
  CloseClipboard();
  return text;
}

// Quarantine records, the restart list and the list of handles are shared by the whole program,
// not owned by a test. They are reset on both sides of each test so that neither an earlier test's
// leftovers nor this one's reach the next.
class ThreatActionWin : public store_test::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    ProgramSystemObjects().clear();
    system_.test = this;
    backup_folder_ = temp_ / L"RegistryBackup\\";
    // The source captures this fixture, so TearDown has to withdraw it before the fixture goes. It
    // points the registry backup into the test's temporary folder, where the clean-up test later
    // looks for it.
    SetActionEnvironmentSource([this] {
      ActionEnvironment e;
      e.RegistryBackupPath = backup_folder_;
      return e;
    });
  }
  void TearDown() override {
    SetActionEnvironmentSource(nullptr);
    for (const std::wstring& name : services_) {
      // A service that the test itself got rid of shows -1 and is passed over; the others are
      // deleted here so that they do not outlast the test in the real service manager.
      if (ScState(name) == -1) continue;
      ServicesControl().ServiceDelete(L"", name);
    }
    ProgramSystemObjects().clear();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    StoreTest::TearDown();
  }

  std::wstring MakeFile(const std::wstring& name, const std::string& bytes = "MZ threat") {
    std::wstring path = temp_ / name;
    Write(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return path;
  }

  // The test service's program copied to the path, installed and running it.
  std::wstring RunAsService(const std::wstring& exe) {
    EXPECT_TRUE(CopyFileW(ServiceExe().c_str(), exe.c_str(), FALSE));
    // The process id keeps concurrent runs apart and the count keeps the services of one test
    // apart: process 120 names its first service KvtA3Svc120x1 and its second KvtA3Svc120x2.
    std::wstring name =
        L"KvtA3Svc" + std::to_wstring(GetCurrentProcessId()) + L"x" +
        std::to_wstring(services_.size() + 1);
    // Noted before the installation, so that TearDown removes the service even when a later step
    // here fails.
    services_.push_back(name);
    EXPECT_EQ(ServicesControl().ServiceInstall(L"", name, L"卫犀测试服务", L"Korvanta test",
                                               L"\"" + exe + L"\" --hold \"" + exe + L".held\"",
                                               SERVICE_DEMAND_START, L"LocalSystem", L""),
              0);
    EXPECT_EQ(ServicesControl().ServiceStart(L"", name), cServicesControl::kDone);
    // Starting returns before the service is necessarily up. State 4 is what sc shows for running,
    // and only then is the copied program surely in use, which the callers rely on.
    EXPECT_TRUE(WaitFor([&] { return ScState(name) == 4; })) << name;
    return name;
  }

  cThreatItem Item(const std::wstring& path, int32_t status = 0) {
    return action_test::FileThreat(path, status);
  }

  std::wstring backup_folder_;
  std::vector<std::wstring> services_;
  // The platform's system; the questions are answered here, and a test may
  // answer the freeing of a held file or see the deletion step.
  struct System : action_test::PlatformActionSystemWith {
    // Set in SetUp, because Ask writes into the fixture through it and reads the answer from
    // there.
    ThreatActionWin* test = nullptr;
    // Left empty, the real platform frees the handles. A test that sets a replacement clears it
    // again when done.
    std::function<int32_t(const std::wstring&)> close_handles;
    std::function<void(const std::wstring&)> before_remove;
    // No dialog is shown. The question, its style and the file LastDefendFile names at that moment
    // are recorded at the same position of three lists, then the prepared answer is returned.
    int32_t Ask(const std::wstring& q, const std::wstring&, int32_t style, uintptr_t,
                int32_t) override {
      test->questions_.push_back(q);
      test->styles_.push_back(style);
      test->defend_while_asked_.push_back(LastDefendFile());
      return test->answer_;
    }
    int32_t CloseHandles(const std::wstring& path) override {
      return close_handles ? close_handles(path) : Platform().CloseHandles(path);
    }
    FileOperationResult RemoveFile(const std::wstring& path) override {
      if (before_remove) before_remove(path);
      return Platform().RemoveFile(path);
    }
  };
  std::vector<std::wstring> questions_;
  std::vector<int32_t> styles_;
  std::vector<std::wstring> defend_while_asked_;
  // One answer serves all questions of a test. With this value KillFileEx goes on to delete the
  // stopped service, as the last test shows.
  int32_t answer_ = 6;
  System system_;
};

// Action x failed action x what holds the file, through one batch as the
// result view runs it.
TEST_F(ThreatActionWin, ActionsOnFilesThatAreMissingDeletableHeldOrRunAsAService) {
  // What stands at the path before the action: nothing, a free file, a file that a second process
  // keeps open, or the program of a running service.
  enum Holder { kMissing, kDeletable, kHelper, kService };
  // The status is expected twice, as the return value and in the item. The three flags are the
  // item's Pending, whether the file is still there afterwards, and whether the restart list has
  // its path.
  struct Case {
    const char* name;
    Holder holder;
    int32_t action, failed_action;
    std::wstring text;
    int32_t status;
    bool pending, file_left, listed;
  } cases[] = {
      {"delete missing", kMissing, 2, 0, L"文件不存在(可能已被删除)文件已经删除", 2, false, false,
       false},
      {"delete deletable", kDeletable, 2, 0, L"已清除", 2, false, false, false},
      {"clean deletable", kDeletable, 1, 3, L"已清除", 1, false, false, false},
      {"delete held, handles closed", kHelper, 2, 0, L"已清除", 2, false, false, false},
      {"quarantine held", kHelper, 3, 0, L"隔离成功", 6, false, false, false},
      {"ignore held", kHelper, 4, 0, L"忽略", 4, false, true, false},
      // A running program is no handle another process holds: closing finds
      // nothing to close, and the file goes at the restart.
      {"delete service's program, force", kService, 2, 1,
       L"删除失败(访问拒绝)，进程关闭失败，Windows重启后自动删除", 2, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, so the records of the previous row must go, or its path would be
    // compared with this row's.
    questions_.clear();
    defend_while_asked_.clear();
    // Each row has its own folder because the file name is the same in all of them and some rows
    // leave their file behind.
    const std::wstring dir = temp_ / (text::FromUtf8(c.name) + L"\\");
    os::MakeFolders(dir);
    const std::wstring path = dir + L"evil.exe";
    std::unique_ptr<Helper> helper;
    std::wstring service;
    if (c.holder == kDeletable || c.holder == kHelper) Write(path, {'M', 'Z'});
    if (c.holder == kHelper) {
      helper = std::make_unique<Helper>(L"hold \"" + path + L"\" kv_a3_" +
                                            std::to_wstring(GetCurrentProcessId()),
                                        HelperExe());
      ASSERT_TRUE(helper->ok());
      // Proves the set-up before the action runs. If the helper did not really hold the file, the
      // held rows would pass just like the deletable one.
      ASSERT_TRUE(HeldByOther(path));
    }
    if (c.holder == kService) service = RunAsService(path);
    cThreatItem item = Item(path);
    std::wstring text;
    ScanSettingsRecord settings;
    settings.FailedAction = c.failed_action;
    bool done = false, success = false;
    int32_t status;
    {
      // The batch sits in its own scope, so the checks below see the state after its end.
      ActionBatch batch;
      status = DefendThreatActionEx(item, c.action, text, settings, done, success, 0);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(item.ThreatStatus, c.status);
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(item.ActionResult, text);
    EXPECT_EQ(item.Pending, c.pending);
    EXPECT_EQ(os::FileExists(path), c.file_left) << text;
    EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(path) != -1, c.listed);
    // The file being acted on is named only during the action: it is empty again afterwards, while
    // each question asked in between must have seen this row's path.
    EXPECT_EQ(LastDefendFile(), L"");
    for (const std::wstring& asked : defend_while_asked_) EXPECT_EQ(asked, path);
    if (helper) helper->Stop();
  }
}

TEST_F(ThreatActionWin, AFileHeldWithoutASnapshotCannotBeBackedUpAndStays) {
  const std::wstring path = MakeFile(L"held.exe");
  Helper helper(L"hold \"" + path + L"\" kv_a3b_" + std::to_wstring(GetCurrentProcessId()),
                HelperExe());
  ASSERT_TRUE(helper.ok());
  cThreatItem item = Item(path);
  std::wstring text;
  ScanSettingsRecord settings;
  bool done = false, success = false;
  // Without a snapshot of other processes' handles nothing can be closed
  // (the freeing finds none to close): the file cannot even be read for its
  // backup, so nothing removes it, not even at the restart.
  system_.close_handles = [](const std::wstring&) { return 1; };
  ActionBatch batch;
  // The backup comes before the removal, so its failure ends the action with status 0: the file
  // stays, and neither a quarantine record nor a restart entry is made.
  EXPECT_EQ(DefendThreatActionEx(item, 2, text, settings, done, success, 0), 0);
  system_.close_handles = nullptr;
  EXPECT_EQ(text, L"删除失败(备份失败)");
  EXPECT_FALSE(item.Pending);
  EXPECT_FALSE(success);
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(path), -1);
  EXPECT_TRUE(os::FileExists(path));
  EXPECT_TRUE(basQuarantines::Quarantines().Items.empty());
  helper.Stop();
}

// Listing every process's handles costs more than the action itself: it is
// done only when a plain step meets a file another program holds against
// reading or deleting, once per batch, and an action outside a batch (the
// detail window's, the real-time one's) does without it on a free file.
TEST_F(ThreatActionWin, TheHandleSnapshotIsTakenOnlyForAHeldFile) {
  // The two held kinds fail at different points. Without sharing even the read for the backup is
  // refused; with read-only sharing the file can be read and only the deletion is refused.
  enum Holder { kFree, kNoSharing, kReadOnlySharing };
  struct Case {
    const char* name;
    Holder holder;
    int32_t action;
    std::wstring text;
    bool snapshot;
  } cases[] = {
      {"delete free", kFree, 2, L"已清除", false},
      {"quarantine free", kFree, 3, L"隔离成功", false},
      {"ignore held", kNoSharing, 4, L"忽略", false},
      {"delete held, no sharing", kNoSharing, 2, L"已清除", true},
      {"delete held, others may read", kReadOnlySharing, 2, L"已清除", true},
  };
  int run = 0;
  for (const Case& c : cases) {
    // Each row runs twice, once with the action opening its own batch and once inside a batch of
    // the test, because the moment at which the list can be looked at differs.
    for (bool own_batch : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (own_batch ? ", the action's own batch" : ", in a batch"));
      // The running number gives each of the runs its own folder and, where a helper takes a name,
      // its own name, so one run cannot meet the file or helper of another.
      const std::wstring dir = temp_ / (L"snapshot" + std::to_wstring(++run) + L"\\");
      os::MakeFolders(dir);
      const std::wstring path = dir + L"evil.exe";
      Write(path, {'M', 'Z'});
      std::unique_ptr<Helper> helper;
      if (c.holder == kNoSharing)
        helper = std::make_unique<Helper>(
            L"hold \"" + path + L"\" kv_a3s_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(run),
            HelperExe());
      if (c.holder == kReadOnlySharing)
        helper = std::make_unique<Helper>(L"hold-readable \"" + path + L"\"", HelperExe());
      if (helper) ASSERT_TRUE(helper->ok());
      cThreatItem item = Item(path);
      std::wstring text;
      ScanSettingsRecord settings;
      bool done = false, success = false;
      // The step after the backup sees whether a snapshot was taken by then.
      bool listed_at_delete = false;
      system_.before_remove = [&](const std::wstring&) {
        // Written anew at each removal attempt, so after a refused first try and a second one it
        // tells the state at the last. The hook captures locals of this pass by reference and is
        // therefore cleared before the pass ends.
        listed_at_delete = !ProgramSystemObjects().empty();
      };
      if (own_batch) {
        // As the detail window acts: the action opens its own batch.
        DefendThreatActionEx(item, c.action, text, settings, done, success, 0);
        EXPECT_TRUE(ProgramSystemObjects().empty()) << "the batch's end lets it go";
      } else {
        ActionBatch batch;
        EXPECT_TRUE(ProgramSystemObjects().empty()) << "taken before any need";
        DefendThreatActionEx(item, c.action, text, settings, done, success, 0);
        // Looked at while the batch is still open, since its end empties the list, as the other
        // branch shows.
        EXPECT_EQ(!ProgramSystemObjects().empty(), c.snapshot);
      }
      system_.before_remove = nullptr;
      // Only the deleting rows are checked here; the flag starts as false, so a row that never
      // reaches the removal step would say nothing about the snapshot.
      if (c.action == 2) EXPECT_EQ(listed_at_delete, c.snapshot);
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(os::FileExists(path), c.action == 4);
      if (helper) helper->Stop();
    }
  }
}

// Two held files in one batch: one snapshot frees both.
TEST_F(ThreatActionWin, OneSnapshotServesEveryHeldFileOfABatch) {
  const std::wstring one = MakeFile(L"one.exe"), two = MakeFile(L"two.exe");
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  Helper first(L"hold \"" + one + L"\" kv_a3o_" + tag, HelperExe());
  Helper second(L"hold \"" + two + L"\" kv_a3t_" + tag, HelperExe());
  ASSERT_TRUE(first.ok() && second.ok());
  ActionBatch batch;
  ScanSettingsRecord settings;
  cThreatItem a = Item(one), b = Item(two);
  std::wstring text_a, text_b;
  bool done = false, success = false;
  DefendThreatActionEx(a, 2, text_a, settings, done, success, 0);
  EXPECT_EQ(text_a, L"已清除");
  // Must hold before going on: an empty list would mean that the first file was freed without a
  // snapshot, and the mark would then prove nothing about the second.
  ASSERT_FALSE(ProgramSystemObjects().empty());
  // A mark in the batch's list: a second listing would drop it.
  cSystemObject mark;
  mark.ObjectName = L"kept from the first listing";
  ProgramSystemObjects().push_back(mark);
  DefendThreatActionEx(b, 2, text_b, settings, done, success, 0);
  EXPECT_EQ(text_b, L"已清除");
  EXPECT_FALSE(os::FileExists(one));
  EXPECT_FALSE(os::FileExists(two));
  // The mark was added last. Had the second action listed the handles again, the list would have
  // been filled anew and would end with some other entry.
  EXPECT_EQ(ProgramSystemObjects().back().ObjectName, L"kept from the first listing");
  first.Stop();
  second.Stop();
}

TEST_F(ThreatActionWin, CleanRemovesRunValueServiceAndBhoAndTheBackupPutsThemBack) {
  testing_support::TempFolder tools;
  const std::wstring evil = temp_ / L"evil.exe";
  const std::wstring service = RunAsService(evil);
  // The Run value gets the path in upper case and with an argument behind it, so the clean-up
  // finds it only if it ignores case and looks past the argument.
  const std::wstring upper = text::Upper(evil);
  const std::wstring run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::wstring run_name = L"KvtA3Evil";
  const std::wstring setup_key =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Setup";
  const std::wstring bho = L"{5A1E0003-0000-4000-8000-0000000000A3}";
  const std::wstring bho_key = L"HKEY_LOCAL_MACHINE\\" + cExporer::IEBHOs() + bho;
  const std::wstring class_key = L"HKEY_CLASSES_ROOT\\CLSID\\" + bho;
  const std::wstring assoc_key = L"HKEY_CLASSES_ROOT\\kvta3file";
  std::wstring body;
  // Strings in a .reg file need a backslash before each backslash and quote: "C:\a" with its
  // quotes becomes \"C:\\a\".
  auto reg_text = [](const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s) {
      if (c == L'\\' || c == L'"') out += L'\\';
      out += c;
    }
    return out;
  };
  body += L"[HKEY_CURRENT_USER\\" + run_key + L"]\r\n\"" + run_name + L"\"=\"" +
          reg_text(upper + L" /start") + L"\"\r\n\r\n";
  // This value and the file association further down name the threat too, but the clean-up has to
  // leave both; they guard against removing too much.
  body += L"[HKEY_LOCAL_MACHINE\\" + setup_key + L"]\r\n\"KvtA3Setup\"=\"" + reg_text(evil) +
          L"\"\r\n\r\n";
  // The browser helper's own key holds just the class id, not the file. The link to the threat is
  // the default value of InprocServer32 under the class, so the clean-up has to go through the
  // class to find it.
  body += L"[" + class_key + L"]\r\n@=\"Korvanta A3 BHO\"\r\n\r\n[" + class_key +
          L"\\InprocServer32]\r\n@=\"" + reg_text(evil) + L"\"\r\n\r\n";
  body += L"[" + bho_key + L"]\r\n\r\n";
  body += L"[" + assoc_key + L"\\shell\\open\\command]\r\n@=\"" + reg_text(L"\"" + evil +
          L"\" \"%1\"") + L"\"\r\n\r\n";
  ASSERT_EQ(explorer_test::ImportReg(tools, body), 0);
  // Taken after the import and before the clean-up, these exports are what the restored keys are
  // compared with at the end.
  const std::wstring run_before = explorer_test::ExportKey(tools, L"HKEY_CURRENT_USER\\" + run_key);
  const std::wstring bho_before = explorer_test::ExportKey(tools, bho_key);
  const std::wstring class_before = explorer_test::ExportKey(tools, class_key);
  // Makes sure the import arrived. Otherwise the later checks for absence would pass without
  // anything having been removed.
  ASSERT_NE(run_before.find(run_name), std::wstring::npos);

  cThreatItem item = Item(evil);
  std::wstring text;
  ScanSettingsRecord settings;
  settings.FailedAction = 1;
  settings.CleanRelated = -1;
  bool done = false, success = false;
  {
    ActionBatch batch;
    DefendThreatActionEx(item, 1, text, settings, done, success, 0);
  }
  EXPECT_EQ(item.ThreatStatus, 1) << text;
  // The running program cannot be deleted while its service runs: it goes
  // now, or at the restart.
  EXPECT_TRUE(!os::FileExists(evil) || item.Pending) << text;
  // The service manager drops a service marked for deletion only after it has stopped and its open
  // handles are closed, so its disappearance is waited for.
  EXPECT_TRUE(WaitFor([&] { return ScState(service) == -1; })) << RunTool(L"sc.exe query " + service);
  // Only the value is expected to go, since the Run key is a system key that other programs use;
  // the two keys below belong to the threat and go whole.
  EXPECT_EQ(explorer_test::Query(tools, L"HKCU\\" + run_key, run_name), L"");
  EXPECT_EQ(explorer_test::ExportKey(tools, bho_key), L"<missing>");
  EXPECT_EQ(explorer_test::ExportKey(tools, class_key), L"<missing>");
  // What the clean-up must leave.
  EXPECT_NE(explorer_test::Query(tools, L"HKLM\\" + setup_key, L"KvtA3Setup"), L"");
  EXPECT_NE(explorer_test::ExportKey(tools, assoc_key), L"<missing>");

  // The day's backup, made by the clean-up, restores what it removed.
  std::vector<std::wstring> backups;
  WIN32_FIND_DATAW fd;
  HANDLE days = FindFirstFileW((backup_folder_ + L"*").c_str(), &fd);
  ASSERT_NE(days, INVALID_HANDLE_VALUE);
  do {
    // Passes over plain files and the entries "." and "..", leaving the day folders.
    if (fd.cFileName[0] == L'.' || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::wstring day = backup_folder_ + fd.cFileName + L"\\";
    WIN32_FIND_DATAW f2;
    HANDLE files = FindFirstFileW((day + L"卫犀清理@*.reg").c_str(), &f2);
    // In a do-while loop continue goes to the condition, so the next day folder is still fetched
    // when this one has no backup.
    if (files == INVALID_HANDLE_VALUE) continue;
    do {
      backups.push_back(day + f2.cFileName);
    } while (FindNextFileW(files, &f2));
    FindClose(files);
  } while (FindNextFileW(days, &fd));
  FindClose(days);
  // One clean-up makes one backup file, whatever number of entries it removes. The stop here also
  // protects the use of the first element below.
  ASSERT_EQ(backups.size(), 1u);
  // With /S regedit imports without asking, so nothing waits for a click.
  ASSERT_EQ(regtest::RunAndWait(L"regedit.exe /S \"" + backups[0] + L"\""), 0);
  EXPECT_EQ(explorer_test::ExportKey(tools, L"HKEY_CURRENT_USER\\" + run_key), run_before);
  EXPECT_EQ(explorer_test::ExportKey(tools, bho_key), bho_before);
  EXPECT_EQ(explorer_test::ExportKey(tools, class_key), class_before);

  // These entries are in the real registry, not in the temporary folder, and the import has just
  // put some of them back, so they are removed by hand.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, run_key.c_str(), run_name.c_str());
  RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, setup_key.c_str(), L"KvtA3Setup");
  explorer_test::DeleteKey(bho_key);
  explorer_test::DeleteKey(class_key);
  explorer_test::DeleteKey(assoc_key);
}

// A start-menu entry that starts the threat is a file the registry backup
// does not hold: the clean-up keeps it in quarantine (its bytes given back
// whole) before it goes, and without that copy (the quarantine folder
// cannot be made) it stays.
TEST_F(ThreatActionWin, CleanKeepsAStartMenuShortcutInQuarantineBeforeItGoes) {
  // Declared first so that it is destroyed last and COM outlasts the link objects made below.
  win::ComInit com;  // the shell's link object, as the program's thread has it
  const std::wstring evil = MakeFile(L"evil_startup.exe");
  // This is the user's real start-up folder. The process id in the shortcut's name keeps it apart
  // from other files there, and each pass deletes it at the end.
  const std::wstring folder = cSystemAutoStartup().CurrentUserMenuStartup();
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(os::MakeFolders(folder));
  const std::wstring lnk =
      folder + L"\\KvtStartupEvil" + std::to_wstring(GetCurrentProcessId()) + L".lnk";
  // A file where the quarantine folder would be made, then none.
  const std::wstring quarantine = basQuarantines::GetQuarantineFolder();
  // Without the trailing backslash the folder's path can be taken by a plain file, and a folder of
  // the same name can then not be made.
  const std::wstring in_the_way = quarantine.substr(0, quarantine.size() - 1);
  ASSERT_FALSE(os::FolderExists(quarantine));
  // The blocked pass has to come first: once the quarantine folder exists, a file can no longer
  // take its name.
  for (const bool blocked : {true, false}) {
    SCOPED_TRACE(blocked ? "no quarantine folder" : "with a quarantine folder");
    if (blocked)
      Write(in_the_way, {'f'});
    else
      DeleteFileW(in_the_way.c_str());
    {
      cShellLink link;
      link.SetTargetFile(evil);
      link.Save(lnk);
    }
    // The shortcut's bytes before the clean-up serve both passes: blocked, the file must still
    // have them; otherwise the quarantined copy must give them back.
    const std::vector<uint8_t> before = Read(lnk);
    ASSERT_FALSE(before.empty());
    CleanThreatRegistry(evil);
    if (blocked) {
      EXPECT_EQ(Read(lnk), before) << "went without a copy";
      EXPECT_TRUE(basQuarantines::Quarantines().Items.empty());
    } else {
      EXPECT_FALSE(os::FileExists(lnk)) << "the entry stayed";
      const QuarantineRecord* kept = nullptr;
      // Found by its source path without regard to case. The pointer leads into the record list,
      // which nothing below changes while it is used.
      for (const QuarantineRecord& r : basQuarantines::Quarantines().Items)
        if (text::EqualsNoCase(r.SourcePath, lnk)) kept = &r;
      ASSERT_NE(kept, nullptr) << "no copy in quarantine";
      std::vector<uint8_t> back;
      EXPECT_EQ(basSwapCrypt::SwapCryptFileToBytes(kept->QuarantineFile, back),
                basSwapCrypt::kSwapDone);
      EXPECT_EQ(back, before);
    }
    // Needed after the blocked pass, which leaves the shortcut in place; in the other pass it is
    // already gone and the call simply fails.
    DeleteFileW(lnk.c_str());
  }
}

TEST_F(ThreatActionWin, TextThreatsEmptyOrRefillTheClipboard) {
  cThreatItem item;
  // An item with a text and no file makes the same action routine work on the clipboard.
  item.Text = L"恶意网址 http://kvt.invalid/";
  ScanSettingsRecord settings;
  bool done = false, success = false;
  std::wstring text;
  // Other content is put there first, so that an empty clipboard after the action is the action's
  // doing.
  ASSERT_TRUE(PlatformActionSystem().PutTextOnClipboard(L"之前的内容"));
  EXPECT_EQ(DefendThreatActionEx(item, 2, text, settings, done, success, 0), 1);
  EXPECT_EQ(text, L"剪贴板清空完成");
  EXPECT_EQ(ClipboardText(), L"<empty>");
  text.clear();
  // Action 5 puts the threat's own text on the clipboard, not what was there before the emptying,
  // and returns 0 where the emptying returned 1.
  EXPECT_EQ(DefendThreatActionEx(item, 5, text, settings, done, success, 0), 0);
  EXPECT_EQ(text, L"还原到剪贴板");
  EXPECT_EQ(ClipboardText(), item.Text);
}

TEST_F(ThreatActionWin, FileLockHoldsFilesAndFolders) {
  const std::wstring file = MakeFile(L"Locked.EXE");
  const std::wstring folder = temp_ / L"LockedFolder";
  os::MakeFolders(folder);
  cFileLock lock;
  std::wstring path = file;
  EXPECT_TRUE(lock.LockFilePath(path, 0, false));
  // The same path in another case is the same lock: the call succeeds, the count stays 1 and both
  // spellings give one handle.
  std::wstring other_case = text::Lower(file);
  EXPECT_TRUE(lock.LockFilePath(other_case, 0, false));
  EXPECT_EQ(lock.Count(), 1);
  EXPECT_EQ(lock.GetFileLockHandle(other_case), lock.GetFileLockHandle(file));
  std::wstring dir = folder;
  EXPECT_TRUE(lock.LockFilePath(dir, 0, false));
  {
    // The helper's own open fails while the file is held, and nobody can
    // open the folder.
    Helper opener(L"hold \"" + file + L"\" kv_a3l_" + std::to_wstring(GetCurrentProcessId()),
                  HelperExe());
    EXPECT_FALSE(opener.ok());
    EXPECT_TRUE(HeldByOther(file));
    EXPECT_TRUE(HeldByOther(folder));
  }
  EXPECT_FALSE(lock.UnlockFilePath(temp_ / L"never.exe"));
  // One call frees the file although it was locked twice, so repeated locks are not counted, and
  // the spelling need not be the one it was locked under.
  EXPECT_TRUE(lock.UnlockFilePath(other_case));
  EXPECT_FALSE(HeldByOther(file));
  // Frees whatever is still locked, here the folder.
  lock.UnlockFilePaths();
  EXPECT_EQ(lock.Count(), 0);
  EXPECT_FALSE(HeldByOther(folder));
}

TEST_F(ThreatActionWin, KillFileExStopsAndOnYesDeletesTheServiceThenTheFile) {
  // A path with no file behind it ends at once with kFileMissing and its text; no question is
  // recorded, as the count of one further down shows.
  std::wstring missing = temp_ / L"none.exe";
  std::wstring text;
  EXPECT_EQ(KillFileEx(missing, text, 0), kFileMissing);
  EXPECT_EQ(text, L"文件不存在(可能已被删除)");

  std::wstring evil = temp_ / L"killme.exe";
  const std::wstring service = RunAsService(evil);
  text.clear();
  EXPECT_EQ(KillFileEx(evil, text, 0), kFileOpDone) << text;
  // Stops the test here if nothing was asked, since the checks below read the first entry.
  ASSERT_EQ(questions_.size(), 1u) << text;
  // The wording shows the order of steps: the service is already stopped when the question comes,
  // and the answer decides only whether it is removed as well.
  EXPECT_EQ(questions_[0], L"Windows服务“卫犀测试服务(" + service +
                               L")”已经被停止\r\n您是否需要同时把它卸载(推荐)？");
  EXPECT_EQ(styles_[0], 36);
  EXPECT_TRUE(WaitFor([&] { return ScState(service) == -1; }));
  EXPECT_FALSE(os::FileExists(evil)) << text;
}

}  // namespace
