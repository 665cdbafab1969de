// Real-time protection end to end: the registered KorvantaShield.exe reports
// a file written into the user's temporary folder or Desktop, the page queues it, its scanner (with the
// scanner tests' database, made by kvdb, holding the file's MD5) finds the
// threat, the automatic action quarantines it (the scrambled ".quax" copy is
// complete before the file goes) and the results window lists it; its rows
// survive the close box and the next showing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "actions/quarantines.h"
#include "actions/store_environment.h"
#include "actions/threat_collection.h"
#include "detection/database_load.h"
#include "detection/file_type.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_sources.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/special_path.h"
#include "foundation/text_codec.h"
#include "protection/shield_controller.h"
#include "shield_test_support.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"
#include "support/call_log.h"
#include "support/test_support.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result/threat_item_window.h"
#include "windows/shield_results/protection_windows.h"
#include "windows/shield_results/shield_results.h"

namespace {

using namespace shield_test;

class QuarantineHere : public basStoreEnvironment::IUserStoreSettings {
 public:
  std::wstring folder;
  int32_t SystemLogMax() const override { return 500; }
  std::wstring TempPath() const override { return folder + L"tmp\\"; }
  std::wstring QuarantinePath() const override { return folder; }
};

// The prefix of these tests has no Z: drive: its run copies the fixtures
// beside the program folder.
std::wstring Fixture(const std::wstring& name) {
  const std::wstring copied = BuildFolder() + L"fixtures\\protection\\" + name;
  return os::FileExists(copied) ? copied : testing_support::FixtureDir("protection") + name;
}

void Copy(const std::wstring& from, const std::wstring& to) {
  testing_support::WriteAll(to, testing_support::ReadAll(from));
}

// The ".quax" files of a folder.
std::vector<std::wstring> Quarantined(const std::wstring& folder) {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((folder + L"*.quax").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return found;
  do found.push_back(folder + d.cFileName);
  while (FindNextFileW(h, &d));
  FindClose(h);
  return found;
}

class ShieldQueue : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(RunToEnd(L"\"" + ServerPath() + L"\" /REGSERVER"), 0u); }

  void SetUp() override {
    KeepApartment();
    ConnectProtectionWindows();  // as the main window's start-up does
    old_base_ = BaseFolder();
    SetBaseFolder(folder_.path());
    FileFuncs().MakePath(ConfigFolder());
    FileFuncs().MakePath(DataFolder());
    basDefender::OpenSettingsFiles();
    basDefender::ParseCommandLine(L"");
    quarantine_.folder = folder_.path() + L"Quarantine\\";
    FileFuncs().MakePath(quarantine_.folder);
    basDefender::Settings().QuarantinePath = quarantine_.folder;
    basStoreEnvironment::SetUserStoreSettings(&quarantine_);
    basQuarantines::ResetQuarantines();
    basCoreEngine::ResetFoundThreats();
    for (const wchar_t* f :
         {L"KorvantaCore.kcb", L"SFix.ktf", L"SCore.ktf", L"SUpdate.ktf", L"SPattern.ktf"})
      Copy(Fixture(std::wstring(L"scanner_db\\") + f), DataFolder() + f);
    basCoreEngine::BuildDefaultFileTypeSignatures();
    basCoreEngine::LoadThreatDBs(false, false);
    ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
    ScanSettingsRecord& realtime = basDefender::RealtimeShieldSettings();
    basCoreEngine::ApplyScanLevelPreset(realtime, 1, 2);
    realtime.FoundAction = 3;  // quarantine
    RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
    o = RealtimeShieldOptionsRecord{};
    o.ShieldIESettings = 0;
    o.ShieldAutoStart = 0;
    o.ShieldClipboard = 0;
    o.ShieldProcess = 0;
    o.ShieldRemovables = 0;
    AppRunState().ScanCancelFlag = false;
    ShieldResultsWindow().Unload();
    // Files in the user's own folders, as a program or the user saves them.
    watch_ = UserTempFolder() + L"kvqueue" + std::to_wstring(GetCurrentProcessId()) + L"-";
    desktop_ = UserDesktopFolder() + L"kvqueue" + std::to_wstring(GetCurrentProcessId()) + L"-";
    page_.SetServerPath(ServerPath());
  }

  void TearDown() override {
    page_.UnloadProtection();
    EXPECT_TRUE(EndServers()) << "a server process did not end";
    RemoveFilesStartingWith(watch_);
    RemoveFilesStartingWith(desktop_);
    ShieldResultsWindow().Unload();
    basStoreEnvironment::SetUserStoreSettings(nullptr);
    basCoreEngine::ResetFoundThreats();
    SetBaseFolder(old_base_);
  }

  std::wstring LogText() {
    std::wstring all;
    if (ucScanResult* r = ShieldResultsWindow().srShieldResults())
      for (int32_t i = 0; i < r->lvLogs.Count(); ++i) all += r->lvLogs.SubItemText(i, 1) + L"\n";
    return all;
  }
  // Protection started, and the watch reading out new files that begin with
  // each of `prefixes`.
  void StartAndWatch(const std::vector<std::wstring>& prefixes) {
    page_.LoadProtection();
    ASSERT_TRUE(WaitFor([&] { return page_.IsMonintoring(); })) << "the monitor did not start";
    for (const std::wstring& prefix : prefixes) {
      int32_t scanned = page_.PendingFiles().ObjectsScanned();
      ASSERT_TRUE(WatchReads(prefix, [&](const std::wstring&) {
        if (page_.PendingFiles().ObjectsScanned() == scanned) return false;
        scanned = page_.PendingFiles().ObjectsScanned();
        return true;
      })) << "no new file of " << text::ToUtf8(prefix) << " reached the queue";
    }
  }
  int32_t Rows() {
    ucScanResult* r = ShieldResultsWindow().srShieldResults();
    return r ? r->lvScanResults.Count() : 0;
  }

  testing_support::TempFolder folder_;
  QuarantineHere quarantine_;
  std::wstring old_base_, watch_, desktop_;
  frmShield page_;
};

TEST_F(ShieldQueue, WrittenThreatIsQuarantinedAndListed) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch({watch_}));
  // A scan of the file while it is being written finds it clean; the report
  // of its last write brings the whole file.
  const std::wstring evil = watch_ + L"evil.exe";
  Copy(Fixture(L"scanner_files\\evil.exe"), evil);
  ASSERT_TRUE(WaitFor([&] { return !Quarantined(quarantine_.folder).empty(); }))
      << "nothing was quarantined; scanned " << page_.PendingFiles().ObjectsScanned() << ":\n"
      << text::ToUtf8(LogText());
  ASSERT_TRUE(WaitFor([&] { return !os::FileExists(evil) && Rows() == 1; }))
      << "the file stayed or the results window lists " << Rows() << " threats";
  // The quarantine record.
  basQuarantines::LoadQuarantines();
  ASSERT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
  const QuarantineRecord record = basQuarantines::Quarantines().Items[0];
  EXPECT_TRUE(text::EqualsNoCase(record.SourcePath, evil));
  EXPECT_EQ(record.ThreatName, L"Test.MD5.Evil");
  // The threat row, the threat message in the log.
  ucScanResult& result = *ShieldResultsWindow().srShieldResults();
  EXPECT_EQ(result.lvScanResults.SubItemText(0, 1), L"Test.MD5.Evil");
  // Quarantined as a scrambled ".quax" copy.
  EXPECT_EQ(result.lvScanResults.SubItemText(0, scan_result::kColStatusCode), L"6");
  bool message = false;
  for (int32_t i = 0; i < result.lvLogs.Count(); ++i)
    message |= result.lvLogs.SubItemText(i, 1).find(L" 刚刚隔离") != std::wstring::npos;
  EXPECT_TRUE(message) << "no quarantine message in the log";
  EXPECT_EQ(ShieldResultsWindow().TotalThreats(), 1);
  // Nothing was on the screen: the tray balloon told of it (the option's
  // default is on).
  std::wstring balloon;
  for (const std::wstring& call : testing_support::MainCalls())
    if (call.rfind(L"ShowSysTrayPopup ", 0) == 0) balloon = call.substr(17);
  EXPECT_NE(balloon.find(L" 刚刚隔离"), std::wstring::npos) << text::ToUtf8(balloon);
  EXPECT_NE(balloon.find(L"evil.exe"), std::wstring::npos) << text::ToUtf8(balloon);
  // The statistics count it as quarantined, not as left unhandled.
  auto cell = [&](int32_t type) {
    return result.lvStatistics.ColumnText(type + 1) + L"=" +
           result.lvStatistics.SubItemText(0, type + 1);
  };
  EXPECT_TRUE(WaitFor([&] { return cell(scan_result::kStatQuarantined) == L"已隔离=1"; }))
      << text::ToUtf8(cell(scan_result::kStatQuarantined));
  EXPECT_EQ(cell(scan_result::kStatThreats), L"已识别=1");
  EXPECT_EQ(cell(scan_result::kStatUnhandled), L"未清除=0");
  // Closed with its close box and shown again by the page: the rows stay.
  page_.ShowShieldResults();
  HWND window = ShieldResultsWindow().hWnd();
  ASSERT_TRUE(IsWindowVisible(window));
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window));
  page_.ShowShieldResults();
  EXPECT_EQ(ShieldResultsWindow().hWnd(), window);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(result.lvScanResults.SubItemText(0, 1), L"Test.MD5.Evil");
}

// The folders users save into were there before the server started; a threat
// written into each is quarantined.
TEST_F(ShieldQueue, ThreatsSavedOnTheDesktopAndInTheTemporaryFolderAreQuarantined) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch({watch_, desktop_}));
  for (const std::wstring& prefix : {desktop_, watch_}) {
    SCOPED_TRACE(text::ToUtf8(prefix));
    const size_t before = Quarantined(quarantine_.folder).size();
    const std::wstring evil = prefix + L"evil.exe";
    Copy(Fixture(L"scanner_files\\evil.exe"), evil);
    EXPECT_TRUE(WaitFor([&] {
      return Quarantined(quarantine_.folder).size() == before + 1 && !os::FileExists(evil);
    })) << "not quarantined:\n" << text::ToUtf8(LogText());
  }
  basQuarantines::LoadQuarantines();
  std::vector<std::wstring> sources;
  for (const QuarantineRecord& r : basQuarantines::Quarantines().Items) sources.push_back(text::Lower(r.SourcePath));
  EXPECT_EQ(sources, (std::vector<std::wstring>{text::Lower(desktop_ + L"evil.exe"),
                                                text::Lower(watch_ + L"evil.exe")}));
}

// A threat written by a program that keeps it open without sharing: the scan
// could read nothing of it. Once let go it is found; one held past the tries
// is reported as not fully scanned, never as clean, and found once let go.
TEST_F(ShieldQueue, AThreatHeldOpenIsFoundOnceLetGoAlsoPastTheTries) {
  ASSERT_NO_FATAL_FAILURE(StartAndWatch({watch_}));
  const std::vector<uint8_t> bytes = testing_support::ReadAll(Fixture(L"scanner_files\\evil.exe"));
  auto write_held = [&](const std::wstring& path) {
    win::FileHandle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (f) WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return f;
  };
  const std::wstring let_go = watch_ + L"held-let-go.exe";
  const std::wstring kept = watch_ + L"held-kept.exe";
  win::FileHandle let_go_handle = write_held(let_go);
  win::FileHandle kept_handle = write_held(kept);
  ASSERT_TRUE(let_go_handle && kept_handle);
  ASSERT_TRUE(WaitFor([&] { return page_.PendingFiles().HeldCount() == 2; }))
      << "the files were not held for a later try:\n" << text::ToUtf8(LogText());
  EXPECT_TRUE(Quarantined(quarantine_.folder).empty());
  let_go_handle.reset();
  EXPECT_TRUE(WaitFor([&] { return !Quarantined(quarantine_.folder).empty() && !os::FileExists(let_go); }))
      << "the file let go was not quarantined:\n" << text::ToUtf8(LogText());
  const std::wstring unread = cShieldQueue::kUnreadLine + kept;
  EXPECT_TRUE(WaitFor([&] { return LogText().find(unread) != std::wstring::npos; }))
      << "no line for the file never let go:\n" << text::ToUtf8(LogText());
  EXPECT_TRUE(os::FileExists(kept));
  EXPECT_EQ(Quarantined(quarantine_.folder).size(), 1u);
  EXPECT_EQ(page_.PendingFiles().HeldCount(), 1u) << "kept to be scanned once let go";
  kept_handle.reset();
  EXPECT_TRUE(WaitFor([&] { return Quarantined(quarantine_.folder).size() == 2 && !os::FileExists(kept); }))
      << "the file held past the tries was not quarantined once let go:\n" << text::ToUtf8(LogText());
  EXPECT_EQ(page_.PendingFiles().HeldCount(), 0u);
}

// While this thread (the program's) serves no calls, a burst of changes far
// beyond the server's bound ("ShieldQueueMax" in the settings beside it)
// comes: once it serves again, the changes the server could not keep are
// counted as lost (the page's own queue, with the default bound, loses none).
TEST_F(ShieldQueue, ChangesTheServerCouldNotKeepAreCountedLost) {
  std::wstring server_folder = ServerPath();
  server_folder.resize(server_folder.rfind(L'\\') + 1);
  const std::wstring config = server_folder + L"KorvantaConfig";
  const bool made_config = CreateDirectoryW(config.c_str(), nullptr) != FALSE;
  testing_support::WriteAll(config + L"\\Korvanta.cfg",
                            std::string("[Korvanta]\r\nShieldQueueMax=100\r\n"));
  struct Tidy {
    std::wstring config;
    bool made;
    ~Tidy() {
      DeleteFileW((config + L"\\Korvanta.cfg").c_str());
      if (made) RemoveDirectoryW(config.c_str());
    }
  } tidy{config, made_config};
  ASSERT_NO_FATAL_FAILURE(StartAndWatch({watch_}));
  ASSERT_EQ(page_.PendingFiles().ChangesLost(), 0);
  const std::vector<DWORD> servers = ServerProcesses();
  ASSERT_EQ(servers.size(), 1u);
  constexpr int kFiles = 400;
  for (int i = 0; i < kFiles; ++i)
    testing_support::WriteAll(watch_ + L"burst" + std::to_wstring(i) + L".txt", std::string("x"));
  // No call is served until the server has taken the whole burst in.
  EXPECT_TRUE(ProcessIdle(servers[0]));
  EXPECT_TRUE(WaitFor([&] { return page_.PendingFiles().ChangesLost() > kFiles / 2; }))
      << "lost " << page_.PendingFiles().ChangesLost();
}

// The page's own host around runs of several objects (no server: the
// monitor's reports are handed to the queue directly): the results window
// shown during a run shows the lines held so far, a run ends with its last
// status text unless the page got a newer one meanwhile, and a file in the
// Startup folder is handed over in every run.
TEST_F(ShieldQueue, RunsShowTheirLinesStatusAndStartupFiles) {
  basDefender::RealtimeShieldOptions().ShieldAutoStart = -1;
  const std::wstring startup = cSpecialPath().SpecialFolderLocation(CSIDL_STARTUP);
  ASSERT_FALSE(startup.empty());
  FileFuncs().MakePath(startup);
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  const std::wstring in_startup =
      (startup.back() == L'\\' ? startup : startup + L"\\") + L"kvrun" + tag + L".exe";
  auto file = [&](const std::wstring& name) { return folder_.path() + name + L".exe"; };
  for (const std::wstring& f : {file(L"a"), file(L"b"), file(L"c"), file(L"d"), in_startup})
    ASSERT_TRUE(WriteNewFile(f)) << text::ToUtf8(f);
  std::vector<std::wstring> handed;
  page_.Hooks().ShowSystemChanges = [&](const std::vector<std::wstring>& files, int32_t kind,
                                        int32_t index) {
    if (kind == 3 && index == 1) handed.insert(handed.end(), files.begin(), files.end());
  };
  bool earlier_shown = false;
  page_.PendingFiles().SetScanFunction(
      [&](std::wstring& f, const std::wstring&, ThreatScanResult&) {
        if (text::EqualsNoCase(f, file(L"b"))) {
          ShieldResultsWindow().Show();
          earlier_shown = LogText().find(file(L"a")) != std::wstring::npos;
        }
        if (text::EqualsNoCase(f, file(L"c"))) page_.SetStatusText(L"(实时保护停止了)");
        return false;
      });
  auto run = [&](const std::vector<std::wstring>& files) {
    const int32_t before = page_.PendingFiles().ObjectsScanned();
    for (const std::wstring& f : files) page_.PendingFiles().m_ucmSystemMonitor_FileSystemChanged(f, 1);
    return WaitFor([&] {
      return page_.PendingFiles().ObjectsScanned() == before + static_cast<int32_t>(files.size()) &&
             !page_.PendingFiles().Busy();
    });
  };

  ASSERT_TRUE(run({file(L"a"), file(L"b"), in_startup, file(L"c")}));
  EXPECT_TRUE(earlier_shown) << "the window shown during the run lacks the earlier line:\n"
                             << text::ToUtf8(LogText());
  EXPECT_EQ(page_.Look().MonitorText, L"(实时保护停止了)");
  ShieldResultsWindow().Close();
  ASSERT_TRUE(run({in_startup, file(L"d")}));
  EXPECT_NE(page_.Look().MonitorText.find(file(L"d")), std::wstring::npos)
      << text::ToUtf8(page_.Look().MonitorText);
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
    EXPECT_NE(LogText().find(file(name)), std::wstring::npos) << text::ToUtf8(name);
  EXPECT_EQ(handed, (std::vector<std::wstring>{in_startup, in_startup}));
  DeleteFileW(in_startup.c_str());
}

}  // namespace
