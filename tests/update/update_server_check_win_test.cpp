// The update check against real HTTP servers on 127.0.0.1 (Wine's WinINet),
// information archives made by Python's zipfile, the prefix's own hosts file,
// and the update window driven through real messages.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/listview/listview.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/version_info.h"
#include "startup/general_settings.h"
#include "startup/settings_env.h"
#include "support/call_log.h"
#include "support/test_support.h"
#include "test_server.h"
#include "update_boxes.h"
#include "update/connected_state.h"
#include "update/hosts_file.h"
#include "update/run_update.h"
#include "update/update_rules.h"
#include "update/update_server_check.h"
#include "update/update_servers.h"
#include "windows/main/main_window_services.h"
#include "windows/update/update_window.h"

namespace {

using testing_support::ReadAll;
using testing_support::WriteAll;
using update_test::TestServer;

// A view that records what the check did and answers its questions.
struct RecordingView : UpdateCheckView {
  std::vector<std::wstring> logs, messages, questions;
  bool answer = true;
  int version_calls = 0;
  int calls_after_abandon = 0;
  cUpdateCheck* check = nullptr;
  std::function<void(const std::wstring&)> on_log;
  std::function<void()> on_pump;

  void Note() {
    if (check && check->Abandoned()) ++calls_after_abandon;
  }
  void AddLog(const std::wstring& text, int32_t) override {
    Note();
    logs.push_back(text);
    if (on_log) on_log(text);
  }
  void ShowMessage(const std::wstring& text, int32_t, int32_t) override {
    Note();
    messages.push_back(text);
  }
  bool Ask(const std::wstring& q) override {
    Note();
    questions.push_back(q);
    return answer;
  }
  void Pump() override {
    Note();
    if (on_pump) on_pump();
  }
  void SetBusy(bool) override { Note(); }
  void FlashTaskbar() override { Note(); }
  void ShowStartTime() override { Note(); }
  bool DetectVersion(int32_t& packages) override {
    Note();
    ++version_calls;
    packages = 0;
    return true;
  }
  void DoUpdate() override { Note(); }
  void CloseWindow() override { Note(); }
  int Count(const std::wstring& line) const {
    int n = 0;
    for (const auto& l : logs) n += l == line;
    return n;
  }
};

// The stored server list emptied (count 0, no migration due), for the test's own servers.
void EmptyServerList(const std::wstring& settings_file) {
  cINI ini;
  ini.SetPath(settings_file);
  ini.SetSection(L"DavazezUpdate");
  ini.SetKey(L"UpdateServerCount");
  ini.SetValue(L"0");
  ini.SetKey(L"Version");
  ini.SetValue(L"2");
}

// Python's zipfile writes each archive: names as given, climbing ones too.
void MakeZip(const std::wstring& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string script = "import zipfile\nz=zipfile.ZipFile(r'" + update_test::HostPath(path) + "','w')\n";
  for (const auto& [name, body] : entries)
    script += "z.writestr(" + std::string("'") + name + "', '''" + body + "''')\n";
  script += "z.close()\n";
  const std::wstring py = path + L".py";
  WriteAll(py, script);
  ASSERT_TRUE(testing_support::StartHostProgram(
      "/usr/bin/python3", L"python3 \"" + text::FromUtf8(update_test::HostPath(py)) + L"\""));
  // A host program's start gives no handle to wait on: wait for the file.
  const uint64_t deadline = os::MonotonicMilliseconds() + 60000;
  while (!(os::FileExists(path) && os::FileSize(path).value_or(0) > 20) &&
         os::MonotonicMilliseconds() < deadline)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  ASSERT_TRUE(os::FileExists(path)) << "zipfile did not write " << text::ToUtf8(path);
  // zipfile writes the directory last: wait until the end record is there.
  while (os::MonotonicMilliseconds() < deadline) {
    auto bytes = ReadAll(path);
    if (bytes.size() > 22 && bytes[bytes.size() - 22] == 'P' && bytes[bytes.size() - 21] == 'K') return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  FAIL() << "the archive was not finished";
}

class UpdateCheckTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      server_ = new TestServer();
    } catch (const std::exception& e) {
      start_error_ = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << start_error_;
    if (SystemPaths().SystemFolder.empty()) basHelper2::InitSystemPaths();
    connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
    saved_ = basDefender::Settings();
    root_ = env_.dir() / L"www\\";
    os::MakeFolders(root_);
    server_->ServeFolder(root_);
    basUpdate::UpdateSilent = false;
    basUpdate::UpdateShownAfterSilent = false;
  }
  void TearDown() override {
    connected_state::SetSource({});
    basDefender::Settings() = saved_;
    basUpdate::UpdateServers().clear();
  }
  // The stored server list: title, path on the test server (or "refused"), in use.
  void Servers(const std::vector<std::tuple<std::wstring, std::wstring, bool>>& list) {
    EmptyServerList(env_.file());
    for (const auto& [title, path, in_use] : list) {
      const bool refused = path == L"refused";
      basUpdate::SaveUpdateServer(-1, title, L"127.0.0.1",
                                  refused ? update_test::RefusedPort() : server_->port(),
                                  refused ? L"/files/none.zip" : path, in_use, false, false, title,
                                  L"", L"", L"");
    }
  }
  std::wstring Archive(const std::wstring& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::wstring path = root_ + name;
    MakeZip(path, entries);
    return path;
  }
  static std::string InfoFile(const std::string& state) {
    return "[Update3]\nServerState=" + state + "\n";
  }
  std::string Text(const std::wstring& path) {
    auto b = ReadAll(path);
    return std::string(b.begin(), b.end());
  }

  static TestServer* server_;
  static std::string start_error_;
  SettingsEnv env_;
  GeneralSettings saved_;
  std::wstring root_;
};
TestServer* UpdateCheckTest::server_ = nullptr;
std::string UpdateCheckTest::start_error_;

// "自动尝试其它未启用的服务器" unticked, a server the user did not enable is
// never contacted, however fast it would be; ticked, the faster of all is
// chosen. Each server has an archive of its own, so the test server's count
// of requests shows which one the check reached.
TEST_F(UpdateCheckTest, AServerNotInUseIsTriedOnlyWhenTheOthersMayBe) {
  // Larger archives (zipfile stores its entries as they are), so that the
  // speeds (bytes a millisecond) stay apart however long the faster probe
  // takes; the slower server trickles its archive in pieces with pauses
  // between them, so its probe takes the longer whatever the machine's load.
  const std::string filler(64 << 10, 'x');
  Archive(L"in-use.zip", {{"KorvantaUpdateInfo.cfg", InfoFile("1")}, {"filler.txt", filler}});
  Archive(L"unused.zip", {{"KorvantaUpdateInfo.cfg", InfoFile("1")}, {"filler.txt", filler}});
  basDefender::Settings().UpdateCheckServerSpeed = true;
  // The server in use is the first.
  struct Case {
    bool try_unselected;
    bool in_use_slow, unused_slow;
    int32_t chosen;
    int unused_requests;
  };
  const Case cases[] = {{false, true, false, 1, 0}, {false, false, true, 1, 0},
                        {true, true, false, 2, 1}, {true, false, true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tried " << c.try_unselected << ", unused slow "
                                    << c.unused_slow);
    basDefender::Settings().UpdateTryUnSelectedServers = c.try_unselected;
    const std::wstring in_use = std::wstring(c.in_use_slow ? L"/slowfiles" : L"/files") + L"/in-use.zip";
    const std::wstring unused = std::wstring(c.unused_slow ? L"/slowfiles" : L"/files") + L"/unused.zip";
    Servers({{L"服务器甲", in_use, true}, {L"服务器乙", unused, false}});
    const int before = server_->Count(text::ToUtf8(unused));
    RecordingView view;
    cUpdateCheck check(view);
    check.InitServers(true);
    int32_t packages = -1;
    ASSERT_TRUE(check.DetectNetwork(packages));
    EXPECT_EQ(check.SelectedServer, c.chosen);
    EXPECT_EQ(view.Count(std::wstring(L"采用以下更新服务器：") +
                         check.Server(c.chosen)->strTitle),
              1);
    EXPECT_GT(check.Server(c.chosen)->lngSpeed, check.Server(3 - c.chosen)->lngSpeed);
    EXPECT_EQ(server_->Count(text::ToUtf8(unused)) - before, c.unused_requests);
    EXPECT_EQ(view.Count(L"连接更新服务器：服务器乙..."), c.unused_requests);
  }
}

// A check works on the servers it was prepared with: the stored list loaded
// again meanwhile (a new window, the options page) is neither used by the
// check nor touched by it.
TEST_F(UpdateCheckTest, ACheckKeepsTheServersItWasPreparedWith) {
  Archive(L"info.zip", {{"KorvantaUpdateInfo.cfg", InfoFile("1")}});
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  Servers({{L"准备时的服务器", L"/files/info.zip", true}});
  RecordingView view;
  cUpdateCheck check(view);
  check.InitServers(true);
  Servers({{L"后来的服务器", L"refused", true}});
  basUpdate::LoadUpdateServers();
  int32_t packages = -1;
  EXPECT_TRUE(check.DetectNetwork(packages));
  EXPECT_EQ(view.version_calls, 1);
  ASSERT_EQ(check.Servers().size(), 1u);
  EXPECT_EQ(check.Servers()[0].strTitle, L"准备时的服务器");
  EXPECT_GT(check.Servers()[0].lngSpeed, 0);
  EXPECT_FALSE(check.Servers()[0].strConfig.empty());
  const auto& loaded = basUpdate::UpdateServers();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].strTitle, L"后来的服务器");
  EXPECT_EQ(loaded[0].lngSpeed, 0) << "the run wrote into the list loaded after it";
  EXPECT_TRUE(loaded[0].strLocalFile.empty());
  EXPECT_TRUE(loaded[0].strConfig.empty());
}

TEST_F(UpdateCheckTest, OnlyAnUnusedServerAnsweringLeadsToTheHostsQuestion) {
  Archive(L"info.zip", {{"KorvantaUpdateInfo.cfg", InfoFile("1")}});
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  Servers({{L"坏服务器", L"refused", true}, {L"备用服务器", L"/files/info.zip", false}});
  // The prefix's own hosts file names a blocked host among other lines.
  cHosts system_hosts;
  const std::wstring hosts_path = system_hosts.Path();
  const std::string blocked = "127.0.0.1 www.korvanta.com korvanta.net\r\n";
  // The file is put back without this test's line: a run ended halfway (the
  // watchdog, a crash) left it, and kept, every later run's silent update
  // stopped at the hosts question.
  auto original = ReadAll(hosts_path);
  std::string text(original.begin(), original.end());
  for (size_t at; (at = text.find(blocked)) != std::string::npos;) text.erase(at, blocked.size());
  original.assign(text.begin(), text.end());
  struct Restore {
    std::wstring path;
    std::vector<uint8_t> bytes;
    ~Restore() { WriteAll(path, bytes); }
  } restore{hosts_path, original};
  const std::string kept = "127.0.0.1 localhost\r\n# a comment\r\n10.1.2.3 intranet.example\r\n";
  WriteAll(hosts_path, kept + blocked);

  for (bool yes : {false, true}) {
    RecordingView view;
    view.answer = yes;
    cUpdateCheck check(view);
    check.InitServers(true);
    int32_t packages = -1;
    const bool result = check.DetectNetwork(packages);
    ASSERT_EQ(view.questions.size(), 1u) << yes;
    EXPECT_NE(view.questions[0].find(L"发现您的计算机当前对澄岚工坊更新网站进行了屏蔽。\r\n这将导致"),
              std::wstring::npos);
    EXPECT_EQ(view.Count(L"发现更新服务器被屏蔽"), 1);
    if (!yes) {
      EXPECT_TRUE(result);
      EXPECT_EQ(packages, 0);
      EXPECT_EQ(check.FinishStatus, 98);
      EXPECT_EQ(Text(hosts_path), kept + "127.0.0.1 www.korvanta.com korvanta.net\r\n");
    } else {
      EXPECT_EQ(view.Count(L"成功移除被屏蔽的更新服务器"), 1);
      EXPECT_EQ(Text(hosts_path), kept) << "only the blocked names go";
      // Probed again after the removal: the check detection ran twice.
      EXPECT_EQ(view.Count(L"判断网络连接"), 2);
      std::vector<std::wstring> backups;
      WIN32_FIND_DATAW fd;
      HANDLE h = FindFirstFileW((ConfigFolder() + L"hosts.*.bak").c_str(), &fd);
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no backup of the hosts file";
      FindClose(h);
      EXPECT_EQ(Text(ConfigFolder() + fd.cFileName),
                kept + "127.0.0.1 www.korvanta.com korvanta.net\r\n");
    }
  }
}

TEST_F(UpdateCheckTest, OnlyTheRootInformationFileIsExtractedAndAFailedServerIsPassedOver) {
  Archive(L"evil.zip", {{"..\\\\evil.dll", "MZ"},
                        {"sub\\\\x.cfg", "x"},
                        {"KorvantaUpdateInfo.cfg", InfoFile("0")}});
  Archive(L"good.zip", {{"KorvantaUpdateInfo.cfg", InfoFile("1")}});
  WriteAll(root_ + L"broken.zip", std::string("this is no archive"));
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  Servers({{L"服务器一", L"/files/broken.zip", true},
           {L"服务器二", L"/files/evil.zip", true},
           {L"服务器三", L"/files/good.zip", true}});
  RecordingView view;
  cUpdateCheck check(view);
  check.InitServers(true);
  int32_t packages = -1;
  EXPECT_TRUE(check.DetectNetwork(packages));
  EXPECT_EQ(check.SelectedServer, 2) << "the first server whose archive extracted";
  EXPECT_EQ(view.version_calls, 1) << "a server state of 0 does not stop the check";
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], L"服务器二暂时不可用。");
  const std::wstring base = BaseFolder();
  EXPECT_EQ(Text(base + L"KorvantaUpdateInfo.cfg"), InfoFile("0")) << "the selected server's file";
  EXPECT_FALSE(os::FileExists(env_.dir() / L"evil.dll"));
  EXPECT_FALSE(os::FileExists(base + L"evil.dll"));
  EXPECT_FALSE(os::FolderExists(base + L"sub"));
}

TEST_F(UpdateCheckTest, OneCheckAtATimeAndNothingAfterTheWindowCloses) {
  Archive(L"info.zip", {{"KorvantaUpdateInfo.cfg", InfoFile("1")}});
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  Servers({{L"服务器一", L"/slowfiles/info.zip", true}, {L"服务器二", L"/files/info.zip", true}});
  {
    RecordingView view;
    cUpdateCheck check(view);
    view.check = &check;
    bool nested = true;
    view.on_pump = [&] { nested = nested && !check.CheckUpdates(); };
    check.InitServers(true);
    EXPECT_TRUE(check.CheckUpdates());
    EXPECT_TRUE(nested) << "a second start ran while the first check ran";
    EXPECT_EQ(view.Count(L"判断网络连接"), 1);
  }
  {
    RecordingView view;
    cUpdateCheck check(view);
    view.check = &check;
    view.on_log = [&](const std::wstring& line) {
      if (line == L"正在连接更新服务器：服务器一") check.Abandon();
    };
    check.InitServers(true);
    EXPECT_FALSE(check.CheckUpdates());
    EXPECT_EQ(view.calls_after_abandon, 0);
    EXPECT_EQ(view.version_calls, 0);
  }
}

// --- The window ---------------------------------------------------------

// A visible message box of this thread (a plain callback: the 32-bit build
// takes no lambda as a window enumerator).
BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM lp) {
  wchar_t cls[32] = {};
  GetClassNameW(hwnd, cls, 32);
  if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd)) {
    *reinterpret_cast<HWND*>(lp) = hwnd;
    return FALSE;
  }
  return TRUE;
}
HWND FindBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBoxProc, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Answers the first message box of this thread with OK, keeping its text.
std::wstring g_box_text;
void CALLBACK CloseBoxTick(HWND, UINT, UINT_PTR id, DWORD) {
  if (HWND box = FindBox()) {
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    g_box_text = text;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    KillTimer(nullptr, id);
  }
}

// Keeps the text of the first message box of this thread and leaves it open.
void CALLBACK SeeBoxTick(HWND, UINT, UINT_PTR id, DWORD) {
  if (HWND box = FindBox()) {
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    g_box_text = text;
    KillTimer(nullptr, id);
  }
}

class UpdateWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    connected_state::SetSource([](size_t) { return connected_state::Answer{true, 2, ""}; });
    testing_support::MainCalls().clear();
  }
  void TearDown() override {
    connected_state::SetSource({});
    basUpdate::UpdateServers().clear();
  }
  SettingsEnv env_;
};

std::vector<std::wstring> Rows(controls::ucListView& lv) {
  std::vector<std::wstring> rows;
  for (int32_t i = 0; i < lv.Count(); ++i) rows.push_back(lv.ItemText(i) + L"|" + lv.SubItemText(i, 1));
  return rows;
}

TEST_F(UpdateWindowTest, DetailLinesAppearOnRequestInOrderWithTheirTimes) {
  frmUpdate window;
  ASSERT_TRUE(window.Load(nullptr));
  KillTimer(window.hwnd(), 0x5550);  // no check here
  auto& lv = *window.lvLogs();
  lv.Clear();
  const os::LocalTime times[] = {{2026, 1, 2, 3, 4, 5, 0}, {2026, 1, 2, 3, 4, 6, 0},
                                 {2026, 1, 2, 3, 4, 7, 0}, {2026, 1, 2, 3, 4, 8, 0}};
  const int32_t levels[] = {0, 1, 2, 20};
  const size_t before = window.LogEntries().size();
  for (int i = 0; i < 4; ++i)
    window.AddLogEx(L"级别" + std::to_wstring(levels[i]), levels[i], times[i], true);
  auto line = [&](int i) { return L"级别" + std::to_wstring(levels[i]) + L"|" + os::GeneralDateText(times[i]); };
  EXPECT_EQ(Rows(lv), (std::vector<std::wstring>{line(1), line(2), line(3)}));
  // The box clicked through its own message.
  SendMessageW(window.chkDisplayDetail(), BM_CLICK, 0, 0);
  auto rows = Rows(lv);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector<std::wstring>(rows.end() - 4, rows.end()),
            (std::vector<std::wstring>{line(0), line(1), line(2), line(3)}));
  EXPECT_EQ(window.LogEntryCount(), static_cast<int32_t>(before + 4));
  SendMessageW(window.chkDisplayDetail(), BM_CLICK, 0, 0);
  rows = Rows(lv);
  EXPECT_EQ(std::vector<std::wstring>(rows.end() - 3, rows.end()),
            (std::vector<std::wstring>{line(1), line(2), line(3)}));
  window.Unload();
}

TEST_F(UpdateWindowTest, AVisibleMessageClosesByItselfAHiddenOneWaits) {
  frmUpdate window;
  ASSERT_TRUE(window.Load(nullptr));
  KillTimer(window.hwnd(), 0x5550);
  window.Show();
  // Nobody answers the box: the call returns when the count-down closed it.
  g_box_text.clear();
  UINT_PTR seen = SetTimer(nullptr, 0, 100, SeeBoxTick);
  window.ShowMessage(L"倒计时提示", 2, 1);
  KillTimer(nullptr, seen);
  EXPECT_EQ(g_box_text.substr(0, 5), L"倒计时提示") << "the box with its count-down was shown";
  EXPECT_NE(g_box_text.find(L"秒 后自动确认"), std::wstring::npos) << g_box_text;
  EXPECT_EQ(FindBox(), nullptr);
  // Hidden: a plain box that waits; the test answers it.
  ShowWindow(window.hwnd(), SW_HIDE);
  UINT_PTR timer = SetTimer(nullptr, 0, 100, CloseBoxTick);
  window.ShowMessage(L"隐藏时的提示", 2, 10);
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_box_text, L"隐藏时的提示") << "a plain box without count-down";
  window.Unload();
}

TEST_F(UpdateWindowTest, ASilentStartRunsOneCheckAndTheCloseReportsItsStatus) {
  basDefender::Settings().UpdateCheckServerSpeed = false;
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  EmptyServerList(env_.file());
  basUpdate::SaveUpdateServer(-1, L"无应答", L"127.0.0.1", update_test::RefusedPort(),
                              L"/none.zip", true, false, false, L"", L"", L"", L"");
  basUpdate::UpdateRunning = false;
  basUpdate::UpdateSilent = false;
  // The run failed at once, so none is in progress afterwards.
  // The window as the main window's start-up hands it over.
  using Run = basUpdate::UpdateWindowOf<frmUpdate>;
  basUpdate::SetUpdateWindows(
      {[] { return std::make_unique<Run>(); }, [] { return MainWindow().hWnd(); }});
  EXPECT_FALSE(basUpdate::RunUpdate(true));
  ASSERT_NE(basUpdate::UpdateWindow(), nullptr);
  frmUpdate* window = &static_cast<Run*>(basUpdate::UpdateWindow())->form();
  // The failed silent run closed its window; its timer never began a second check.
  const uint64_t deadline = os::MonotonicMilliseconds() + 30000;
  while (window->Loaded() && os::MonotonicMilliseconds() < deadline)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  EXPECT_FALSE(window->Loaded()) << "the failed silent run left its window";
  int checks = 0;
  for (const auto& e : window->LogEntries()) checks += e.strMessage == L"判断网络连接";
  EXPECT_EQ(checks, 1);
  // The failure is told as one: no server answered.
  ASSERT_FALSE(window->LogEntries().empty());
  EXPECT_EQ(window->LogEntries().back().strMessage, L"更新失败：无法连接更新服务器");
  EXPECT_EQ(testing_support::MainCalls().back(), L"HandleUpdateProgress A:FINISH:91");
  basUpdate::UpdateSilent = false;
}

// The window's load records the running program's version as the one
// installed (a version tested against an offer of the main program).
TEST_F(UpdateWindowTest, TheLoadRecordsTheRunningVersion) {
  basDefender::SettingsINI();
  basDefender::WriteText(L"MainVersion", L"0.0.1");
  frmUpdate window;
  {
    update_test::UpdateBoxes boxes;
    ASSERT_TRUE(window.Load(nullptr));
  }
  KillTimer(window.hwnd(), 0x5550);
  cINI ini;
  ini.SetPath(env_.file());
  ini.SetSection(L"Korvanta");
  ini.SetKey(L"MainVersion");
  EXPECT_EQ(ini.Value(), basHelper::GetVersionText());
  window.Unload();
}

// With no server in use (and unselected ones not to be tried) the window
// asks whether to configure the servers; No leaves them, and the check then
// says that no server may be used. (Yes is the windows tests' part: it
// opens the servers in a window of their own.)
TEST_F(UpdateWindowTest, WithoutAUsableServerTheWindowAsksToConfigure) {
  basDefender::Settings().UpdateTryUnSelectedServers = false;
  EmptyServerList(env_.file());
  basUpdate::SaveUpdateServer(-1, L"未启用", L"127.0.0.1", update_test::RefusedPort(), L"/none.zip",
                              false, false, false, L"", L"", L"", L"");
  update_test::UpdateBoxes boxes;
  const std::vector<std::wstring>& questions = boxes.questions;
  testing_support::MainCalls().clear();
  frmUpdate window;
  ASSERT_TRUE(window.Load(nullptr));
  KillTimer(window.hwnd(), 0x5550);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], L"智能更新发现您还没有配置可用的更新服务器。\r\n是否马上配置？");
  EXPECT_FALSE(window.Check().HasUsableServer);
  EXPECT_TRUE(IsWindowEnabled(window.cmdCancel()));
  window.CheckUpdates();
  ASSERT_TRUE(window.Loaded());
  EXPECT_EQ(window.LogEntries().back().strMessage, L"更新失败：没有配置可用的更新服务器");
  window.Unload();
  EXPECT_EQ(testing_support::MainCalls().back(), L"HandleUpdateProgress A:FINISH:90");
}

}  // namespace
