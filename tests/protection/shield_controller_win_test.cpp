// The protection controller against the registered KorvantaShield.exe: the
// server is started by COM activation, its events arrive on this thread, and
// the test reads the outcome from outside where it can (the process list, the
// priority class, the settings file, the history file, reg.exe's changes).
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "actions/history_store.h"
#include "browser_test_support.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/reg_text.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "protection/harm_site_blocking.h"
#include "protection/shield_controller.h"
#include "protection/shield_watchers.h"
#include "shield_server/shield_interfaces.h"
#include "shield_test_support.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/realtime_shield_options.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/test_support.h"
#include "windows/main/main_window_services.h"
#include "windows/shield_results/protection_windows.h"

namespace {

using namespace shield_test;

std::wstring ReadLog() {
  const std::vector<uint8_t> bytes = os::FileExists(basCoreEngine::ErrorLogPath())
                                         ? testing_support::ReadAll(basCoreEngine::ErrorLogPath())
                                         : std::vector<uint8_t>{};
  return text::FromAnsi(std::string(bytes.begin(), bytes.end()));
}

const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class ShieldController : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(RunToEnd(L"\"" + ServerPath() + L"\" /REGSERVER"), 0u); }

  void SetUp() override {
    KeepApartment();
    ConnectProtectionWindows();  // as the main window's start-up does
    old_base_ = BaseFolder();
    SetBaseFolder(folder_.path());
    FileFuncs().MakePath(ConfigFolder());
    basDefender::OpenSettingsFiles();
    basHistories::ResetHistories();  // the history of this test's folder
    basDefender::ParseCommandLine(L"");
    basCoreEngine::SetDebugMode(true);  // the entries that are not forced too
    basDefender::Settings().SystemLogMax = 500;
    RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
    o = RealtimeShieldOptionsRecord{};
    o.ShieldIESettings = 0;
    testing_support::MainCalls().clear();
    MainForm().SetInSysTray(false);
    // The user's temporary folder, as any program's files: a prefix of names.
    watch_ = UserTempFolder() + L"kvprot" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++count_) + L"-";
    page_.SetServerPath(ServerPath());
    ShieldHooks& h = page_.Hooks();
    auto record = [this](const wchar_t* what) { return [this, what] { hooks_.push_back(what); }; };
    h.StartClipboardViewer = record(L"StartClipboardViewer");
    h.StopClipboardViewer = record(L"StopClipboardViewer");
    h.StartShellNotifier = record(L"StartShellNotifier");
    h.StopShellNotifier = record(L"StopShellNotifier");
    h.StartProcessWatch = record(L"StartProcessWatch");
    h.StopProcessWatch = record(L"StopProcessWatch");
    h.BuildAutoStartupSnapshot = record(L"BuildAutoStartupSnapshot");
    h.FileSystemChanged = [this](const std::wstring& f, int32_t a) { files_.push_back({a, f}); };
    h.HandleRegistryChange = [this](int32_t root, const std::wstring& key) {
      keys_.push_back({root, key});
    };
    h.ShowInformation = [this](const std::wstring& t) { hooks_.push_back(L"Info " + t); };
  }

  void TearDown() override {
    basShieldClient::SetServerCallLimit(basShieldClient::kServerCallLimitMs);
    page_.UnloadProtection();
    EXPECT_TRUE(EndServers()) << "a server process did not end";
    RemoveFilesStartingWith(watch_);
    basCoreEngine::SetDebugMode(false);
    SetBaseFolder(old_base_);
  }


  bool FileSeen(int32_t action, const std::wstring& path) const {
    return std::find(files_.begin(), files_.end(), std::make_pair(action, path)) != files_.end();
  }
  bool RunKeySeen() const {
    for (const auto& k : keys_)
      if (k.first == static_cast<int32_t>(kHkeyCurrentUser) &&
          text::FindNoCase(k.second, kRunKey) != std::wstring::npos)
        return true;
    return false;
  }

  // Started, and the watch reading out new files in the user's temporary folder.
  void StartAndWatch() {
    page_.LoadProtection();
    // The page shows the monitor started as soon as it asked for it; the
    // server's watch starts when the call it was sent comes round.
    ASSERT_TRUE(WaitFor([&] { return page_.IsMonintoring(); }))
        << "the monitor did not start; the log: " << text::ToUtf8(ReadLog());
    ASSERT_EQ(page_.Look().MonitorText, L"(实时保护启动了)");
    ASSERT_TRUE(WatchReads(watch_, [&](const std::wstring& f) { return FileSeen(1, f); }))
        << "the watch reported no new file";
  }

  void AddRunValue(const std::wstring& name) {
    ASSERT_EQ(RunToEnd(L"reg add HKCU\\" + kRunKey + L" /v " + name + L" /d C:\\kv.exe /f"), 0u);
  }

  std::vector<HistoryEntryRecord> History() {
    std::vector<HistoryEntryRecord> out;
    basHistories::OpenHistories();
    for (int32_t i = 0; i < basHistories::HistoryHeader().EntryCount; ++i) {
      HistoryEntryRecord e;
      if (basHistories::GetHistoryEntry(i, e)) out.push_back(e);
    }
    basHistories::CloseHistories();
    return out;
  }

  testing_support::TempFolder folder_;
  std::wstring old_base_;
  std::wstring watch_;
  frmShield page_;
  std::vector<std::wstring> hooks_;
  std::vector<std::pair<int32_t, std::wstring>> files_;
  std::vector<std::pair<int32_t, std::wstring>> keys_;
  static inline int count_ = 0;
};

TEST_F(ShieldController, StartsTheServerWithHighPriorityAndReportsChanges) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  const std::vector<DWORD> servers = ServerProcesses();
  ASSERT_EQ(servers.size(), 1u);
  win::Handle p(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, servers[0]));
  ASSERT_TRUE(p);
  EXPECT_EQ(GetPriorityClass(p.get()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  EXPECT_EQ(hooks_, (std::vector<std::wstring>{L"BuildAutoStartupSnapshot", L"StartClipboardViewer",
                                               L"StartShellNotifier", L"StartProcessWatch"}));
  const std::wstring file = watch_ + L"new.txt";
  ASSERT_TRUE(WriteNewFile(file));
  EXPECT_TRUE(WaitFor([&] { return FileSeen(1, file); })) << "FileSystemChanged";
  AddRunValue(L"KvProtStart");
  EXPECT_TRUE(WaitFor([&] { return RunKeySeen(); })) << "RegistryChanged";
  EXPECT_TRUE(WaitFor([&] { return page_.Look().Title == L"实时保护:启动了"; }))
      << "the title did not follow the monitor's start";
  EXPECT_EQ(page_.Look().ShieldInfo.rfind(L"已启动 ", 0), 0u);
  RunToEnd(L"reg delete HKCU\\" + kRunKey + L" /v KvProtStart /f");
}

// A start left for later (the main window's, until it shows) reads
// "starting" with no server asked, then "started" once the server confirms.
TEST_F(ShieldController, AStartLeftForLaterReadsStartingUntilTheServerConfirms) {
  page_.SetDeferServerStart(true);
  page_.LoadProtection();
  EXPECT_TRUE(ServerProcesses().empty()) << "the server was started during the load";
  EXPECT_TRUE(page_.Starting());
  EXPECT_EQ(page_.Look().Title, L"实时保护:正在启动");
  page_.StartDeferredProtection();
  EXPECT_TRUE(WaitFor([&] { return page_.Look().Title == L"实时保护:启动了"; }))
      << "the title did not follow the monitor's start: " << text::ToUtf8(page_.Look().Title);
  EXPECT_FALSE(page_.Starting());
  EXPECT_TRUE(page_.IsMonintoring());
  page_.SetDeferServerStart(false);
}

TEST_F(ShieldController, PauseTable) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  // 0: paused with a one-minute timer; 99 resumes and leaves the timer.
  page_.PauseResumeMonitorEx(kPause1Minute);
  EXPECT_TRUE(page_.Paused());
  ASSERT_NE(page_.PauseTimer(), nullptr);
  EXPECT_EQ(page_.PauseTimer()->Interval(), 60000);
  EXPECT_TRUE(page_.PauseTimer()->Enabled());
  EXPECT_EQ(page_.Look().Title, L"实时保护:暂停了");
  EXPECT_EQ(page_.Look().Start.ToolTip, L"恢复保护");
  // The protection row says paused while paused.
  EXPECT_EQ(page_.Look().ShieldInfo.substr(0, 4), L"已暂停 ");
  cTimer* timer = page_.PauseTimer();
  page_.PauseResumeMonitorEx(kPauseResume);
  EXPECT_FALSE(page_.Paused());
  EXPECT_EQ(page_.Look().ShieldInfo.substr(0, 4), L"已启动 ");
  EXPECT_EQ(page_.PauseTimer(), timer);
  EXPECT_TRUE(timer->Enabled());
  EXPECT_EQ(testing_support::MainCalls().back(), L"UpdateSysTrayMenu False");

  // 9: no timer. While paused a new file is not queued, a Run change is compared.
  page_.PauseResumeMonitorEx(kPauseUntilResumed);
  EXPECT_TRUE(page_.Paused());
  EXPECT_EQ(page_.PauseTimer(), nullptr);
  const std::wstring ignored = watch_ + L"paused.txt";
  ASSERT_TRUE(WriteNewFile(ignored));
  AddRunValue(L"KvProtPaused");
  EXPECT_TRUE(WaitFor([&] { return RunKeySeen(); })) << "RegistryChanged while paused";
  page_.PauseResumeMonitor();  // paused: resumes
  EXPECT_FALSE(page_.Paused());
  const std::wstring seen = watch_ + L"resumed.txt";
  ASSERT_TRUE(WriteNewFile(seen));
  EXPECT_TRUE(WaitFor([&] { return FileSeen(1, seen); }));
  EXPECT_FALSE(FileSeen(1, ignored));
  RunToEnd(L"reg delete HKCU\\" + kRunKey + L" /v KvProtPaused /f");

  // A timed pause ended by its timer looks as a manual resume does.
  page_.PauseResumeMonitorEx(kPause3Minutes);
  ASSERT_NE(page_.PauseTimer(), nullptr);
  EXPECT_EQ(page_.PauseTimer()->Interval(), 180000);
  testing_support::MainCalls().clear();
  page_.PauseTimer()->RaiseTimerEvent();
  EXPECT_FALSE(page_.Paused());
  EXPECT_FALSE(page_.PauseTimer()->Enabled());
  EXPECT_TRUE(page_.Look().Pause.Enabled);
  EXPECT_FALSE(page_.Look().Start.Enabled);
  EXPECT_EQ(page_.Look().Start.ToolTip, L"启动保护");
  EXPECT_EQ(page_.Look().Title, L"实时保护:启动了");
  EXPECT_EQ(page_.Look().ShieldInfo.substr(0, 4), L"已启动 ");
  EXPECT_EQ(testing_support::MainCalls(), std::vector<std::wstring>{L"UpdateSysTrayMenu False"});
  EXPECT_TRUE(page_.IsMonintoring());  // never stopped

  // 10: switched off and saved; stopped, flag clear.
  page_.PauseResumeMonitorEx(kPauseSwitchOff);
  EXPECT_FALSE(page_.Paused());
  ASSERT_TRUE(WaitFor([&] { return !page_.HasMonitor(); }));
  EXPECT_FALSE(page_.HasMonitor());
  EXPECT_FALSE(page_.IsMonintoring());
  EXPECT_EQ(page_.PauseTimer(), nullptr);
  EXPECT_TRUE(page_.Look().Start.Enabled);
  EXPECT_EQ(page_.Look().Start.ToolTip, L"恢复保护");
  EXPECT_EQ(page_.Look().Title, L"实时保护:停止了");
  EXPECT_EQ(page_.Look().ShieldInfo.rfind(L"停止 ", 0), 0u);
  cINI ini;
  ini.SetPath(basDefender::GetSettingsFilePath());
  ini.SetSection(L"Korvanta");
  ini.SetKey(L"RealtimeShield.EnableShield");
  ini.SetDefault(L"<absent>");
  EXPECT_EQ(ini.Value(), L"0");
  // The settings file for the outside reader (protection_win_test.py).
  const std::wstring keep = os::GetEnv(L"KORVANTA_PROTECTION_KEEP");
  if (!keep.empty()) {
    EXPECT_TRUE(CopyFileW(basDefender::GetSettingsFilePath().c_str(),
                          (keep + L"Korvanta.cfg").c_str(), FALSE));
  }
}

TEST_F(ShieldController, StopWritesHistoryAndTellsTheTrayInOrder) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  MainForm().SetInSysTray(true);
  testing_support::MainCalls().clear();
  hooks_.clear();
  page_.StopMonitorEx();
  // The stop returns before the server confirms it: the pictures are grey
  // and nothing is told yet; the confirmation shows the stopped state once.
  EXPECT_TRUE(page_.Stopping());
  EXPECT_FALSE(page_.Look().Start.Enabled || page_.Look().Pause.Enabled ||
               page_.Look().Stop.Enabled);
  EXPECT_TRUE(testing_support::MainCalls().empty());
  ASSERT_TRUE(WaitFor([&] { return !page_.HasMonitor(); })) << "the stop was not confirmed";
  EXPECT_FALSE(page_.Stopping());
  EXPECT_TRUE(page_.Look().Start.Enabled);
  EXPECT_EQ(page_.Look().Title, L"实时保护:停止了");
  const std::vector<std::wstring> calls = testing_support::MainCalls();
  EXPECT_EQ(calls, (std::vector<std::wstring>{L"ShowSysTrayPopupRealtimeShield False",
                                              L"SetDefaultTrayIcon", L"SetDefaultTrayIcon",
                                              L"UpdateShieldMenu True", L"UpdateSysTrayMenu True"}));
  EXPECT_EQ(hooks_, (std::vector<std::wstring>{L"StopClipboardViewer", L"StopProcessWatch",
                                               L"StopShellNotifier"}));
  EXPECT_EQ(page_.Look().MonitorText, L"(实时保护停止了)");
  std::vector<HistoryEntryRecord> history = History();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].Title, L"实时保护停止");
  EXPECT_EQ(history[0].Kind, 1);
  EXPECT_EQ(history[0].Action, 1);
  // The run's entry, begun as "实时保护启动" when the monitor came, keeps its start time.
  EXPECT_FALSE(history[0].StartTime.empty());
  EXPECT_FALSE(history[0].EndTime.empty());
  const std::wstring keep = os::GetEnv(L"KORVANTA_PROTECTION_KEEP");
  if (!keep.empty()) {
    EXPECT_TRUE(CopyFileW(basHistories::GetHistoryFilePath().c_str(),
                          (keep + L"history.dat").c_str(), FALSE));
  }

  // SetupMonitor(False) on a stopped monitor starts it; SetupMonitor(True)
  // on a running one restarts it: one stop, one start.
  page_.SetupMonitor(false);
  ASSERT_TRUE(WaitFor([&] { return page_.IsMonintoring(); }));
  hooks_.clear();
  page_.SetupMonitor(true);
  EXPECT_TRUE(WaitFor([&] { return page_.IsMonintoring(); }));
  EXPECT_EQ(std::count(hooks_.begin(), hooks_.end(), L"StopClipboardViewer"), 1);
  EXPECT_EQ(std::count(hooks_.begin(), hooks_.end(), L"StartClipboardViewer"), 1);
  EXPECT_EQ(ServerProcesses().size(), 1u);

  // Without history entries allowed the stop writes none.
  basDefender::Settings().SystemLogMax = 0;
  page_.StopMonitorEx();
  ASSERT_TRUE(WaitFor([&] { return !page_.HasMonitor(); }));
  history = History();
  ASSERT_EQ(history.size(), 2u);  // the first stop and the restart's stop only
  EXPECT_FALSE(history[1].StartTime.empty()) << "the restart's run has a start of its own";
}

// The options' OK restarts a running protection for a changed watcher
// switch: the watcher turned off is stopped and not started again; a
// protection the user stopped stays stopped.
TEST_F(ShieldController, ARestartForChangedOptionsStartsOnlyTheWatchersSwitchedOn) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  hooks_.clear();
  basDefender::RealtimeShieldOptions().ShieldProcess = 0;
  page_.RestartRunningMonitor();
  ASSERT_TRUE(WaitFor([&] { return !page_.Starting() && page_.IsMonintoring(); }))
      << "the restart did not run; the log: " << text::ToUtf8(ReadLog());
  EXPECT_EQ(std::count(hooks_.begin(), hooks_.end(), L"StopProcessWatch"), 1);
  EXPECT_EQ(std::count(hooks_.begin(), hooks_.end(), L"StartProcessWatch"), 0);
  EXPECT_EQ(std::count(hooks_.begin(), hooks_.end(), L"StartClipboardViewer"), 1);
  EXPECT_EQ(ServerProcesses().size(), 1u);

  page_.StopMonitorEx();
  ASSERT_TRUE(WaitFor([&] { return !page_.Stopping() && !page_.HasMonitor(); }));
  hooks_.clear();
  basDefender::RealtimeShieldOptions().ShieldProcess = -1;
  page_.RestartRunningMonitor();
  EXPECT_FALSE(page_.Starting());
  EXPECT_FALSE(page_.HasMonitor());
  EXPECT_TRUE(hooks_.empty());
  EXPECT_EQ(page_.Look().Title, L"实时保护:停止了");
}

// A stop asked for while protection starts ends the start, whether the
// server was not asked yet (the main window's start, left for later) or is
// making the monitor: nothing of it runs afterwards, the page says stopped
// and offers the start, and a later start runs.
TEST_F(ShieldController, AStopWhileStartingEndsTheStart) {
  page_.SetDeferServerStart(true);
  page_.LoadProtection();
  ASSERT_TRUE(page_.Starting());
  EXPECT_TRUE(page_.Look().Stop.Enabled) << "the start under way can be stopped";
  EXPECT_FALSE(page_.Look().Start.Enabled);
  page_.SetupMonitor(false);
  EXPECT_FALSE(page_.Starting());
  EXPECT_EQ(page_.Look().Title, L"实时保护:停止了");
  EXPECT_TRUE(page_.Look().Start.Enabled);
  EXPECT_FALSE(page_.Look().Stop.Enabled);
  // The window's later step makes the factory, and no monitor.
  page_.StartDeferredProtection();
  ASSERT_TRUE(WaitFor([&] { return page_.HasFactory() && !page_.Busy(); }))
      << "the factory was not made; the log: " << text::ToUtf8(ReadLog());
  EXPECT_FALSE(page_.HasMonitor());
  EXPECT_FALSE(page_.Starting());
  EXPECT_TRUE(hooks_.empty()) << text::ToUtf8(hooks_.front());
  page_.SetDeferServerStart(false);

  // Stopped while the server makes the monitor.
  page_.StartMonitorEx();
  ASSERT_TRUE(page_.Starting());
  page_.SetupMonitor(false);
  EXPECT_FALSE(page_.Starting());
  ASSERT_TRUE(WaitFor([&] { return !page_.Busy(); }));
  EXPECT_FALSE(page_.HasMonitor());
  EXPECT_FALSE(page_.IsMonintoring());
  EXPECT_TRUE(hooks_.empty()) << text::ToUtf8(hooks_.front());
  EXPECT_EQ(page_.Look().Title, L"实时保护:停止了");

  // And started again by the user, it runs.
  page_.SetupMonitor(true);
  ASSERT_TRUE(WaitFor([&] { return !page_.Starting() && page_.IsMonintoring(); }))
      << "the start did not run; the log: " << text::ToUtf8(ReadLog());
  ASSERT_TRUE(WatchReads(watch_, [&](const std::wstring& f) { return FileSeen(1, f); }))
      << "the watch reported no new file";
}

TEST_F(ShieldController, StartRunsTheInProcessWatchersAndTheStopEndsThem) {
  page_.InstallWatcherHooks();  // the program's watchers, not the recorders
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  cShieldWatchers& watchers = page_.Watchers();
  EXPECT_TRUE(watchers.ClipboardViewer().Joined());
  EXPECT_NE(watchers.ShellNotifier().RegistrationID(), 0u);
  EXPECT_EQ(watchers.ProcessPeriod(), cShieldWatchers::kProcessPeriodMs);
  page_.StopMonitorEx();
  ASSERT_TRUE(WaitFor([&] { return !page_.HasMonitor(); }));
  EXPECT_FALSE(watchers.ClipboardViewer().Joined());
  EXPECT_EQ(watchers.ShellNotifier().RegistrationID(), 0u);
  EXPECT_EQ(watchers.ProcessPeriod(), 0);
  // Started again (the page's start, the options' OK): they all run again.
  page_.SetupMonitor(true);
  ASSERT_TRUE(WaitFor([&] { return !page_.Starting() && page_.IsMonintoring(); }))
      << "the start did not run; the log: " << text::ToUtf8(ReadLog());
  EXPECT_TRUE(watchers.ClipboardViewer().Joined());
  EXPECT_NE(watchers.ShellNotifier().RegistrationID(), 0u);
  EXPECT_EQ(watchers.ProcessPeriod(), cShieldWatchers::kProcessPeriodMs);
}

TEST_F(ShieldController, OutsideTheNTFamilyNothingStarts) {
  page_.SetPlatformSource([] { return 1u; });
  page_.LoadProtection();
  EXPECT_FALSE(page_.HasMonitor());
  EXPECT_TRUE(hooks_.empty());
  EXPECT_FALSE(page_.Look().Pause.Enabled);
  EXPECT_EQ(page_.Look().MonitorText, L"实时保护只支持Windows NT/2000/XP/2003/Longhorn/Vista");
}

// Runs step with every thread of the server standing still; false when it
// waited for the server: then the server is let go after a minute, so the
// wait ends and the test fails instead of hanging.
bool ReturnsWhileTheServerStandsStill(DWORD server, const std::function<void()>& step) {
  SetThreadsSuspended(server, true);
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool rescued = false;
  std::thread watchdog([&] {
    if (WaitForSingleObject(answered, kLimitMs) == WAIT_TIMEOUT) {
      rescued = true;
      SetThreadsSuspended(server, false);
    }
  });
  step();
  SetEvent(answered);
  watchdog.join();
  CloseHandle(answered);
  if (!rescued) SetThreadsSuspended(server, false);
  return !rescued;
}

// Disabled: Wine 8 does not end an outgoing call when the message filter
// asks for it (the call waited until the server was let go), so the bound
// on a server that lives but does not answer cannot be shown here.
TEST_F(ShieldController, DISABLED_ServerThatDoesNotAnswerCountsAsStopped) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  const std::vector<DWORD> servers = ServerProcesses();
  ASSERT_EQ(servers.size(), 1u);
  basShieldClient::SetServerCallLimit(3000);
  bool monitoring = true;
  EXPECT_TRUE(ReturnsWhileTheServerStandsStill(servers[0], [&] { monitoring = page_.IsMonintoring(); }))
      << "the call waited past its bound";
  EXPECT_FALSE(monitoring);
  EXPECT_FALSE(page_.HasMonitor());
  EXPECT_EQ(page_.Look().Title, L"实时保护:停止了");
}

// The page's and tray's state reads never wait on the server: with every
// thread of the server standing still, whether the monitor runs and the
// page's title are answered all the same (a server that is let go after a
// minute ends a call that did wait, so the test fails instead of hanging).
TEST_F(ShieldController, StateReadsMakeNoCallToTheServer) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  const std::vector<DWORD> servers = ServerProcesses();
  ASSERT_EQ(servers.size(), 1u);
  bool monitoring = true;
  EXPECT_TRUE(ReturnsWhileTheServerStandsStill(servers[0], [&] {
    for (int i = 0; i < 20; ++i) monitoring = monitoring && page_.IsMonintoring();
    page_.UpdateShieldState();
  })) << "a state read waited for the server";
  EXPECT_TRUE(monitoring);
  EXPECT_TRUE(page_.HasMonitor());
  EXPECT_EQ(page_.Look().Title, L"实时保护:启动了");
}

// A start never waits on the server on this thread: with every thread of
// the server standing still, the start asked for returns and the page says
// "starting"; once the server goes on, the monitor it made is taken and the
// page says "started" (a server that is let go after a minute ends a call
// that did wait, so the test fails instead of hanging).
TEST_F(ShieldController, StartReturnsWhileTheServerStandsStill) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  page_.StopMonitorEx();
  ASSERT_TRUE(WaitFor([&] { return !page_.HasMonitor() && !page_.Stopping(); }));
  const std::vector<DWORD> servers = ServerProcesses();
  ASSERT_EQ(servers.size(), 1u);
  hooks_.clear();
  bool starting = false;
  std::wstring title;
  bool watchers_started = false;
  EXPECT_TRUE(ReturnsWhileTheServerStandsStill(servers[0], [&] {
    page_.SetupMonitor(false);
    starting = page_.Starting();
    title = page_.Look().Title;
    watchers_started = !hooks_.empty();
  })) << "the start waited for the server";
  EXPECT_TRUE(starting);
  EXPECT_EQ(title, L"实时保护:正在启动");
  EXPECT_FALSE(watchers_started) << "the watchers started before the server made the monitor";
  ASSERT_TRUE(WaitFor([&] { return page_.IsMonintoring() && !page_.Starting(); }))
      << "the monitor did not start; the log: " << text::ToUtf8(ReadLog());
  EXPECT_EQ(page_.Look().Title, L"实时保护:启动了");
  EXPECT_EQ(page_.Look().MonitorText, L"(实时保护启动了)");
  EXPECT_EQ(hooks_, (std::vector<std::wstring>{L"BuildAutoStartupSnapshot", L"StartClipboardViewer",
                                               L"StartShellNotifier", L"StartProcessWatch"}));
}

// With the browser switch the browser watcher starts with the monitor, keeps
// blocking while protection is paused and ends with the monitor (a real
// browser object, added to the watcher's list).
TEST_F(ShieldController, BrowserWatcherBlocksWhilePausedAndEndsWithTheMonitor) {
  ASSERT_TRUE(browser_test::InstallHarmSites());
  browser_test::TestBrowser browser;
  ASSERT_TRUE(browser.Create());
  basDefender::RealtimeShieldOptions().ShieldIESettings = 1;
  EXPECT_EQ(page_.BrowserWatcher(), nullptr);
  page_.LoadProtection();
  ASSERT_TRUE(WaitFor([&] { return page_.IsMonintoring(); })) << "the monitor did not start";
  ASSERT_NE(page_.BrowserWatcher(), nullptr);

  page_.PauseResumeMonitorEx(kPauseUntilResumed);
  ASSERT_TRUE(page_.Paused());
  cIEWindows& windows = page_.BrowserWatcher()->IEWindows();
  ASSERT_NE(windows.AddIEWindow(browser.Window().get(), kIEWindowIWebBrowser2), nullptr);
  ASSERT_TRUE(browser.Navigate(L"http://bad.test/paused.html", 2));
  EXPECT_EQ(browser.before, (std::vector<std::wstring>{L"http://bad.test/paused.html",
                                                      cHarmSiteBlocker::BlockedPageAddress()}));
  EXPECT_NE(ReadLog().find(L"(Shield.Harmsite.Blocked)http://bad.test/paused.html"),
            std::wstring::npos);

  // Stopped: the watcher is gone and the browser goes where it is sent.
  page_.StopMonitorEx();
  ASSERT_TRUE(WaitFor([&] { return page_.BrowserWatcher() == nullptr; }));
  ASSERT_TRUE(browser.Navigate(L"http://bad.test/", 1));
  EXPECT_EQ(browser.before, (std::vector<std::wstring>{L"http://bad.test/"}));
  basCoreEngine::CloseHarmSiteCache();
}

TEST_F(ShieldController, UnregisteredServerLeavesProtectionOff) {
  ASSERT_EQ(RunToEnd(L"\"" + ServerPath() + L"\" /UNREGSERVER"), 0u);
  page_.LoadProtection();
  EXPECT_FALSE(page_.HasFactory());
  page_.SetupMonitor(false);
  ASSERT_EQ(RunToEnd(L"\"" + ServerPath() + L"\" /REGSERVER"), 0u);
  EXPECT_FALSE(page_.HasMonitor());
  EXPECT_FALSE(page_.IsMonintoring());
  EXPECT_TRUE(hooks_.empty()) << hooks_.front();
  const std::wstring log = ReadLog();
  const size_t load = log.find(L"(Shield.Load)");
  const size_t start = log.find(L"(Shield.Start)");
  EXPECT_NE(load, std::wstring::npos) << log;
  EXPECT_NE(start, std::wstring::npos) << log;
  EXPECT_LT(load, start) << log;
  // Forced: written without debug mode as well.
  basCoreEngine::SetDebugMode(false);
  page_.StartMonitorEx();
  EXPECT_NE(ReadLog().find(L"(Shield.Start)", start + 1), std::wstring::npos);
  // The server started meanwhile ends once its first object is released
  // (a server ended from outside would leave its class registration behind).
  win::ComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(shield::CLSID_AsyncClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                             object.put_void()),
            S_OK);
  // The next test's activation must not meet this server while it ends: its
  // class registration then still names the going process.
  object.reset();
  EXPECT_TRUE(WaitFor([&] { return ServerProcesses().empty(); })) << "the server did not end";
}

// A server killed from outside (by its process id) is noticed without a call
// to it: the page and the tray say protection is off, the end is logged, and
// protection is started again once, and runs (under Wine the killed server's
// class registration stays behind, so the new server is reached through the
// class objects it offers in the running object table). Killed again within
// a minute, protection stays off, the page says why and its protection row
// says stopped.
TEST_F(ShieldController, AKilledServerIsShownOffAndStartedAgainOnce) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  std::vector<std::wstring> titles;
  page_.Hooks().LookChanged = [&] {
    if (titles.empty() || titles.back() != page_.Look().Title) titles.push_back(page_.Look().Title);
  };
  MainForm().SetInSysTray(true);
  auto kill = [] {
    const std::vector<DWORD> servers = ServerProcesses();
    if (servers.size() != 1) return DWORD(0);
    win::Handle p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, servers[0]));
    if (!p || !TerminateProcess(p.get(), 1)) return DWORD(0);
    return WaitForSingleObject(p.get(), 20000) == WAIT_OBJECT_0 ? servers[0] : DWORD(0);
  };
  auto called = [](const std::wstring& call) {
    const std::vector<std::wstring>& calls = testing_support::MainCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  };
  auto settled = [&] {
    return page_.Look().MonitorText == frmShield::kServerGoneText ||
           (page_.HasMonitor() && page_.Look().Title == L"实时保护:启动了");
  };
  testing_support::MainCalls().clear();
  const DWORD first = kill();
  ASSERT_NE(first, 0u);
  // Told without a look at the state from here: the tray's balloon says off.
  ASSERT_TRUE(WaitFor([&] { return called(L"ShowSysTrayPopupRealtimeShield False"); }))
      << "the server's end was not noticed";
  EXPECT_NE(std::find(titles.begin(), titles.end(), L"实时保护:停止了"), titles.end());
  ASSERT_TRUE(WaitFor(settled)) << "the restart did not end; the log: " << text::ToUtf8(ReadLog());
  ASSERT_NE(ReadLog().find(L"(Shield.ServerEnded)"), std::wstring::npos);
  ASSERT_NE(page_.Look().MonitorText, frmShield::kServerGoneText)
      << "the restart failed; the log: " << text::ToUtf8(ReadLog());
  EXPECT_TRUE(page_.IsMonintoring());
  EXPECT_TRUE(called(L"ShowSysTrayPopupRealtimeShield True"));
  const std::vector<DWORD> now = ServerProcesses();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], first);
  // Killed again within the minute: off for good.
  testing_support::MainCalls().clear();
  ASSERT_NE(kill(), 0u);
  EXPECT_TRUE(WaitFor([&] { return page_.Look().MonitorText == frmShield::kServerGoneText; }));
  EXPECT_TRUE(called(L"ShowSysTrayPopupRealtimeShield False"));
  EXPECT_FALSE(page_.IsMonintoring());
  EXPECT_FALSE(page_.Starting());
  EXPECT_EQ(page_.Look().Title, L"实时保护:停止了");
  // The protection row as well.
  EXPECT_EQ(page_.Look().ShieldInfo.rfind(L"停止 ", 0), 0u) << text::ToUtf8(page_.Look().ShieldInfo);
}

// Once a killed server's class registration stays behind (Wine), every start
// reaches the new server through the running object table: protection the
// user stopped and started again runs each time, not only the first.
TEST_F(ShieldController, AfterAServerEndStopsAndStartsByTheUserRunEachTime) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch());
  {
    const std::vector<DWORD> servers = ServerProcesses();
    ASSERT_EQ(servers.size(), 1u);
    win::Handle p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, servers[0]));
    ASSERT_TRUE(p && TerminateProcess(p.get(), 1));
    ASSERT_EQ(WaitForSingleObject(p.get(), 20000), WAIT_OBJECT_0);
  }
  ASSERT_TRUE(WaitFor([&] { return page_.HasMonitor() && page_.IsMonintoring(); }))
      << "the restart did not run; the log: " << text::ToUtf8(ReadLog());
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    page_.StopMonitorEx();
    ASSERT_TRUE(WaitFor([&] { return !page_.Stopping() && !page_.HasMonitor(); }))
        << "the stop did not end";
    page_.StartMonitorEx();
    ASSERT_TRUE(WaitFor([&] { return !page_.Starting() && page_.IsMonintoring(); }))
        << "the start did not run; the log: " << text::ToUtf8(ReadLog());
    EXPECT_EQ(page_.Look().Title, L"实时保护:启动了");
    ASSERT_TRUE(WatchReads(watch_ + std::to_wstring(round) + L"-",
                           [&](const std::wstring& f) { return FileSeen(1, f); }))
        << "the watch reported no new file";
  }
}

}  // namespace
