// The threat action routine on real files in a temporary folder, with the
// system around it (processes, handles, services, questions, clipboard)
// played by a recording stand-in and file-step failures injected.
#include <map>
#include <set>

#include "actions/exclusions.h"
#include "actions/force_delete.h"
#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/related_cleanup.h"
#include "actions/swap_crypt.h"
#include "actions/threat_action.h"
#include "foundation/file_ops.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "store_test_env.h"
#include "threat_item_test_util.h"

namespace {

using namespace basCoreEngine;

// Stands in for the system around the threat actions: it answers from its fields and notes what it
// was asked. File removal still reaches the real file through the base class unless the path is
// held, so tests can check the disk as well as the notes.
class RecordingSystem : public IActionSystem {
 public:
  // 0 means there was nothing to close, 1 that closing failed, 2 that the handles were closed; the
  // result texts of the failed-removal cases follow these values.
  int32_t close_result = 0;
  // Answers of the first handle closings, in order; then close_result.
  std::vector<int32_t> first_closes;
  // Called with the answer about to be returned, so a test can release a held file exactly when a
  // closing succeeds.
  std::function<void(int32_t)> on_close;
  std::vector<ActionServiceEntry> services;
  std::vector<ActionServiceEntry> drivers;
  bool services_readable = true;
  // 6 counts as yes and 7 as no: with 6 a stopped service is also deleted, with 7 it stays
  // installed.
  int32_t answer = 6;
  std::vector<std::wstring> stopped, deleted, questions, killed;
  // The value of LastDefendFile at the moment processes are killed. It is cleared again once the
  // action ends, so it can only be seen from inside the call.
  std::wstring last_defend_while_killing;
  // Starts with somebody else's text, so an action that should leave the clipboard alone is caught
  // if it clears or replaces it.
  std::wstring clipboard = L"别人的文字";
  bool clipboard_works = true;
  std::vector<ThreatPathForms> cleaned;
  std::function<void()> on_stop;
  // Deletion of these paths fails as if another program held them.
  std::set<std::wstring> held;
  std::vector<std::wstring> scheduled;
  bool schedule_works = true;
  // Answers the taking back of deletions at the restart; unset, the platform's.
  std::function<bool(const std::wstring&)> cancel;

  // A held path fails before the disk is touched; any other path is really removed by the base
  // class. Only this call knows about held paths, so a file taken away by another route still
  // goes.
  FileOperationResult RemoveFile(const std::wstring& path) override {
    if (held.count(path)) return kFileOpFailed;
    return IActionSystem::RemoveFile(path);
  }
  // The request is noted even when scheduling is set to fail, so an empty list proves that no
  // restart deletion was even tried.
  bool DeleteAtRestart(const std::wstring& path) override {
    scheduled.push_back(path);
    return schedule_works;
  }
  bool CancelDeleteAtRestart(const std::wstring& path) override {
    return cancel ? cancel(path) : IActionSystem::CancelDeleteAtRestart(path);
  }
  void KillProcesses(const std::wstring& path) override {
    killed.push_back(path);
    last_defend_while_killing = LastDefendFile();
  }
  // Takes the queued answers from the front one by one, then repeats close_result. With {1} queued
  // and close_result 2, the first call gives 1 and each later one 2. The callback runs before the
  // return, so a file it frees is already free when the caller tries again.
  int32_t CloseHandles(const std::wstring&) override {
    int32_t r = close_result;
    if (!first_closes.empty()) {
      r = first_closes.front();
      first_closes.erase(first_closes.begin());
    }
    if (on_close) on_close(r);
    return r;
  }
  // Type 0x0B, the Windows SERVICE_DRIVER mask, selects the drivers; any other type gets the
  // services. An unreadable list leaves the caller's list as it was.
  bool ListServices(int32_t type, std::vector<ActionServiceEntry>& list) override {
    if (!services_readable) return false;
    list = type == 0x0B ? drivers : services;
    return true;
  }
  void StopService(const std::wstring& name) override {
    stopped.push_back(name);
    if (on_stop) on_stop();
  }
  // Refuses to delete without a backup path and notes only deletions that went through, so a name
  // in the deleted list also shows that a backup path was passed.
  bool DeleteService(const std::wstring& name, const std::wstring& backup) override {
    if (backup.empty()) return false;
    deleted.push_back(name);
    return true;
  }
  int32_t Ask(const std::wstring& q, const std::wstring&, int32_t, uintptr_t, int32_t) override {
    questions.push_back(q);
    return answer;
  }
  // When the clipboard is set not to work, this and the call that puts text there fail before
  // changing the text.
  bool EmptyClipboard() override {
    if (!clipboard_works) return false;
    clipboard.clear();
    return true;
  }
  bool PutTextOnClipboard(const std::wstring& text) override {
    if (!clipboard_works) return false;
    clipboard = text;
    return true;
  }
  void CleanRelated(const ThreatPathForms& forms) override { cleaned.push_back(forms); }
};

class ThreatActionTest : public store_test::StoreTest {
 protected:
  // The base setup runs first because it sets up the folders and store modules the rest relies on.
  // The quarantine and restart lists are not among the modules it resets, so they are emptied
  // here.
  void SetUp() override {
    StoreTest::SetUp();
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    SetActionSystem(&system_);
    // The environment is read from env_ at each call, not once here, so the backup path set on the
    // next line counts and a test may change a switch halfway through.
    SetActionEnvironmentSource([this] { return env_; });
    env_.RegistryBackupPath = temp_ / L"RegistryBackup\\";
  }
  // The system and the environment source point into this fixture, so both are withdrawn before
  // the base teardown and before the members are destroyed.
  void TearDown() override {
    SetActionSystem(nullptr);
    SetActionEnvironmentSource(nullptr);
    basQuarantines::ResetQuarantines();
    basPendingRebootFiles::ResetPendingRebootFiles();
    StoreTest::TearDown();
  }

  // Writes a real file into the temporary folder. Calling it again with the same name writes the
  // file afresh, which the table tests use to start each case with the file in place.
  std::wstring MakeThreat(const std::wstring& name, const std::string& bytes = "MZ evil") {
    std::wstring path = temp_ / name;
    Write(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return path;
  }
  // Deletion of these paths fails as if another program held them.
  void Hold(const std::wstring& path) { held_.insert(path); }
  cThreatItem Item(const std::wstring& path, int32_t status = 0) {
    return action_test::FileThreat(path, status);
  }
  struct Outcome {
    int32_t status;
    bool done, success;
  };
  // Runs one action the way a caller does. Done starts true and success false, so the opposite
  // value in an outcome was written by the routine itself. The text goes both ways: what it holds
  // on entry may be kept, extended or replaced. Failed action 0 asks, 1 forces, 2 quarantines
  // instead and 3 ignores; CleanRelated is -1 for on and 0 for off.
  Outcome Act(cThreatItem& item, int32_t action, std::wstring& text, int32_t failed_action = 0,
              bool clean_related = false) {
    ScanSettingsRecord settings;
    settings.FailedAction = failed_action;
    settings.CleanRelated = clean_related ? -1 : 0;
    bool done = true, success = false;
    int32_t status = DefendThreatActionEx(item, action, text, settings, done, success, 0);
    return {status, done, success};
  }

  RecordingSystem system_;
  ActionEnvironment env_;
  // These are references into system_, not copies, so filling them in a test changes what the
  // system answers. system_ has to stay declared above them.
  std::set<std::wstring>& held_ = system_.held;
  std::vector<std::wstring>& scheduled_ = system_.scheduled;
  bool& schedule_works_ = system_.schedule_works;
};

TEST_F(ThreatActionTest, TextThreatsTouchOnlyTheClipboard) {
  // Actions 1 and 2 both empty the clipboard and end as cleaned, 3 and 4 leave it alone, and 5
  // puts the threat's text back. The unknown action 9 changes neither text nor clipboard and is
  // reported as not done.
  struct Case {
    int32_t action;
    std::wstring text, clipboard;
    int32_t status;
    bool done;
  } cases[] = {
      {1, L"剪贴板清空完成", L"", 1, true},     {2, L"剪贴板清空完成", L"", 1, true},
      {3, L"忽略", L"别人的文字", 0, true},     {4, L"忽略", L"别人的文字", 0, true},
      {5, L"还原到剪贴板", L"恶意文字", 0, true}, {9, L"前文", L"别人的文字", 0, false},
  };
  for (const Case& c : cases) {
    system_.clipboard = L"别人的文字";
    cThreatItem item;
    // An item that carries text and no file path is treated as a clipboard threat, so no file step
    // takes part.
    item.Text = L"恶意文字";
    std::wstring text = L"前文";
    Outcome o = Act(item, c.action, text);
    EXPECT_EQ(o.status, c.status) << c.action;
    EXPECT_EQ(text, c.text) << c.action;
    EXPECT_EQ(item.ActionResult, c.text) << c.action;
    EXPECT_EQ(system_.clipboard, c.clipboard) << c.action;
    EXPECT_EQ(o.done, c.done) << c.action;
  }
}

TEST_F(ThreatActionTest, AClipboardThatCannotBeReachedIsNoSuccess) {
  system_.clipboard_works = false;
  cThreatItem item;
  item.Text = L"恶意文字";
  std::wstring text;
  Outcome o = Act(item, 1, text);
  // A clipboard that cannot be emptied leaves the status at 0, so the threat does not count as
  // cleaned.
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.success);
  EXPECT_EQ(text, L"剪贴板清空失败");
}

TEST_F(ThreatActionTest, StatusDecidesBeforeAnyFileIsTouched) {
  const std::wstring path = MakeThreat(L"kept.exe");
  // An action that no longer applies is settled from the status alone. Quarantining an item of
  // status 3 or 6 gives 6 both times, so the older kind is reported as the newer one. Deleted
  // items keep 1 or 2. Pairs that do not fit, such as restoring an item that was never
  // quarantined, fall back to 0 with the text untouched. Ignoring appends to the earlier text,
  // while the "already" texts replace it.
  struct Case {
    int32_t action, status_before;
    std::wstring text;
    int32_t status;
  } cases[] = {
      {3, 3, L"已经隔离", 6}, {3, 6, L"已经隔离", 6}, {3, 1, L"已经删除", 1},
      {3, 2, L"已经删除", 2}, {3, 4, L"前文", 0},     {1, 1, L"已经删除", 1},
      {2, 2, L"已经删除", 2}, {1, 4, L"前文", 0},     {2, 5, L"前文", 0},
      {5, 0, L"前文", 0},     {5, 1, L"前文", 0},     {4, 6, L"前文，忽略", 4},
  };
  for (const Case& c : cases) {
    cThreatItem item = Item(path, c.status_before);
    std::wstring text = L"前文";
    Outcome o = Act(item, c.action, text);
    EXPECT_EQ(o.status, c.status) << c.action << "/" << c.status_before;
    EXPECT_EQ(item.ThreatStatus, c.status);
    EXPECT_EQ(text, c.text) << c.action << "/" << c.status_before;
    // The file outlives every row, which also lets all rows share the one file made at the top.
    EXPECT_TRUE(os::FileExists(path));
  }
  EXPECT_EQ(basQuarantines::Quarantines().Items.size(), 0u);
}

TEST_F(ThreatActionTest, DeleteOfAVanishedOrDeletableFile) {
  const std::wstring gone = temp_ / L"gone.exe";
  cThreatItem item = Item(gone);
  std::wstring text;
  // A file that is already gone counts as a successful delete: there is nothing to copy to
  // quarantine and nothing left to remove, and the text says both.
  Outcome o = Act(item, 2, text);
  EXPECT_EQ(o.status, 2);  // deleted, not cleaned
  EXPECT_TRUE(o.success);
  EXPECT_EQ(text, L"文件不存在(可能已被删除)文件已经删除");

  const std::wstring here = MakeThreat(L"here.exe");
  cThreatItem item2 = Item(here);
  std::wstring text2;
  o = Act(item2, 2, text2);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(text2, L"已清除");
  EXPECT_FALSE(os::FileExists(here));
  EXPECT_FALSE(item2.Pending);
}

// A delete keeps the file in quarantine first: the copy is complete and
// recorded before the original goes, and it gives back the same bytes.
TEST_F(ThreatActionTest, DeleteKeepsAQuarantineCopyThatRestoresTheFile) {
  const std::string bytes(7000, 'D');
  const std::wstring path = MakeThreat(L"kept.exe", bytes);
  cThreatItem item = Item(path);
  std::wstring text;
  ASSERT_EQ(Act(item, 2, text).status, 2);
  EXPECT_EQ(text, L"已清除");
  EXPECT_FALSE(os::FileExists(path));
  const auto& records = basQuarantines::Quarantines().Items;
  ASSERT_EQ(records.size(), 1u);
  // Taken as a copy, because the list it comes from is emptied below before the record is used
  // again.
  const QuarantineRecord backup = records[0];
  EXPECT_EQ(backup.SourcePath, path);
  EXPECT_EQ(backup.ActionText, L"删除前备份");
  EXPECT_TRUE(os::FileExists(basQuarantines::GetQuarantineFilePath(backup.guid)));

  // The saved list holds it, and a restore of that record brings the bytes back.
  basQuarantines::ResetQuarantines();
  basQuarantines::LoadQuarantines();
  ASSERT_NE(basQuarantines::FindQuarantine(backup.guid), -1);
  // A restore needs the quarantined status 6 and the identifier of the record; the path alone does
  // not lead to the copy.
  cThreatItem again = Item(path, 6);
  again.guid = backup.guid;
  std::wstring restored;
  EXPECT_EQ(Act(again, 5, restored).status, 5);
  EXPECT_EQ(Read(path), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Without a complete backup nothing is removed, and the outcome says so.
TEST_F(ThreatActionTest, DeleteWithoutABackupRemovesNothing) {
  // The folder path ends in a separator. Without that last character it names a plain file, and
  // while such a file exists the folder cannot be created and no copy can be made.
  const std::wstring folder = basQuarantines::GetQuarantineFolder();
  Write(folder.substr(0, folder.size() - 1), {'x'});  // a file where the folder belongs
  const std::wstring path = MakeThreat(L"nocopy.exe");
  cThreatItem item = Item(path);
  std::wstring text;
  // Failed action 1 would force the removal, yet it does not apply here: a missing backup ends the
  // delete before anything is removed or scheduled.
  Outcome o = Act(item, 2, text, 1);
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.success);
  EXPECT_FALSE(item.Pending);
  EXPECT_EQ(text, L"删除失败(备份失败)");
  EXPECT_TRUE(os::FileExists(path));
  EXPECT_TRUE(scheduled_.empty());
  EXPECT_TRUE(basQuarantines::Quarantines().Items.empty());
}

// A delete that leaves the file where it was drops its copy again; one left
// for the restart keeps it.
TEST_F(ThreatActionTest, ABackupStaysOnlyWhileTheFileMayStillGo) {
  const std::wstring path = MakeThreat(L"stays.exe");
  Hold(path);
  // With the file held, its handles not closable and no scheduling, every way of removing it is
  // used up. The delete ends with status 0, and the copy made beforehand is dropped again.
  schedule_works_ = false;
  system_.close_result = 1;
  cThreatItem item = Item(path);
  std::wstring text;
  EXPECT_EQ(Act(item, 2, text, 1).status, 0);
  EXPECT_TRUE(os::FileExists(path));
  EXPECT_TRUE(basQuarantines::Quarantines().Items.empty());

  schedule_works_ = true;
  // The file survived the first attempt, so the same path serves again. Now the restart deletion
  // can be scheduled, which counts as status 2 with the item pending, and the copy stays because
  // the file will go later.
  cThreatItem later = Item(path);
  std::wstring text2;
  EXPECT_EQ(Act(later, 2, text2, 1).status, 2);
  EXPECT_TRUE(later.Pending);
  ASSERT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
  EXPECT_EQ(basQuarantines::Quarantines().Items[0].SourcePath, path);
}

// A removal that fails, by the failed action and the system's answers.
TEST_F(ThreatActionTest, FailedRemovalFollowsTheFailedAction) {
  // Asking and ignoring leave status 0 and no success, yet the item is pending and listed for the
  // restart, so pending alone does not mean success. Forcing tries the handles first. If they
  // close, the file goes at once and nothing is listed. If not, the restart deletion decides:
  // scheduled gives status 2 and pending, refused gives 0 and not pending.
  struct Case {
    const char* name;
    int32_t failed_action, close_result;
    bool schedule_works, freed_by_close;
    std::wstring text;
    int32_t status;
    bool pending, success, listed, file_left;
  } cases[] = {
      {"ask", 0, 0, true, false, L"删除失败(访问拒绝)", 0, true, false, true, true},
      {"ignore", 3, 0, true, false, L"删除失败(访问拒绝)", 0, true, false, true, true},
      {"force, handles stay", 1, 1, true, false,
       L"删除失败(访问拒绝)，进程关闭失败，Windows重启后自动删除", 2, true, true, true, true},
      {"force, cannot schedule", 1, 1, false, false,
       L"删除失败(访问拒绝)，进程关闭失败，删除失败(访问拒绝)", 0, false, false, false, true},
      {"force, handles closed", 1, 2, true, true,
       L"删除失败(访问拒绝)，进程关闭成功，已清除，再次删除成功", 2, false, true, false, false},
      {"force, nothing to close", 1, 0, true, false,
       L"删除失败(访问拒绝)，Windows重启后自动删除", 2, true,
       true, true, true},
  };
  for (const Case& c : cases) {
    // All cases use the same path, so an entry left on the restart list by one case would make the
    // next look listed.
    basPendingRebootFiles::ResetPendingRebootFiles();
    scheduled_.clear();
    const std::wstring path = MakeThreat(L"held.exe");
    Hold(path);
    system_.close_result = c.close_result;
    system_.first_closes.clear();
    system_.on_close = nullptr;
    if (c.freed_by_close) {
      // The removal's own closing finds nothing; the forced one frees the file.
      system_.first_closes = {1};
      system_.on_close = [&](int32_t r) {
        if (r == 2) held_.erase(path);
      };
    }
    schedule_works_ = c.schedule_works;
    cThreatItem item = Item(path);
    std::wstring text;
    Outcome o = Act(item, 2, text, c.failed_action);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(item.Pending, c.pending) << c.name;
    EXPECT_EQ(o.success, c.success) << c.name;
    // The lookup gives the position in the list or -1. The list was emptied for this case, so a
    // listed path is at 0.
    EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(path) == 0, c.listed) << c.name;
    EXPECT_EQ(os::FileExists(path), c.file_left) << c.name;
    // The hold is lifted so that it does not carry over to the next case, which sets its own.
    held_.clear();
  }
}

TEST_F(ThreatActionTest, ForceStopsAndOnYesDeletesTheServiceThatRunsTheFile) {
  const std::wstring path = MakeThreat(L"svc.exe");
  Hold(path);
  // The service's command line has the path in quotes with arguments after it, and it is still
  // recognised as running the file. The second service runs another program and must be left
  // alone.
  system_.services = {{L"EvilSvc", L"邪恶服务", L"\"" + path + L"\" -k run", L""},
                      {L"Other", L"别的", L"C:\\other.exe", L""}};
  // Stopping the service is what frees the file, so the retry after it succeeds and no restart
  // deletion is needed.
  system_.on_stop = [&] { held_.erase(path); };
  cThreatItem item = Item(path);
  std::wstring text;
  Outcome o = Act(item, 2, text, 1);
  EXPECT_EQ(system_.stopped, std::vector<std::wstring>{L"EvilSvc"});
  ASSERT_EQ(system_.questions.size(), 1u);
  EXPECT_EQ(system_.questions[0],
            L"Windows服务“邪恶服务(EvilSvc)”已经被停止\r\n您是否需要同时把它卸载(推荐)？");
  // The deletion is accepted only with a backup path, so this also shows that the registry backup
  // was named before the service was removed.
  EXPECT_EQ(system_.deleted, std::vector<std::wstring>{L"EvilSvc"});
  EXPECT_EQ(o.status, 2);
  EXPECT_FALSE(item.Pending);
  EXPECT_FALSE(os::FileExists(path));
  EXPECT_EQ(text, L"删除失败(访问拒绝)已清除");
}

TEST_F(ThreatActionTest, ServiceLeftInstalledOnNoThenTheDriversAreSearched) {
  const std::wstring path = MakeThreat(L"drv.sys");
  Hold(path);
  // 7 answers no: the service is stopped but stays installed.
  system_.answer = 7;
  system_.services = {{L"EvilSvc", L"邪恶服务", path, L""}};
  system_.drivers = {{L"EvilDrv", L"邪恶驱动", path, L""}};
  cThreatItem item = Item(path);
  std::wstring text;
  Act(item, 2, text, 1);
  // The file is still held after the service stops, so the search goes on to the drivers and stops
  // the one that uses it.
  EXPECT_EQ(system_.stopped, (std::vector<std::wstring>{L"EvilSvc", L"EvilDrv"}));
  ASSERT_EQ(system_.questions.size(), 2u);
  // The prefix is 14 characters: 7 for "Windows", 2 for the word for driver, 1 for the opening
  // quote and 4 for the display name. It shows that drivers get their own wording.
  EXPECT_EQ(system_.questions[1].substr(0, 14), L"Windows驱动“邪恶驱动");
  EXPECT_TRUE(system_.deleted.empty());
  // Neither stop released the file, so its deletion is left to the restart.
  EXPECT_TRUE(item.Pending);
}

TEST_F(ThreatActionTest, QuarantineInsteadWhenTheFailedActionSaysSo) {
  const std::wstring path = MakeThreat(L"q.exe", std::string(3000, 'Q'));
  Hold(path);
  cThreatItem item = Item(path);
  std::wstring text;
  // Failed action 2 turns a clean whose removal is refused into a quarantine, so the outcome is 6
  // instead of 1. The hold only affects RemoveFile, and the quarantine takes the file away all the
  // same.
  Outcome o = Act(item, 1, text, 2);
  EXPECT_EQ(o.status, 6);
  // The identifier has 36 characters, 32 hexadecimal digits and 4 hyphens; it ties the item to its
  // record and to the name of its copy.
  EXPECT_EQ(item.guid.size(), 36u);
  EXPECT_NE(basQuarantines::FindQuarantine(item.guid), -1);
  EXPECT_TRUE(os::FileExists(basQuarantines::GetQuarantineFilePath(item.guid)));
  EXPECT_FALSE(os::FileExists(path));
  EXPECT_EQ(text, L"删除失败(访问拒绝)，隔离成功");
}

TEST_F(ThreatActionTest, LastDefendFileNamesTheFileWhileItIsHandled) {
  const std::wstring path = MakeThreat(L"mem.exe");
  cThreatItem item = Item(path);
  item.IsMemory = true;
  std::wstring text;
  Act(item, 2, text);
  EXPECT_EQ(system_.killed, std::vector<std::wstring>{path});
  EXPECT_EQ(system_.last_defend_while_killing, path);
  EXPECT_EQ(LastDefendFile(), L"");

  // With the switch off the name is not published even during the action. It takes effect at once
  // because the environment is read anew for each action.
  env_.RememberLastFile = false;
  const std::wstring other = MakeThreat(L"mem2.exe");
  cThreatItem item2 = Item(other);
  item2.IsMemory = true;
  Act(item2, 2, text);
  EXPECT_EQ(system_.last_defend_while_killing, L"");
}

TEST_F(ThreatActionTest, QuarantineRestoreAndCleanOfAQuarantinedItem) {
  const std::string bytes(5000, 'R');
  const std::wstring path = MakeThreat(L"round.exe", bytes);
  cThreatItem item = Item(path);
  std::wstring text;
  // The quarantine writes the identifier back into the item, and the restores below depend on it.
  ASSERT_EQ(Act(item, 3, text).status, 6);
  const std::wstring quax = basQuarantines::GetQuarantineFilePath(item.guid);
  ASSERT_TRUE(os::FileExists(quax));
  ASSERT_FALSE(os::FileExists(path));

  // A folder in the way: nothing reaches the destination, nothing is lost.
  os::MakeFolders(path);
  // A folder stands where the file belongs, so the restore is refused. Status 6, the copy and the
  // record all stay, which is what lets the same item be restored once the folder is gone.
  std::wstring denied;
  Outcome o = Act(item, 5, denied);
  EXPECT_EQ(denied, L"被拒绝");
  EXPECT_FALSE(o.success);
  EXPECT_EQ(o.status, 6);
  EXPECT_TRUE(os::FileExists(quax));
  EXPECT_NE(basQuarantines::FindQuarantine(item.guid), -1);
  os::RemoveFolder(path);

  // Existing text is kept and the result is joined to it with a comma, whereas an empty text gets
  // the result alone.
  std::wstring restored = L"发现";
  o = Act(item, 5, restored);
  EXPECT_EQ(o.status, 5);
  EXPECT_EQ(restored, L"发现，还原成功");
  EXPECT_EQ(Read(path), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_FALSE(os::FileExists(quax));
  EXPECT_EQ(basQuarantines::FindQuarantine(item.guid), -1);

  // Quarantined again, then cleaned: the copy goes, never repaired, the
  // restored original stays gone.
  cThreatItem again = Item(path);
  // On a file still in place this stream index would call for a repair. For an item already in
  // quarantine a clean just deletes the copy and its record and gives status 1.
  again.StreamIndex = 1;
  ASSERT_EQ(Act(again, 3, text).status, 6);
  const std::wstring quax2 = basQuarantines::GetQuarantineFilePath(again.guid);
  std::wstring cleaned;
  o = Act(again, 1, cleaned);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(cleaned, L"已清除");
  EXPECT_FALSE(os::FileExists(quax2));
  EXPECT_EQ(basQuarantines::FindQuarantine(again.guid), -1);
}

TEST_F(ThreatActionTest, RestoreOfAMissingQuarantineFile) {
  cThreatItem item = Item(temp_ / L"lost.exe", 6);
  // No record or copy belongs to this identifier. The restore is still closed with status 5 and
  // success, and the text is where the caller learns that the copy was missing.
  item.guid = L"00000000-0000-0000-0000-000000000001";
  std::wstring text;
  Outcome o = Act(item, 5, text);
  EXPECT_EQ(text, L"隔离文件不存在，可能被移动");
  EXPECT_EQ(o.status, 5);
  EXPECT_TRUE(o.success);
}

TEST_F(ThreatActionTest, CleanRelatedRunsOnlyForACleanWithTheSwitch) {
  const std::wstring a = MakeThreat(L"a.exe");
  cThreatItem item = Item(a);
  std::wstring text;
  // Action 1 with the switch on passes the threat's path forms to the related cleanup once.
  Act(item, 1, text, 0, true);
  ASSERT_EQ(system_.cleaned.size(), 1u);
  EXPECT_EQ(system_.cleaned[0].Plain, a);
  const std::wstring b = MakeThreat(L"b.exe");
  cThreatItem item2 = Item(b);
  // A delete with the switch on and a clean with it off add nothing, so the count stays at 1.
  Act(item2, 2, text, 0, true);
  Act(item2, 1, text, 0, false);
  EXPECT_EQ(system_.cleaned.size(), 1u);
}

TEST_F(ThreatActionTest, DefendThreatActionBuildsTheItemFromItsFields) {
  const std::wstring path = MakeThreat(L"loose.exe");
  std::wstring id, text;
  bool success = false, done = false;
  ScanSettingsRecord settings;
  // The loose fields are gathered into an item and handled like any other. The new record's
  // identifier comes back through id, and with it the caller can find the record.
  int32_t status = DefendThreatAction(path, L"", L"", -1, 0, 3, false, id, text, settings,
                                      success, done, 0);
  EXPECT_EQ(status, 6);
  EXPECT_TRUE(success && done);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(basQuarantines::GetQuarantineRecord(id).ThreatName, L"(未知)");
}

TEST_F(ThreatActionTest, KillFileExSchedulesWhatStaysHeld) {
  // A file that is not there has a result of its own, apart from done and failed, so a caller can
  // tell nothing to do from a refusal.
  std::wstring missing = temp_ / L"none.exe";
  std::wstring text;
  EXPECT_EQ(KillFileEx(missing, text, 0), kFileMissing);
  EXPECT_EQ(text, L"文件不存在(可能已被删除)");

  std::wstring held = MakeThreat(L"k.exe");
  Hold(held);
  system_.services = {{L"KSvc", L"K服务", held, L""}};
  system_.answer = 7;
  text.clear();
  // Done does not mean gone here: the file is still held, and the result says that its deletion at
  // the restart was arranged. The service that uses it is stopped on the way, but with the answer
  // 7 it is not removed.
  EXPECT_EQ(KillFileEx(held, text, 0), kFileOpDone);
  EXPECT_EQ(text, L"删除失败(访问拒绝)，Windows重启后自动删除");
  EXPECT_EQ(scheduled_, std::vector<std::wstring>{held});
  // On the program's own list too, so a restore or trust takes it back.
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(held), 0);
  EXPECT_EQ(system_.stopped, (std::vector<std::wstring>{L"KSvc"}));
  schedule_works_ = false;
  std::wstring other = MakeThreat(L"k2.exe");
  Hold(other);
  text.clear();
  // When scheduling is refused as well, the call fails and the path is kept off the program's own
  // list, so the list never promises a deletion the system did not accept.
  EXPECT_EQ(KillFileEx(other, text, 0), kFileOpFailed);
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(other), -1);
}

// The behaviour defence's forced deletion keeps the file in quarantine first;
// a file whose copy cannot be made is not deleted, and a file that stays
// (nothing deleted or scheduled) leaves no copy behind.
TEST_F(ThreatActionTest, KillFileExKeepsACopyFirstAndDeletesNothingWithoutOne) {
  const std::wstring folder = basQuarantines::GetQuarantineFolder();
  const std::wstring blocker = folder.substr(0, folder.size() - 1);
  Write(blocker, {'x'});  // a file where the quarantine folder belongs
  std::wstring uncopied = MakeThreat(L"nocopy.exe");
  std::wstring text;
  // The threat name passed here is stored in the record of the copy. No copy can be made while the
  // blocker stands, so the call fails and neither deletes nor schedules the file.
  EXPECT_EQ(KillFileEx(uncopied, text, 0, L"Heur/Sups.Malware.00000007"), kFileOpFailed);
  EXPECT_EQ(text, L"删除失败(备份失败)");
  EXPECT_TRUE(os::FileExists(uncopied));
  EXPECT_TRUE(scheduled_.empty());
  // With the blocker gone the quarantine folder can be created, and the next deletion gets its
  // copy.
  ASSERT_TRUE(os::RemoveFile(blocker));

  const std::string bytes(3000, 'K');
  std::wstring path = MakeThreat(L"kill.exe", bytes);
  text.clear();
  EXPECT_EQ(KillFileEx(path, text, 0, L"Heur/Sups.Malware.00000BB8"), kFileOpDone);
  EXPECT_EQ(text, L"已清除");
  EXPECT_FALSE(os::FileExists(path));
  // One record, for this file alone: the refused attempt before it left none behind.
  ASSERT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
  const QuarantineRecord kept = basQuarantines::Quarantines().Items[0];
  EXPECT_EQ(kept.SourcePath, path);
  EXPECT_EQ(kept.ThreatName, L"Heur/Sups.Malware.00000BB8");
  EXPECT_EQ(kept.ActionText, L"删除前备份");
  std::vector<uint8_t> back;
  // The copy is stored scrambled, so it is decoded before comparing; 3 is the result for a copy
  // read back in full.
  ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(kept.QuarantineFile, back), 3);
  EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.end()));

  std::wstring stays = MakeThreat(L"stays.exe");
  Hold(stays);
  // Held and not schedulable, the file stays where it is, so its fresh copy is withdrawn and the
  // list remains at the one record from before.
  schedule_works_ = false;
  text.clear();
  EXPECT_EQ(KillFileEx(stays, text, 0, L"T"), kFileOpFailed);
  EXPECT_TRUE(os::FileExists(stays));
  EXPECT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
}

// Without repair data a clean that would repair the file quarantines it whole,
// whatever the failed action says: nothing is deleted or scheduled without
// its copy (the force used to schedule the whole host file).
TEST_F(ThreatActionTest, CleanWithoutRepairDataQuarantinesTheWholeFile) {
  // Empties the repair recipes, so that a clean finds no data to repair a file with.
  basRecoverInfectedFiles::ResetRepairRecipes();
  for (int32_t failed_action : {0, 1, 2, 3}) {
    // Each round has its own length, from 4000 to 4003 bytes, so a copy left by an earlier round
    // cannot pass for the current one.
    const std::string bytes(4000 + failed_action, 'C');
    const std::wstring path = MakeThreat(L"host" + std::to_wstring(failed_action) + L".exe", bytes);
    cThreatItem item = Item(path);
    item.StreamIndex = 2;
    // The helper tells in advance that the clean below will end as a quarantine, and the outcome
    // must agree: status 6, not 1.
    ASSERT_TRUE(CleanQuarantinesForLackOfRepairData(item));
    std::wstring text;
    Outcome o = Act(item, 1, text, failed_action);
    EXPECT_EQ(o.status, 6) << failed_action;
    EXPECT_TRUE(o.success) << failed_action;
    EXPECT_EQ(text, L"隔离成功") << failed_action;
    EXPECT_FALSE(os::FileExists(path)) << failed_action;
    std::vector<uint8_t> back;
    ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(basQuarantines::GetQuarantineFilePath(item.guid),
                                                 back),
              3);
    EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.end())) << failed_action;
  }
  EXPECT_TRUE(scheduled_.empty());
  EXPECT_TRUE(basPendingRebootFiles::PendingRebootFiles().Items.empty());

  // A delete, a whole-file threat or an item repair is switched off for is no repair.
  cThreatItem whole = Item(temp_ / L"x.exe");
  // Without a stream index the whole file is the threat, so a clean has nothing to repair. The
  // decision rests on the item and the settings; the file need not exist.
  EXPECT_FALSE(CleanQuarantinesForLackOfRepairData(whole));
  whole.StreamIndex = 1;
  EXPECT_TRUE(CleanQuarantinesForLackOfRepairData(whole));
  // With repairs switched off a clean is no longer a repair, so the lack of repair data stops
  // mattering.
  env_.NoRecoverInfectedFiles = true;
  EXPECT_FALSE(CleanQuarantinesForLackOfRepairData(whole));
}

// A quarantine that cannot copy the file leaves it where it is: neither the
// forced quarantine nor the restart list removes it without a copy.
TEST_F(ThreatActionTest, AFileThatCannotBeCopiedIsNeitherRemovedNorListed) {
  const std::wstring folder = basQuarantines::GetQuarantineFolder();
  Write(folder.substr(0, folder.size() - 1), {'x'});
  // Every failed action is tried, because force and quarantine-instead each have their own way of
  // removing a file, and none of them may go ahead without a copy.
  for (int32_t failed_action : {0, 1, 2, 3}) {
    const std::wstring path = MakeThreat(L"q" + std::to_wstring(failed_action) + L".exe");
    cThreatItem item = Item(path);
    std::wstring text;
    Outcome o = Act(item, 3, text, failed_action);
    EXPECT_EQ(o.status, 0) << failed_action;
    EXPECT_FALSE(o.success) << failed_action;
    EXPECT_FALSE(item.Pending) << failed_action;
    // Searched for, not compared, because the failed action may add words of its own around this
    // message.
    EXPECT_NE(text.find(L"删除失败(备份失败)"), std::wstring::npos) << failed_action;
    EXPECT_TRUE(os::FileExists(path)) << failed_action;
    EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(path), -1) << failed_action;
  }
  EXPECT_TRUE(scheduled_.empty());
  EXPECT_TRUE(basQuarantines::Quarantines().Items.empty());
}

// Stored records are not trusted: a record whose copy is any file but its own
// in the quarantine folder, or whose stream name reaches out of its file, is
// refused whole by restore and delete; the file it names and the restore's
// destination stay as they are, and the record stays.
TEST_F(ThreatActionTest, CraftedQuarantineRecordsAreRefusedWithNothingTouched) {
  const std::wstring victim = MakeThreat(L"victim.doc", "the user's document");
  const std::wstring id = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  const std::wstring own_copy = basQuarantines::GetQuarantineFilePath(id);
  os::MakeFolders(basQuarantines::GetQuarantineFolder());
  // The record's own copy really exists, so a refusal in the cases below comes from the record's
  // content and not from a missing file.
  basSwapCrypt::SwapCryptBytesToFile({'q', 'u', 'a', 'x'}, own_copy);
  struct Case {
    const char* name;
    std::wstring guid, copy, stream;
  } cases[] = {
      {"copy outside the folder", id, victim, L""},
      {"copy named after another record", id,
       basQuarantines::GetQuarantineFilePath(L"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), L""},
      {"identifier with a separator", L"..\\..\\victim", victim, L""},
      {"identifier of another form", L"{" + id + L"}", own_copy, L""},
      {"stream climbing folders", id, own_copy, L":..\\..\\..\\evil.exe"},
      {"stream with a separator", id, own_copy, L":a\\b"},
      {"stream with a second name", id, own_copy, L":a:b:$DATA"},
      {"stream without a name", id, own_copy, L":"},
  };
  for (const Case& c : cases) {
    basQuarantines::ResetQuarantines();
    QuarantineRecord r;
    r.guid = c.guid;
    // The destination lies in a folder that does not exist, so checking for that folder later
    // shows that a refused restore did not even prepare its target.
    r.SourcePath = temp_ / L"restored\\back.exe";
    r.QuarantineFile = c.copy;
    r.QuarantineKind = 6;
    r.ThreatName = L"Trojan.Test";
    r.StreamName = c.stream;
    basQuarantines::AppendQuarantineRecord(r);
    // Restore, delete and clean are all tried, with force as the failed action and the related
    // cleanup switched on, so neither option gets round the refusal.
    for (int32_t action : {5, 2, 1}) {
      cThreatItem item = Item(r.SourcePath, 6);
      item.guid = c.guid;
      std::wstring text;
      Outcome o = Act(item, action, text, 1, true);
      EXPECT_EQ(o.status, 6) << c.name << " " << action;
      EXPECT_FALSE(o.success) << c.name << " " << action;
      // rfind from position 0 gives 0 only when the text begins with the message, so anything may
      // follow it.
      EXPECT_EQ(text.rfind(basQuarantines::kRecordRefused, 0), 0u) << c.name << " " << action;
      EXPECT_EQ(Read(victim), std::vector<uint8_t>({'t', 'h', 'e', ' ', 'u', 's', 'e', 'r', '\'',
                                                    's', ' ', 'd', 'o', 'c', 'u', 'm', 'e', 'n',
                                                    't'}))
          << c.name;
      EXPECT_TRUE(os::FileExists(own_copy)) << c.name;
      EXPECT_FALSE(FileFuncs().DoesFolderExist(temp_ / L"restored")) << c.name;
      // The list was emptied and holds this one record, so position 0 means it is still there
      // after the refusal.
      EXPECT_EQ(basQuarantines::FindQuarantine(c.guid), 0) << c.name;
    }
  }
  EXPECT_TRUE(system_.cleaned.empty());
  EXPECT_TRUE(scheduled_.empty());
}

// A record made before the user moved the quarantine names its copy in the
// old folder: the copy acted on is the one of its name in the folder as it
// is now, and the file at the stored path is not touched.
TEST_F(ThreatActionTest, ARecordOfAnEarlierFolderActsOnItsCopyInTheCurrentOne) {
  const std::string bytes(2500, 'E');
  const std::wstring path = MakeThreat(L"earlier.exe", bytes);
  cThreatItem item = Item(path);
  std::wstring text;
  ASSERT_EQ(Act(item, 3, text).status, 6);
  // The same file name in another folder, with different content. If the stored path were
  // followed, the restore would bring back "old" instead of the 2500 bytes.
  const std::wstring elsewhere = temp_ / (item.guid + L".quax");
  Write(elsewhere, {'o', 'l', 'd'});
  // Changes the record in memory, where the action looks it up, to what it would be had the
  // quarantine been in another folder when it was made.
  basQuarantines::Quarantines().Items[0].QuarantineFile = elsewhere;
  std::wstring restored;
  Outcome o = Act(item, 5, restored);
  EXPECT_EQ(o.status, 5) << text::ToUtf8(restored);
  EXPECT_EQ(restored, L"还原成功");
  EXPECT_EQ(Read(path), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_FALSE(os::FileExists(basQuarantines::GetQuarantineFilePath(item.guid)));
  // The file at the stored path is neither read as the copy nor cleaned up after the restore.
  EXPECT_EQ(Read(elsewhere), std::vector<uint8_t>({'o', 'l', 'd'}));
}

// The system would still delete the destination at its next start (the
// deletion cannot be taken back): the scrambled copy is written back but it
// and its record stay; a plain copy of the old quarantine is not moved at
// all. Once the deletion can be taken back the restore completes.
TEST_F(ThreatActionTest, ARestoreKeepsItsCopyWhileTheFileWouldStillGoAtRestart) {
  bool cancels = false;
  std::vector<std::wstring> asked;
  // The lambda refers to the local flag, so flipping the flag later changes the system's answer
  // without installing a new function.
  system_.cancel = [&](const std::wstring& p) {
    asked.push_back(p);
    return cancels;
  };
  const std::string bytes(1800, 'S');
  const std::wstring path = MakeThreat(L"stays.exe", bytes);
  cThreatItem item = Item(path);
  std::wstring text;
  ASSERT_EQ(Act(item, 3, text).status, 6);
  const std::wstring quax = basQuarantines::GetQuarantineFilePath(item.guid);

  const std::wstring plain_id = L"2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F809";
  // The second argument false gives the name used for plain, unscrambled copies. Together with
  // kind 3 below it makes a record of the older form.
  const std::wstring qua = basQuarantines::GetQuarantineFilePath(plain_id, false);
  Write(qua, {'o', 'l', 'd'});
  QuarantineRecord old;
  old.guid = plain_id;
  old.SourcePath = temp_ / L"plain.exe";
  old.QuarantineFile = qua;
  old.QuarantineKind = 3;
  basQuarantines::AppendQuarantineRecord(old);
  cThreatItem plain = Item(old.SourcePath, 3);
  plain.guid = plain_id;

  std::wstring said;
  Outcome o = Act(item, 5, said);
  // The scrambled copy is decoded into a new file, so writing it back costs nothing. Since that
  // file would vanish at the restart, status 6, the copy and the record are kept for another try.
  EXPECT_EQ(said, kRestoredButStillDeletedAtRestart);
  EXPECT_EQ(o.status, 6);
  EXPECT_FALSE(o.success);
  EXPECT_EQ(Read(path), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(os::FileExists(quax));
  EXPECT_NE(basQuarantines::FindQuarantine(item.guid), -1);
  // No restore was confirmed: real-time protection does not pass the file over.
  EXPECT_EQ(basTemporaryExcludeFiles::FindTemporaryExclude(path), -1);
  said.clear();
  // A plain copy is itself the only one, and moving it to a place that is about to be deleted
  // would lose it. So the restore is refused before the move, with status 3 kept and the
  // destination left empty.
  o = Act(plain, 5, said);
  EXPECT_EQ(said, kRefusedForDeletionAtRestart);
  EXPECT_EQ(o.status, 3);
  EXPECT_FALSE(os::FileExists(old.SourcePath));
  EXPECT_TRUE(os::FileExists(qua));
  // Each restore asks the system about its own destination, once and in order.
  EXPECT_EQ(asked, (std::vector<std::wstring>{path, old.SourcePath}));

  cancels = true;
  // The same two items are used again without any reset, which works because the refused attempts
  // left their status, copies and records as they were.
  for (cThreatItem* i : {&item, &plain}) {
    said.clear();
    o = Act(*i, 5, said);
    EXPECT_EQ(o.status, 5) << text::ToUtf8(said);
    EXPECT_EQ(said, L"还原成功");
    EXPECT_EQ(basQuarantines::FindQuarantine(i->guid), -1);
  }
  EXPECT_FALSE(os::FileExists(quax));
  EXPECT_FALSE(os::FileExists(qua));
  EXPECT_EQ(Read(old.SourcePath), std::vector<uint8_t>({'o', 'l', 'd'}));
  EXPECT_NE(basTemporaryExcludeFiles::FindTemporaryExclude(path), -1);
  // The completed restores put paths on the temporary exclusion list. It is cleared here because
  // the fixture's teardown does not touch it.
  basTemporaryExcludeFiles::ClearTemporaryExcludes();
  // The function refers to local variables of this test, and the fixture's teardown runs only
  // after they are gone.
  system_.cancel = nullptr;
}

TEST(StreamNames, OnlyOnePlainNameOfAFile) {
  // One name after the colon, optionally followed by the $DATA type in either case; dots inside
  // the name and names in other scripts are fine.
  for (const wchar_t* good : {L":ads", L":ads:$DATA", L":Zone.Identifier", L":a.b:$data", L":名字"})
    EXPECT_TRUE(basNTFSStream::IsPlainStreamName(good)) << text::ToUtf8(good);
  // Refused are an empty name, a missing colon, the unnamed main stream "::$DATA", two dots in a
  // row anywhere, path separators, a second name and control characters.
  for (const wchar_t* bad : {L"", L":", L"ads", L"::$DATA", L":..", L":a..b", L":..\\x", L":a/b",
                             L":a\\b", L":a:b", L":a:b:$DATA", L":a\tb"})
    EXPECT_FALSE(basNTFSStream::IsPlainStreamName(bad)) << text::ToUtf8(bad);
}

// A path the user keeps after all leaves the delete-at-restart list: a
// restored file, a trusted file (nothing else on the list changes).
TEST_F(ThreatActionTest, RestoredAndTrustedFilesLeaveTheRestartList) {
  const std::wstring keep = MakeThreat(L"keep.exe");
  // Quarantined while another program held it: its deletion waits for the restart.
  cThreatItem item = Item(keep);
  std::wstring text;
  ASSERT_EQ(Act(item, 3, text).status, 6);
  // Added by hand to play a deletion still waiting for the restart; the restore has to take it off
  // again.
  basPendingRebootFiles::AddPendingRebootFile(keep);
  const std::wstring other = MakeThreat(L"other.exe");
  basPendingRebootFiles::AddPendingRebootFile(other);
  std::wstring restored;
  ASSERT_EQ(Act(item, 5, restored).status, 5);
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(keep), -1);
  // With the restored path gone, the other entry is the first and only one, so it is found at 0.
  // Each later check for 0 shows that it was left alone.
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(other), 0);

  const std::wstring trusted = MakeThreat(L"trusted.exe");
  basPendingRebootFiles::AddPendingRebootFile(trusted);
  ASSERT_TRUE(basExcludeFiles::AddUserExclude(trusted, -1));
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(trusted), -1);
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(other), 0);
  // The saved list agrees.
  basPendingRebootFiles::ResetPendingRebootFiles();
  basPendingRebootFiles::LoadPendingRebootFiles();
  EXPECT_EQ(basPendingRebootFiles::PendingRebootFiles().Items.size(), 1u);
  // A path the list does not hold is still taken off the system's restart
  // operations (a deletion asked for elsewhere), and the answer is the system's.
  std::vector<std::wstring> asked;
  // Refuses only for the remaining path, so the two calls below show the system's answer passed
  // through both ways.
  system_.cancel = [&](const std::wstring& p) {
    asked.push_back(p);
    return p != other;
  };
  EXPECT_TRUE(basPendingRebootFiles::ForgetPendingRebootFile(trusted));
  // The system refuses, so the answer is false, but the path still leaves the program's own list.
  EXPECT_FALSE(basPendingRebootFiles::ForgetPendingRebootFile(other));
  EXPECT_EQ(asked, (std::vector<std::wstring>{trusted, other}));
  EXPECT_EQ(basPendingRebootFiles::FindPendingRebootFile(other), -1);
  system_.cancel = nullptr;
}

// The system's restart operations without the deletions of one path: its
// moves, other paths and the order stay.
TEST(RestartOperations, OnlyThePathsDeletionsLeave) {
  using std::literals::string_view_literals::operator""sv;
  // The list is pairs of zero-terminated texts, source then target; an empty target means delete,
  // and "!" before a target means replace. The four pairs are: delete a.exe, move q.quax onto
  // a.exe, delete A.EXE, delete b.exe. Asking for a.exe drops the first and third, since case does
  // not matter, and keeps the move. The sv suffix keeps the embedded zeros, at which a plain
  // literal would end.
  const std::wstring_view ops =
      L"\\??\\C:\\a.exe\0\0\\??\\C:\\q.quax\0!\\??\\C:\\a.exe\0\\??\\c:\\A.EXE\0\0"
      L"\\??\\C:\\b.exe\0\0\0"sv;
  EXPECT_EQ(file_ops::WithoutRestartDeletes(ops, L"C:\\a.exe"),
            std::wstring(L"\\??\\C:\\q.quax\0!\\??\\C:\\a.exe\0\\??\\C:\\b.exe\0\0\0"sv));
  // When the last operation goes, the result is an empty text without even the closing zero. That
  // differs from nullopt, which means nothing matched and the list needs no change.
  EXPECT_EQ(file_ops::WithoutRestartDeletes(L"\\??\\C:\\a.exe\0\0\0"sv, L"C:\\A.exe"),
            std::wstring());
  // q.quax is only the source of a move, not of a deletion, so there is nothing to take out.
  EXPECT_EQ(file_ops::WithoutRestartDeletes(ops, L"C:\\q.quax"), std::nullopt);
  EXPECT_EQ(file_ops::WithoutRestartDeletes(L""sv, L"C:\\a.exe"), std::nullopt);
  // A list cut short after a source still reads as that deletion.
  EXPECT_EQ(file_ops::WithoutRestartDeletes(L"\\??\\C:\\a.exe"sv, L"C:\\a.exe"), std::wstring());
}

// Whatever spelling holds the deletion (an 8.3 name, "..", "/", the "\\?\"
// or UNC prefixes, either side): both are compared as one long full path.
TEST(RestartOperations, AnySpellingOfThePathIsFound) {
  using std::literals::string_view_literals::operator""sv;
  // The platform's long full form, as a table (file_ops::LongFullPath under Windows).
  const std::map<std::wstring, std::wstring> long_form = {
      {L"C:\\PROGRA~1\\EVIL~1.EXE", L"C:\\Program Files\\evil one.exe"},
      {L"C:\\Program Files\\x\\..\\evil one.exe", L"C:\\Program Files\\evil one.exe"},
      {L"C:/Program Files/evil one.exe", L"C:\\Program Files\\evil one.exe"},
      {L"\\\\srv\\share\\A.EXE", L"\\\\srv\\share\\a.exe"},
  };
  // A path the table does not know is returned as it is, so unrelated entries compare by their own
  // text.
  auto spelling = [&](std::wstring_view p) {
    const auto found = long_form.find(std::wstring(p));
    return found == long_form.end() ? std::wstring(p) : found->second;
  };
  const std::wstring_view ops =
      L"\\??\\C:\\PROGRA~1\\EVIL~1.EXE\0\0\\??\\C:\\keep.exe\0\0"
      L"\\??\\C:\\Program Files\\x\\..\\evil one.exe\0\0\\??\\UNC\\srv\\share\\A.EXE\0\0\0"sv;
  // The first entry, a short name, and the third, with "..", both resolve to the same long path as
  // the forward-slash spelling asked for, so both go. keep.exe and the network path remain in
  // their order and in their stored spelling.
  EXPECT_EQ(file_ops::WithoutRestartDeletes(ops, L"C:/Program Files/evil one.exe", spelling),
            std::wstring(L"\\??\\C:\\keep.exe\0\0\\??\\UNC\\srv\\share\\A.EXE\0\0\0"sv));
  EXPECT_EQ(file_ops::WithoutRestartDeletes(ops, L"\\\\?\\C:\\PROGRA~1\\EVIL~1.EXE", spelling),
            std::wstring(L"\\??\\C:\\keep.exe\0\0\\??\\UNC\\srv\\share\\A.EXE\0\0\0"sv));
  // Both prefixes are reduced before comparing: the request and the fourth entry each become a
  // path on \\srv\share, and the table then evens out the case.
  EXPECT_EQ(file_ops::WithoutRestartDeletes(ops, L"\\\\?\\UNC\\srv\\share\\a.exe", spelling),
            std::wstring(L"\\??\\C:\\PROGRA~1\\EVIL~1.EXE\0\0\\??\\C:\\keep.exe\0\0"
                         L"\\??\\C:\\Program Files\\x\\..\\evil one.exe\0\0\0"sv));
  EXPECT_EQ(file_ops::WithoutRestartDeletes(ops, L"C:\\other.exe", spelling), std::nullopt);
  // The UNC form turns into a path with two leading backslashes, a drive path just loses its
  // prefix, and a path without a prefix is unchanged.
  EXPECT_EQ(file_ops::WithoutParsePrefix(L"\\??\\UNC\\srv\\s\\x"), L"\\\\srv\\s\\x");
  EXPECT_EQ(file_ops::WithoutParsePrefix(L"\\\\?\\C:\\x"), L"C:\\x");
  EXPECT_EQ(file_ops::WithoutParsePrefix(L"C:\\x"), L"C:\\x");
}

TEST(RelatedCleanup, BackupNamesHoldNoCharacterAFileNameCannot) {
  os::LocalTime t;
  t.year = 2026, t.month = 12, t.day = 3, t.hour = 9, t.minute = 5, t.second = 7;
  const std::wstring name = RegistryBackupFileName(L"C:\\Korvanta\\RegistryBackup\\", t);
  const std::wstring folder = L"C:\\Korvanta\\RegistryBackup\\";
  ASSERT_EQ(name.substr(0, folder.size()), folder);
  const std::wstring rest = name.substr(folder.size());
  EXPECT_EQ(rest.find_first_of(L"/:*?\"<>|"), std::wstring::npos) << rest;
  // Exactly one backslash after the folder: the backup lies in one subfolder, and no part of the
  // date or time adds another level.
  EXPECT_EQ(std::count(rest.begin(), rest.end(), L'\\'), 1) << rest;
  EXPECT_NE(rest.find(L"\\卫犀清理@"), std::wstring::npos) << rest;
  EXPECT_EQ(rest.substr(rest.size() - 4), L".reg");
  // Without a folder there is no name at all, rather than a path relative to wherever the program
  // runs.
  EXPECT_EQ(RegistryBackupFileName(L"", t), L"");
  // Slashes and colons become hyphens while the space stays, so the date and time remain readable.
  EXPECT_EQ(FileNameSafe(L"2026/12/3 9:05"), L"2026-12-3 9-05");
}

TEST(RelatedCleanup, TextRefersToFileIgnoresCase) {
  // The path is looked for inside the text, so the argument after it does not matter, and neither
  // does case.
  EXPECT_TRUE(TextRefersToFile(L"C:\\WINDOWS\\EVIL.EXE /start", L"c:\\windows\\evil.exe"));
  EXPECT_FALSE(TextRefersToFile(L"C:\\WINDOWS\\good.exe", L"c:\\windows\\evil.exe"));
  ThreatPathForms f{L"c:\\a\\evil.exe", L"c:\\a\\evil.exe", L"C:\\A\\EVIL~1.EXE"};
  // The short form counts as much as the long ones, but a form has to match as a whole: with
  // ".bak" added, the path names another file.
  EXPECT_TRUE(IsOneOfForms(L"c:\\a\\EVIL~1.exe", f));
  EXPECT_FALSE(IsOneOfForms(L"c:\\a\\evil.exe.bak", f));
}

}  // namespace
