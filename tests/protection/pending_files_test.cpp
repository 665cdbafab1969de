// The pending-file queue on real files in a temporary folder, with the real
// threat collection, automatic-action list and action routine. The monitor is
// played by the test (its reports arrive while a scan lets messages run) and
// the scan by a table of threat names; the windows by a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/store_environment.h"
#include "actions/threat_collection.h"
#include "detection/system_files.h"
#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/working_files.h"
#include "protection/defence_rules.h"
#include "protection/pending_files.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "support/test_support.h"
#include "windows/main/app_run_state.h"

namespace {

class Settings : public basStoreEnvironment::IUserStoreSettings {
 public:
  std::wstring quarantine;
  int32_t SystemLogMax() const override { return 500; }
  std::wstring TempPath() const override { return quarantine + L"tmp\\"; }
  std::wstring QuarantinePath() const override { return quarantine; }
};

// The windows around the queue, one recorded line per call.
class RecordingHost : public IShieldQueueHost {
 public:
  std::vector<std::wstring> logs, threats, calls;
  std::function<void()> on_events;
  bool paused = false, cancelled = false, details_visible = false;
  std::wstring user_startup;

  void DoEvents() override {
    if (on_events) on_events();
  }
  bool Paused() const override { return paused; }
  bool Cancelled() const override { return cancelled; }
  void AddLog(const std::wstring& line, int32_t kind) override {
    logs.push_back(std::to_wstring(kind) + L" " + line);
  }
  void AddThreat(const std::wstring& file, bool threat, const std::wstring&, int32_t index,
                 int32_t, int32_t, const std::wstring& name, int32_t, int32_t content,
                 int32_t position) override {
    threats.push_back((threat ? L"threat " : L"clean ") + file + L" " + name + L" " +
                      std::to_wstring(index) + L" " + std::to_wstring(content) + L" " +
                      std::to_wstring(position));
  }
  // As the program's: the details window comes on the screen.
  void ShowThreatInfo(int32_t index) override {
    calls.push_back(L"ShowThreatInfo " + std::to_wstring(index));
    details_visible = true;
  }
  void ShowSystemChanges(const std::vector<std::wstring>& files, int32_t kind,
                         int32_t index) override {
    calls.push_back(L"ShowSystemChanges " + files.at(0) + L" " + std::to_wstring(kind) + L" " +
                    std::to_wstring(index));
  }
  std::wstring CurrentUserMenuStartup() override { return user_startup; }
  void ShowSysTrayPopup(const std::wstring& text) override { calls.push_back(L"Popup " + text); }
  bool ThreatDetailsVisible() const override { return details_visible; }
  void ShowStatus(const std::wstring& text) override { status = text; }
  std::wstring status;
  // The system-file list's answer (the real list is the Windows folder's),
  // or the real list's when asked.
  std::set<std::wstring> system_files;
  bool real_system_list = false;
  bool IsSystemFile(const std::wstring& path) override {
    return real_system_list ? IShieldQueueHost::IsSystemFile(path) : system_files.count(path) > 0;
  }
  // Runs the host postpones (the program posts them to its window).
  bool defer = false;
  std::vector<std::function<void()>> scheduled;
  void ScheduleRun(std::function<void()> run) override {
    if (defer)
      scheduled.push_back(std::move(run));
    else
      run();
  }
  void ShowPendingDefence(const PendingFileRef& item, bool reload) override {
    calls.push_back(L"ShowPendingDefence " + item->File + (reload ? L" reload" : L""));
  }
  // Files another program holds open without sharing (the real answer, an
  // open, is the platform's); the retry the program's timer would run.
  std::set<std::wstring> held_open;
  std::function<void()> retry;
  bool CanRead(const std::wstring& path) override {
    return held_open.count(path) == 0 && IShieldQueueHost::CanRead(path);
  }
  void ScheduleRetry(std::function<void()> run, uint32_t after_ms) override {
    EXPECT_EQ(after_ms, cShieldQueue::kRetryEveryMs);
    retry = std::move(run);
  }
  void ShowChangesLost(int64_t lost) override {
    calls.push_back(L"ChangesLost " + std::to_wstring(lost));
  }
};

class PendingFiles : public testing::Test {
 protected:
  void SetUp() override {
    SetBaseFolder(folder_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    settings_.quarantine = folder_ / L"Quarantine\\";
    os::MakeFolders(settings_.quarantine);
    basStoreEnvironment::SetUserStoreSettings(&settings_);
    basExcludeFiles::ResetExcludeFiles();
    basTemporaryExcludeFiles::ClearTemporaryExcludes();
    basCoreEngine::ResetFoundThreats();
    basFileSystemAutoActions::LoadFileSystemAutoActions();
    basDefender::RealtimeShieldOptions() = RealtimeShieldOptionsRecord{};
    basDefender::RealtimeShieldSettings() = ScanSettingsRecord{};
    AppRunState().ScanCancelFlag = false;
    AppRunState().DatabaseReloadBusy = false;
    scanner_.SetTempUnpackPath(folder_ / L"unpack\\");
    // The run's clock stands still unless a test moves it.
    queue_.SetClock([this] { return now_ms_; });
    queue_.SetScanFunction([this](std::wstring& file, const std::wstring& text,
                                  ThreatScanResult& r) {
      const std::wstring key = file.empty() ? text : file;
      scanned_.push_back(key);
      auto hook = during_scan_.find(key);
      if (hook != during_scan_.end()) {
        auto run = hook->second;
        during_scan_.erase(hook);  // once
        run();
      }
      if (failing_.count(key)) throw std::runtime_error("scan failed");
      // As the scanner does with a file it cannot read.
      if (host_.held_open.count(key)) {
        scanner_.RaiseSkipMessage(key, 0, L"无法读取文件，未完整扫描。");
        return false;
      }
      auto t = threats_.find(key);
      if (t == threats_.end()) {
        auto c = clean_.find(key);
        if (c != clean_.end()) {
          r.udeFileType = c->second.first;
          r.blnSkipped = c->second.second;
          r.strSig = L"0123456789abcdef0123456789abcdef";
          r.lngFileSize = 4660;
        }
        return false;
      }
      r.strThreat = t->second.first;
      r.udeFileType = t->second.second;
      r.strFullPathInfo = file;
      r.lngIndex = 5;
      return true;
    });
  }
  void TearDown() override {
    AppRunState().ScanCancelFlag = false;
    AppRunState().DatabaseReloadBusy = false;
    basStoreEnvironment::SetUserStoreSettings(nullptr);
    basCoreEngine::ResetFoundThreats();
  }

  std::wstring File(const std::wstring& name) {
    const std::wstring path = folder_ / name;
    testing_support::WriteAll(path, std::string("content of ") + text::ToUtf8(name));
    return path;
  }
  int Scans(const std::wstring& key) const {
    return static_cast<int>(std::count(scanned_.begin(), scanned_.end(), key));
  }
  void Modified(const std::wstring& path) {
    queue_.m_ucmSystemMonitor_FileSystemChanged(path, kFileModified);
  }

  testing_support::TempFolder folder_;
  Settings settings_;
  cThreatScanner scanner_;
  RecordingHost host_;
  cShieldQueue queue_{scanner_, host_};
  std::vector<std::wstring> scanned_;
  std::map<std::wstring, std::function<void()>> during_scan_;
  std::map<std::wstring, std::pair<std::wstring, int32_t>> threats_;
  // Clean results: file type and whether the scan skipped the file (known clean).
  std::map<std::wstring, std::pair<int32_t, bool>> clean_;
  std::set<std::wstring> failing_;
  uint64_t now_ms_ = 1000;
};

TEST_F(PendingFiles, MonitorActionsQueuedOrIgnored) {
  struct Row {
    int32_t action;
    bool paused;
    bool scanned;
  };
  const Row rows[] = {{kFileAdded, false, true},      {kFileModified, false, true},
                      {kFileRenamedNew, false, true}, {kFileRemoved, false, false},
                      {kFileRenamedOld, false, false}, {kFileAdded, true, false}};
  int n = 0;
  for (const Row& row : rows) {
    const std::wstring path = File(L"m" + std::to_wstring(n++) + L".txt");
    host_.paused = row.paused;
    queue_.m_ucmSystemMonitor_FileSystemChanged(path, row.action);
    EXPECT_EQ(Scans(path), row.scanned ? 1 : 0) << "action " << row.action;
  }
  EXPECT_EQ(queue_.Queue().Count(), 0);
  EXPECT_EQ(queue_.ObjectsScanned(), 3);
}

// The monitor server waits on each report: the report only queues its file,
// and the run comes later, when the host runs it.
TEST_F(PendingFiles, ReportsQueueAndTheRunComesAfterTheirCalls) {
  const std::wstring a = File(L"later_a.txt");
  const std::wstring b = File(L"later_b.txt");
  host_.defer = true;
  queue_.m_ucmSystemMonitor_FileSystemChanged(a, kFileAdded);
  Modified(a);
  Modified(b);
  EXPECT_TRUE(scanned_.empty());
  EXPECT_EQ(queue_.Queue().Count(), 3);
  ASSERT_FALSE(host_.scheduled.empty());
  host_.scheduled.back()();
  EXPECT_EQ(scanned_, (std::vector<std::wstring>{a, b}));
  EXPECT_EQ(queue_.Queue().Count(), 0);
  // A file given directly (a new process's file) runs at once.
  const std::wstring c = File(L"now.exe");
  queue_.AddPendingFile(c, kContentProcess, 0);
  EXPECT_EQ(Scans(c), 1);
}

// Reports that arrive while a scan lets messages run join the same run; three
// for one file give one scan, and a file gone before its turn leaves no trace.
TEST_F(PendingFiles, BurstOfReportsGivesOneScanAndVanishedFilesNone) {
  const std::wstring first = File(L"first.txt");
  const std::wstring burst = File(L"burst.txt");
  const std::wstring gone = File(L"gone.txt");
  during_scan_[first] = [&] {
    Modified(burst);
    Modified(gone);
    Modified(burst);
    Modified(burst);
    // The current item, burst and gone: the later reports of burst fold
    // into the one waiting.
    EXPECT_EQ(queue_.Queue().Count(), 3);
    os::RemoveFile(gone);
  };
  Modified(first);
  EXPECT_EQ(Scans(burst), 1);
  EXPECT_EQ(Scans(gone), 0);
  EXPECT_EQ(queue_.Queue().Count(), 0);
  for (const auto& line : host_.logs) EXPECT_EQ(line.find(L"gone"), std::wstring::npos);
  EXPECT_EQ(host_.threats, (std::vector<std::wstring>{L"clean " + first + L"  -1 7 -1",
                                                      L"clean " + burst + L"  -1 7 -1"}));
  EXPECT_EQ(host_.logs, (std::vector<std::wstring>{L"0 文件修改:" + first,
                                                   L"0 文件修改:" + burst}));
}

// A long run lets messages in every kLetReportsInMs of its clock, so the
// monitor's next reports arrive while it scans; they join the same run, in
// order, and a file already queued is not scanned twice.
TEST_F(PendingFiles, LongRunLetsReportsInAndTheyJoinIt) {
  std::vector<std::wstring> files;
  for (int i = 0; i < 6; ++i) files.push_back(File(L"long" + std::to_wstring(i) + L".txt"));
  const std::wstring late = File(L"late.txt");
  for (const auto& f : files) during_scan_[f] = [&] { now_ms_ += 4; };
  std::vector<size_t> let_in_after;  // scans done when messages ran
  host_.on_events = [&] {
    let_in_after.push_back(scanned_.size());
    if (let_in_after.size() == 2) {  // in the middle of the run
      Modified(late);
      Modified(files[5]);  // still queued: no second scan
    }
  };
  host_.defer = true;
  for (const auto& f : files) Modified(f);
  ASSERT_EQ(host_.scheduled.size(), 6u);
  host_.scheduled.back()();
  std::vector<std::wstring> expected = files;
  expected.push_back(late);
  EXPECT_EQ(scanned_, expected);
  // Once before the run, then after every third scan (4 ms each).
  EXPECT_EQ(let_in_after, (std::vector<size_t>{0, 3, 6}));
  EXPECT_EQ(queue_.Queue().Count(), 0);
}

TEST_F(PendingFiles, UnpackingAndQuarantineFoldersAndExclusionsAreNeverScanned) {
  os::MakeFolders(folder_ / L"unpack\\");
  const std::wstring unpacked = File(L"unpack\\inner.exe");
  const std::wstring quarantined = File(L"Quarantine\\x.quax");
  const std::wstring excluded = File(L"excluded.exe");
  basTemporaryExcludeFiles::AddTemporaryExclude(excluded);
  for (int32_t content : {kContentFileSystem, kContentProcess, kContentDrive}) {
    queue_.AddPendingFile(unpacked, content, kFileAdded);
    queue_.AddPendingFile(quarantined, content, kFileAdded);
    queue_.AddPendingFile(excluded, content, kFileAdded);
  }
  EXPECT_TRUE(scanned_.empty());
  EXPECT_TRUE(host_.logs.empty());
  EXPECT_EQ(queue_.Queue().Count(), 0);
}

// The program's own working files (settings, logs, stores, the quarantine
// list, and the temporary names their saves write first) and the files an
// update names while it runs are not scanned when they change, each by its
// exact name: anything else written beside them is, and so is a program
// started from among them.
TEST_F(PendingFiles, TheProgramsWorkingFilesAreNotScannedWhenTheyChange) {
  const std::wstring log = basCoreEngine::ErrorLogPath();
  testing_support::WriteAll(log, std::string("a line"));
  std::vector<std::wstring> working = {log};
  for (const wchar_t* name :
       {L"Korvanta.cfg", L"KorvantaHistories.dat", L"KorvantaQuarantinesEx.dat",
        L"KorvantaSchedules.dat", L"KorvantaUserDB.dat"})
    working.push_back(File(std::wstring(L"KorvantaConfig\\") + name));
  const std::wstring saving =
      file_ops::TemporaryPathFor(folder_ / L"KorvantaConfig\\KorvantaSchedules.dat");
  testing_support::WriteAll(saving, std::string("the next version"));
  working.push_back(saving);
  const std::wstring download = File(L"kvd1A2.tmp");
  working_files::Add(download);
  working.push_back(download);
  for (const std::wstring& file : working) {
    Modified(file);
    queue_.m_ucmSystemMonitor_FileSystemChanged(file, kFileAdded);
  }
  EXPECT_TRUE(scanned_.empty());
  EXPECT_TRUE(host_.logs.empty());
  const std::wstring started = File(L"KorvantaConfig\\run.exe");
  queue_.AddPendingFile(started, kContentProcess, kFileModified);
  const std::wstring written = File(L"KorvantaConfig\\dropped.exe");
  Modified(written);
  const std::wstring beside = File(L"KorvantaConfig\\Korvanta2.cfg");
  Modified(beside);
  const std::wstring another = File(L"kvd1A3.tmp");
  Modified(another);
  // A finished download's temporary name is nobody's any more.
  working_files::Remove(download);
  Modified(download);
  EXPECT_EQ(scanned_, (std::vector<std::wstring>{started, written, beside, another, download}));
}

// The program in its own folder, its data and configuration folders below
// it, with the exclusions the start builds: a file dropped into any of them
// is scanned when it is written; the program's own files there are not, by name.
TEST_F(PendingFiles, AFileDroppedIntoTheProgramsFoldersIsScanned) {
  const std::wstring program = folder_.path().substr(0, folder_.path().size() - 1);
  basStoreEnvironment::SetSystemFoldersSource([&] {
    basStoreEnvironment::SystemFolders f;
    f.Program = program;
    return f;
  });
  basExcludeFiles::InitExcludeFiles();
  const std::wstring dropped[] = {File(L"KorvantaData\\x.com"), File(L"KorvantaConfig\\y.com"),
                                  File(L"KorvantaSetup.com")};
  const std::wstring own[] = {File(L"KorvantaShield.exe"), File(L"QuorlinPorts.dat"),
                              File(L"KorvantaData\\KorvantaCore.ktf")};
  for (const std::wstring& f : own) Modified(f);
  for (const std::wstring& f : dropped) Modified(f);
  EXPECT_EQ(scanned_, std::vector<std::wstring>(std::begin(dropped), std::end(dropped)));
  basStoreEnvironment::SetSystemFoldersSource(nullptr);
  basExcludeFiles::ResetExcludeFiles();
}

// The unpacking, quarantine and Startup folders are compared as whole folder
// names, case ignored, whether or not they end with a separator, and follow
// their settings from one object to the next.
TEST_F(PendingFiles, FilterFoldersMatchWholeNamesAndFollowTheirSettings) {
  for (const wchar_t* f :
       {L"unpack", L"unpacked", L"held", L"Held2", L"Old Startup", L"new startup"})
    os::MakeFolders(folder_ / f);
  struct Row {
    std::wstring unpack_setting, file;
    bool scanned;
  };
  const Row rows[] = {
      {L"unpack", L"unpack\\a.exe", false},
      {L"UNPACK", L"unpack\\b.exe", false},
      {L"unpack", L"unpacked\\c.exe", true},  // a sibling sharing the name's start
      {L"unpack\\", L"unpacked\\d.exe", true},
      {L"unpacked\\", L"unpacked\\e.exe", false},  // the setting changed
      {L"unpacked\\", L"unpack\\f.exe", true},
  };
  for (const Row& row : rows) {
    scanner_.SetTempUnpackPath(folder_ / row.unpack_setting);
    const std::wstring file = File(row.file);
    Modified(file);
    EXPECT_EQ(Scans(file), row.scanned ? 1 : 0) << row.unpack_setting << L" " << row.file;
  }
  settings_.quarantine = folder_ / L"Held";  // no separator at the end
  const std::wstring held = File(L"held\\x.quax"), beside = File(L"Held2\\x.exe");
  Modified(held);
  Modified(beside);
  EXPECT_EQ(Scans(held), 0);
  EXPECT_EQ(Scans(beside), 1);
  // The Startup folder moved: a file in the new one goes to the system changes.
  host_.user_startup = folder_ / L"Old Startup";
  Modified(File(L"Old Startup\\a.lnk"));
  host_.user_startup = folder_ / L"New Startup\\";
  host_.calls.clear();
  const std::wstring link = File(L"new startup\\b.lnk");
  Modified(File(L"Old Startup\\c.lnk"));
  Modified(link);
  EXPECT_EQ(host_.calls, (std::vector<std::wstring>{L"ShowSystemChanges " + link + L" 3 1"}));
}

TEST_F(PendingFiles, LogLinesAreLabelledAndCutTo100Characters) {
  const std::wstring text(150, L'字');
  queue_.AddPendingText(text);
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0], L"0 剪贴板复制:" + text.substr(0, 100 - 6));
  EXPECT_EQ(host_.logs[0].size(), 2u + 100u);
  EXPECT_TRUE(host_.threats.empty());  // a text gets no clean entry
  struct Row {
    int32_t content, action;
    std::wstring label;
  };
  const Row rows[] = {{kContentProcess, kFileModified, L"进程扫描"},
                      {kContentFileSystem, kFileAdded, L"文件创建"},
                      {kContentFileSystem, kFileRenamedNew, L"文件创建"},
                      {kContentDrive, kFileModified, L"文件修改"},
                      {kContentStartup, 0, L""}};
  for (const Row& row : rows) {
    cPendingFile item;
    item.File = L"C:\\a.exe";
    item.ScanContent = row.content;
    item.Action = row.action;
    EXPECT_EQ(cShieldQueue::LogLine(item), row.label + L":C:\\a.exe");
  }
}

TEST_F(PendingFiles, AutoActionEntryReplacesTheFoundAction) {
  basDefender::RealtimeShieldSettings().FoundAction = 3;
  const std::wstring bad = File(L"bad.exe");
  threats_[bad] = {L"Trojan.Test", 2};
  ASSERT_TRUE(basFileSystemAutoActions::SetFileSystemAutoAction(bad, 2));
  Modified(bad);
  EXPECT_FALSE(os::FileExists(bad)) << "deleted by the automatic action";
  ASSERT_EQ(basCoreEngine::FoundThreats().Count(), 1);
  const ThreatItemRef item = basCoreEngine::FoundThreats().Item(1);
  EXPECT_EQ(item->AutoAction, 2);
  EXPECT_EQ(item->ThreatStatus, 2) << "a delete leaves a deleted threat";
  ASSERT_EQ(host_.logs.size(), 2u);
  EXPECT_EQ(host_.logs[1].rfind(L"2 " + basDefender::GetAppTitle() + L" 刚刚直接删除", 0), 0u)
      << text::ToUtf8(host_.logs[1]);
  EXPECT_EQ(host_.threats, (std::vector<std::wstring>{L"threat " + bad + L" Trojan.Test 5 7 1"}));
}

TEST_F(PendingFiles, MailboxThreatIsRecordedUntouched) {
  basDefender::RealtimeShieldSettings().FoundAction = 1;
  const std::wstring box = File(L"inbox.mbx");
  threats_[box] = {L"Worm.Mail", 24};
  Modified(box);
  EXPECT_TRUE(os::FileExists(box));
  ASSERT_EQ(basCoreEngine::FoundThreats().Count(), 1);
  EXPECT_EQ(basCoreEngine::FoundThreats().Item(1)->ThreatStatus, 0);
  ASSERT_EQ(host_.logs.size(), 2u);
  const std::wstring& message = host_.logs[1];
  EXPECT_EQ(message.rfind(L"2 " + basDefender::GetAppTitle() + L" 扫描到", 0), 0u);
  EXPECT_EQ(message.substr(message.size() - 8), L"，请马上清除它！");
  EXPECT_NE(std::find(host_.calls.begin(), host_.calls.end(), L"ShowThreatInfo 1"),
            host_.calls.end());
  // The details window on the screen tells of it: no balloon.
  EXPECT_EQ(std::count_if(host_.calls.begin(), host_.calls.end(),
                          [](const std::wstring& c) { return c.rfind(L"Popup ", 0) == 0; }),
            0);
}

// A threat acted on leaves no window open: the balloon tells of it whenever
// the details window is not on the screen and the option is on (its default).
TEST_F(PendingFiles, AQuarantinedThreatGetsABalloonUnlessTheDetailsShowOrTheOptionIsOff) {
  basDefender::RealtimeShieldSettings().FoundAction = 3;
  struct Row {
    int16_t option;
    bool details_visible;
    bool balloon;
  };
  const Row rows[] = {{RealtimeShieldOptionsRecord{}.ShieldMinimizedShowAlert, false, true},
                      {-1, true, false},
                      {0, false, false}};
  int n = 0;
  for (const Row& row : rows) {
    basDefender::RealtimeShieldOptions().ShieldMinimizedShowAlert = row.option;
    host_.details_visible = row.details_visible;
    host_.calls.clear();
    host_.logs.clear();
    const std::wstring bad = File(L"bad" + std::to_wstring(++n) + L".exe");
    threats_[bad] = {L"Trojan.Test", 2};
    Modified(bad);
    EXPECT_FALSE(os::FileExists(bad)) << "quarantined";
    ASSERT_EQ(host_.logs.size(), 2u);
    const std::wstring& message = host_.logs[1];
    EXPECT_EQ(message.rfind(L"2 " + basDefender::GetAppTitle() + L" 刚刚隔离", 0), 0u)
        << text::ToUtf8(message);
    const bool popped = std::find(host_.calls.begin(), host_.calls.end(),
                                  L"Popup " + message.substr(2)) != host_.calls.end();
    EXPECT_EQ(popped, row.balloon) << "row " << n;
  }
}

// A threat still listed unhandled is not scanned again, and neither it nor a
// new threat ever gets a clean entry.
TEST_F(PendingFiles, ThreatGetsNoCleanEntry) {
  const std::wstring bad = File(L"bad.exe");
  threats_[bad] = {L"Trojan.Test", 2};
  Modified(bad);
  Modified(bad);
  EXPECT_EQ(Scans(bad), 1);
  EXPECT_EQ(host_.threats, (std::vector<std::wstring>{L"threat " + bad + L" Trojan.Test 5 7 1"}));
  EXPECT_EQ(host_.calls, (std::vector<std::wstring>{L"ShowThreatInfo 1", L"ShowThreatInfo 1"}));
}

TEST_F(PendingFiles, StopScanningFlagHaltsWithItemsKept) {
  const std::wstring a = File(L"a.txt");
  const std::wstring b = File(L"b.txt");
  AppRunState().ScanCancelFlag = true;
  Modified(a);
  Modified(b);
  EXPECT_TRUE(scanned_.empty());
  EXPECT_EQ(queue_.Queue().Count(), 2);
  AppRunState().ScanCancelFlag = false;
  const std::wstring c = File(L"c.txt");
  Modified(c);
  EXPECT_EQ(scanned_, (std::vector<std::wstring>{a, b, c}));
}

TEST_F(PendingFiles, RunSkippedDuringDatabaseReloadRunsAtItsEnd) {
  const std::wstring a = File(L"a.txt");
  AppRunState().DatabaseReloadBusy = true;
  Modified(a);
  EXPECT_TRUE(scanned_.empty());
  EXPECT_EQ(queue_.Queue().Count(), 1);
  AppRunState().DatabaseReloadBusy = false;
  queue_.DatabaseReloadEnded();
  EXPECT_EQ(scanned_, (std::vector<std::wstring>{a}));
}

TEST_F(PendingFiles, AlwaysFailingItemIsDroppedAfterThreeTries) {
  basCoreEngine::SetDebugMode(true);
  const std::wstring first = File(L"first.txt");
  const std::wstring broken = File(L"broken.txt");
  const std::wstring later = File(L"later.txt");
  failing_.insert(broken);
  during_scan_[first] = [&] {
    Modified(broken);
    Modified(later);
  };
  Modified(first);
  basCoreEngine::SetDebugMode(false);
  EXPECT_EQ(Scans(broken), 3);
  EXPECT_EQ(Scans(later), 1);
  EXPECT_EQ(queue_.Queue().Count(), 0);
  const std::vector<uint8_t> log = testing_support::ReadAll(basCoreEngine::ErrorLogPath());
  const std::wstring text = text::FromAnsi(std::string(log.begin(), log.end()));
  EXPECT_NE(text.find(L"(Shield.DoPendingFiles)7," + broken), std::wstring::npos);
}

TEST_F(PendingFiles, StartupFolderFileGoesToTheSystemChanges) {
  os::MakeFolders(folder_ / L"Startup\\");
  host_.user_startup = folder_ / L"STARTUP\\";
  const std::wstring link = File(L"Startup\\run.lnk");
  Modified(link);
  EXPECT_EQ(host_.calls, (std::vector<std::wstring>{L"ShowSystemChanges " + link + L" 3 1"}));
  basDefender::RealtimeShieldOptions().ShieldAutoStart = 0;
  host_.calls.clear();
  Modified(link);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(PendingFiles, ProgressShowsEveryOtherEventAndAnswersTheCancelFlag) {
  bool cancel = false;
  host_.cancelled = true;
  queue_.m_ucmThreatScanner_Progress(L"C:\\a.zip", 0, 1, 4, L"", false, cancel);
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(host_.status.empty());
  host_.cancelled = false;
  queue_.m_ucmThreatScanner_Progress(L"C:\\a.zip", 0, 2, 4, L"", false, cancel);
  EXPECT_FALSE(cancel);
  EXPECT_NE(host_.status.find(L"(0):[2/4]:C:\\a.zip"), std::wstring::npos)
      << text::ToUtf8(host_.status);
  queue_.m_ucmThreatScanner_Progress(L"C:\\b", 0, 3, 4, L"", false, cancel);
  queue_.m_ucmThreatScanner_Progress(L"C:\\b", 0, 4, 4, L"坏了", false, cancel);
  EXPECT_NE(host_.status.find(L"(0):C:\\b:坏了"), std::wstring::npos);
}

// A clean program file written into a guarded folder is held by behaviour
// defence: at the strict level always, at the loose level unless it is a
// system file, never when defence is off, the file was known clean, is no
// program or lies elsewhere.
TEST_F(PendingFiles, CleanProgramInAGuardedFolderIsHeld) {
  os::MakeFolders(folder_ / L"guard\\");
  DefenceRuleFileRecord rules;
  rules.Rules.push_back({1, {{basProvocativeDefence::EncipherPattern(folder_ / L"guard\\"), 0}}, 2});
  rules.RuleCount = 1;
  testing_support::WriteAll(basProvocativeDefence::GetRuleFilePath(),
                            basProvocativeDefence::SerializeRuleFile(rules));
  basProvocativeDefence::LoadDefenceRules();
  ASSERT_EQ(basProvocativeDefence::RuleCount(), 1);
  struct Row {
    const wchar_t* name;
    int32_t level;
    bool system_file, known_clean;
    int32_t type;
    bool held;
  } rows[] = {
      {L"guard\\strict.exe", 2, false, false, 2, true},
      {L"guard\\strict_system.exe", 2, true, false, 2, true},
      {L"guard\\loose.exe", 1, false, false, 2, true},
      {L"guard\\loose_system.exe", 1, true, false, 2, false},
      {L"guard\\off.exe", 0, false, false, 2, false},
      {L"guard\\known.exe", 2, false, true, 2, false},
      {L"guard\\text.txt", 2, false, false, 1, false},
      {L"elsewhere.exe", 2, false, false, 2, false},
  };
  int held = 0;
  for (const Row& row : rows) {
    const std::wstring path = File(row.name);
    clean_[path] = {row.type, row.known_clean};
    if (row.system_file) host_.system_files.insert(path);
    basDefender::RealtimeShieldOptions().ProvocativeDefenceLevel = row.level;
    queue_.AddPendingFile(path, kContentFileSystem, kFileAdded);
    EXPECT_EQ(basProvocativeDefence::IsPendingDefence(path), row.held) << text::ToUtf8(row.name);
    if (!row.held) continue;
    ++held;
    const PendingFileRef item = basProvocativeDefence::PendingDefences().Find(path);
    ASSERT_TRUE(item) << text::ToUtf8(row.name);
    EXPECT_EQ(item->DefenceType, 2);
    EXPECT_EQ(item->MD5, L"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(item->FileSize, 4660);
    EXPECT_EQ(host_.logs.back(), L"0 启发式防御发现可疑威胁：" + path);
    EXPECT_EQ(host_.calls.back(), L"ShowPendingDefence " + path);
  }
  EXPECT_EQ(basProvocativeDefence::PendingDefences().Count(), held);
  // Written again, a held file is not held twice.
  const std::wstring again = folder_ / L"guard\\strict.exe";
  basDefender::RealtimeShieldOptions().ProvocativeDefenceLevel = 2;
  Modified(again);
  EXPECT_EQ(basProvocativeDefence::PendingDefences().Count(), held);
  basProvocativeDefence::PendingDefences().Clear();
  basProvocativeDefence::LoadDefenceRulesFrom({});
}

// Windows' own files, as the program's system-file list names them, are
// passed over at the loose level; other files of the Windows folder are held.
// The list loads on its first question (the list's own tests show that), so
// protection asks it without loading it first.
TEST_F(PendingFiles, WindowsOwnFilesPassedOverAtTheLooseLevel) {
  struct Restore {
    SystemPathGlobals saved = SystemPaths();
    ~Restore() {
      SetSystemPaths(saved);
      basProvocativeDefence::PendingDefences().Clear();
      basProvocativeDefence::LoadDefenceRulesFrom({});
    }
  } restore;
  SystemPathGlobals paths = SystemPaths();
  paths.WindowsFolder = folder_ / L"win\\";
  paths.WindowsFolderNoSlash = folder_ / L"win";
  paths.SystemFolder = folder_ / L"win\\system32\\";
  SetSystemPaths(paths);
  os::MakeFolders(paths.SystemFolder);
  DefenceRuleFileRecord rules;
  rules.Rules.push_back({1, {{basProvocativeDefence::EncipherPattern(paths.SystemFolder), 0}}, 2});
  rules.RuleCount = 1;
  testing_support::WriteAll(basProvocativeDefence::GetRuleFilePath(),
                            basProvocativeDefence::SerializeRuleFile(rules));
  basProvocativeDefence::LoadDefenceRules();
  host_.real_system_list = true;
  basDefender::RealtimeShieldOptions().ProvocativeDefenceLevel = 1;
  struct Row {
    const wchar_t* name;
    bool held;
  } rows[] = {
      {L"win\\system32\\svchost.exe", false},
      {L"win\\system32\\evil.exe", true},
  };
  for (const Row& row : rows) {
    const std::wstring path = File(row.name);
    clean_[path] = {2, false};
    queue_.AddPendingFile(path, kContentFileSystem, kFileAdded);
    EXPECT_EQ(basProvocativeDefence::IsPendingDefence(path), row.held) << text::ToUtf8(row.name);
  }
  EXPECT_TRUE(basSystemFileList::SystemFileListLoaded());
}

// The error log's text (empty when there is none).
std::wstring ErrorLogText() {
  const auto bytes = os::ReadFile(basCoreEngine::ErrorLogPath());
  return bytes ? text::FromAnsi(std::string(bytes->begin(), bytes->end())) : std::wstring();
}

size_t Occurrences(const std::wstring& text, const std::wstring& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A burst beyond the queue's limit while a run is held up: what the full queue
// refused is counted, the page is told once at the burst's start, the burst
// is logged once with its count when the run has worked the queue off, and
// the queue never held more than its limit.
TEST_F(PendingFiles, FullQueueCountsLostChangesAndLogsTheBurstOnce) {
  basDefender::Settings().ShieldQueueMax = 4;
  std::vector<std::wstring> files;
  for (int i = 0; i < 9; ++i) files.push_back(File(L"full" + std::to_wstring(i) + L".txt"));
  host_.defer = true;
  for (const std::wstring& f : files) Modified(f);
  Modified(files[1]);  // folded into the waiting one, not lost
  EXPECT_EQ(queue_.Queue().Count(), 4);
  EXPECT_EQ(queue_.ChangesLost(), 5);
  EXPECT_EQ(host_.calls, (std::vector<std::wstring>{L"ChangesLost 1"}));
  EXPECT_EQ(Occurrences(ErrorLogText(), L"变更记录已丢失"), 0u);
  ASSERT_FALSE(host_.scheduled.empty());
  host_.scheduled.back()();
  EXPECT_EQ(scanned_, (std::vector<std::wstring>(files.begin(), files.begin() + 4)));
  EXPECT_EQ(host_.calls, (std::vector<std::wstring>{L"ChangesLost 1", L"ChangesLost 5"}));
  const std::wstring log = ErrorLogText();
  EXPECT_EQ(Occurrences(log, L"(Shield.AddPendingFile)变更记录已丢失：5"), 1u) << text::ToUtf8(log);
  // A later burst is one more line with its own count; the total goes on.
  host_.calls.clear();
  for (int i = 0; i < 6; ++i) Modified(File(L"again" + std::to_wstring(i) + L".txt"));
  host_.scheduled.back()();
  EXPECT_EQ(queue_.ChangesLost(), 7);
  EXPECT_EQ(host_.calls, (std::vector<std::wstring>{L"ChangesLost 6", L"ChangesLost 7"}));
  EXPECT_EQ(Occurrences(ErrorLogText(), L"(Shield.AddPendingFile)变更记录已丢失：2"), 1u);
  basDefender::Settings().ShieldQueueMax = GeneralSettings{}.ShieldQueueMax;
}

// What the monitor server could not report joins the queue's own losses: the
// page is told the total, the log gets the server's count; while paused
// nothing is counted (no change would have been scanned).
TEST_F(PendingFiles, ServerLossesJoinTheCount) {
  basDefender::Settings().ShieldQueueMax = 4;
  host_.defer = true;
  for (int i = 0; i < 6; ++i) Modified(File(L"own" + std::to_wstring(i) + L".txt"));
  ASSERT_EQ(queue_.ChangesLost(), 2);
  host_.calls.clear();
  queue_.m_ucmSystemMonitor_FileSystemChangesLost(250);
  EXPECT_EQ(queue_.ChangesLost(), 252);
  EXPECT_EQ(host_.calls, (std::vector<std::wstring>{L"ChangesLost 252"}));
  EXPECT_EQ(Occurrences(ErrorLogText(), L"(Shield.FileSystemChangesLost)变更记录已丢失：250"), 1u);
  host_.paused = true;
  queue_.m_ucmSystemMonitor_FileSystemChangesLost(7);
  host_.paused = false;
  queue_.m_ucmSystemMonitor_FileSystemChangesLost(0);
  EXPECT_EQ(queue_.ChangesLost(), 252);
  EXPECT_EQ(host_.calls.size(), 1u);
  basDefender::Settings().ShieldQueueMax = GeneralSettings{}.ShieldQueueMax;
}

// A file another program holds open without sharing is neither scanned nor
// called clean: it is tried again on the host's timer until it can be read.
// Past kHeldForMs it is reported as not fully scanned and stays on the list:
// scanned once it can be read, dropped once it is gone.
TEST_F(PendingFiles, FileHeldOpenIsTriedAgainAndNeverCalledClean) {
  struct Row {
    const char* what;
    std::wstring name;
    bool threat;
    uint64_t released_after_ms;  // 0: never
    bool removed = false;        // never let go, but removed at the end
  };
  const Row rows[] = {
      {"a threat let go after a second is found", L"held_evil.exe", true, 1000},
      {"a clean file let go is listed clean", L"held_clean.txt", false, 2000},
      {"a threat held past the tries is told, and found once let go", L"held_long.exe", true,
       38000},
      {"a file never let go is told once and stays on the list", L"held_always.exe", true, 0},
      {"a file never let go leaves the list once it is gone", L"held_gone.exe", true, 0, true},
  };
  // Long enough for every row: the tries, then a while of looks.
  const uint64_t watched_for = cShieldQueue::kHeldForMs + 30000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host_.logs.clear();
    host_.threats.clear();
    host_.retry = nullptr;
    scanned_.clear();
    const std::wstring path = File(row.name);
    if (row.threat) threats_[path] = {L"Trojan.Held", 2};
    host_.held_open.insert(path);
    const uint64_t start = now_ms_;
    queue_.AddPendingFile(path, kContentFileSystem, kFileAdded);
    Modified(path);  // a second report while it waits: held with the first
    EXPECT_TRUE(host_.threats.empty());
    EXPECT_EQ(queue_.HeldCount(), 1u);
    const int32_t counted = queue_.ObjectsScanned();
    int scans_when_told = -1;
    while (host_.retry && queue_.HeldCount() > 0 && now_ms_ - start < watched_for) {
      now_ms_ += cShieldQueue::kRetryEveryMs;
      if (row.released_after_ms && now_ms_ - start >= row.released_after_ms)
        host_.held_open.erase(path);
      auto retry = std::exchange(host_.retry, nullptr);
      retry();
      if (scans_when_told < 0 && now_ms_ - start >= cShieldQueue::kHeldForMs)
        scans_when_told = Scans(path);
    }
    // The tries again are neither logged nor counted.
    EXPECT_EQ(queue_.ObjectsScanned(), counted);
    std::vector<std::wstring> logs = {L"0 文件创建:" + path, L"0 文件修改:" + path};
    if (row.released_after_ms >= cShieldQueue::kHeldForMs || !row.released_after_ms) {
      logs.push_back(L"1 " + std::wstring(cShieldQueue::kUnreadLine) + path);
      if (!row.released_after_ms) {
        EXPECT_EQ(host_.status, cShieldQueue::kUnreadLine + path);
      }
    }
    if (row.released_after_ms) {
      EXPECT_EQ(queue_.HeldCount(), 0u);
      ASSERT_EQ(host_.threats.size(), 1u);
      EXPECT_EQ(host_.threats[0].rfind(row.threat ? L"threat " : L"clean ", 0), 0u);
      if (row.threat)
        EXPECT_EQ(std::vector<std::wstring>(host_.logs.begin(), host_.logs.begin() + logs.size()),
                  logs);
      else
        EXPECT_EQ(host_.logs, logs);
    } else {
      EXPECT_EQ(queue_.HeldCount(), 1u) << "kept to be scanned once let go";
      EXPECT_TRUE(host_.threats.empty()) << "no clean entry";
      EXPECT_EQ(host_.logs, logs);
      EXPECT_EQ(Scans(path), scans_when_told) << "after the tries only looked at";
      if (row.removed) {
        ASSERT_TRUE(os::RemoveFile(path));
        now_ms_ += cShieldQueue::kUnreadTryMostMs;
        ASSERT_TRUE(host_.retry);
        std::exchange(host_.retry, nullptr)();
        EXPECT_EQ(queue_.HeldCount(), 0u);
        EXPECT_TRUE(host_.threats.empty());
      }
    }
    host_.held_open.clear();
    while (queue_.HeldCount() > 0 && host_.retry) {  // the kept one, let go
      now_ms_ += cShieldQueue::kUnreadTryMostMs;
      std::exchange(host_.retry, nullptr)();
    }
  }
}

TEST(PendingFileQueue, LimitAndFoldingOnAppend) {
  using A = PendingFileQueue::Appended;
  struct Row {
    const char* what;
    size_t limit;
    std::vector<std::wstring> files;  // appended in order; "t:" marks a text
    std::vector<A> outcomes;
    std::vector<std::wstring> kept;
  };
  const Row rows[] = {
      {"a duplicate behind the front folds, case ignored", 0,
       {L"C:\\a", L"C:\\b", L"c:\\B", L"C:\\c", L"C:\\b"},
       {A::kQueued, A::kQueued, A::kFolded, A::kQueued, A::kFolded},
       {L"C:\\a", L"C:\\b", L"C:\\c"}},
      {"the front's duplicate waits behind it (a run may be scanning it)", 0,
       {L"C:\\a", L"C:\\A", L"c:\\a"},
       {A::kQueued, A::kQueued, A::kFolded},
       {L"C:\\a", L"C:\\A"}},
      {"a text equal to a path is another object", 0,
       {L"C:\\a", L"C:\\b", L"t:c:\\b"},
       {A::kQueued, A::kQueued, A::kQueued},
       {L"C:\\a", L"C:\\b", L"t:c:\\b"}},
      {"a full queue refuses new objects and still folds", 2,
       {L"C:\\a", L"C:\\b", L"C:\\c", L"C:\\B"},
       {A::kQueued, A::kQueued, A::kRefused, A::kFolded},
       {L"C:\\a", L"C:\\b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PendingFileQueue q;
    q.SetLimit(row.limit);
    std::vector<A> outcomes;
    for (const std::wstring& f : row.files) {
      auto item = std::make_shared<cPendingFile>();
      if (f.rfind(L"t:", 0) == 0)
        item->Text = f.substr(2);
      else
        item->File = f;
      outcomes.push_back(q.Append(item));
    }
    EXPECT_EQ(outcomes, row.outcomes);
    std::vector<std::wstring> kept;
    for (const auto& item : q.Items()) kept.push_back(item->File.empty() ? L"t:" + item->Text : item->File);
    EXPECT_EQ(kept, row.kept);
  }
}

TEST(PendingFileQueue, DuplicatesRemovedInOrderCaseIgnored) {
  PendingFileQueue q;
  auto add = [&](std::wstring file, std::wstring text) {
    auto item = std::make_shared<cPendingFile>();
    item->File = std::move(file);
    item->Text = std::move(text);
    q.Append(item);
  };
  add(L"C:\\A.txt", L"");
  add(L"", L"c:\\a.txt");  // a text equal to the path is another object
  add(L"c:\\a.TXT", L"");
  add(L"C:\\b.txt", L"");
  add(L"C:\\a.txt", L"");
  q.RemoveLaterDuplicates();
  ASSERT_EQ(q.Count(), 3);
  EXPECT_EQ(q.Items()[1]->Text, L"c:\\a.txt");
  EXPECT_EQ(q.Items()[2]->File, L"C:\\b.txt");
  q.MoveFrontToBack();
  EXPECT_EQ(q.Front()->Text, L"c:\\a.txt");
  add(L"C:\\A.TXT", L"");
  q.RemoveFront();  // the text
  q.RemoveFront();  // b
  q.RemoveLaterDuplicates();  // the moved a.txt and the new one
  EXPECT_EQ(q.Count(), 1);
  q.RemoveFront();
  EXPECT_TRUE(q.Empty());
}

}  // namespace
