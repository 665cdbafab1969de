// The network monitor page hosted in a page frame, as the main window hosts
// it: a live helper process named by a fixed connection table (Wine reports
// every endpoint's owner as 0), the real scanner with a user threat list,
// traffic from a replaying packet source, the real raw socket's failure and
// the real tables of Wine. Real input through xdotool where the user acts.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define SCTEST_FIXTURE_DIR "windows"
#include "detection/scan_presets.h"
#include "detection/threat_names.h"
#include "foundation/file_funcs.h"
#include "foundation/md5.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/process_helper_client.h"
#include "netmon/capture_socket_replay.h"
#include "netmon/connection_table_fixed.h"
#include "netmon/page_packets.h"
#include "support/layout_checks.h"
#include "page_check.h"
#include "page_frame.h"
#include "scanner/road_test_util.h"
#include "scanner/road/threat_scanner.h"
#include "startup/command_line.h"
#include "startup/program_entry.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/helpers/shell_commands.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/netmon/network_monitor_page.h"
#include "windows/scan_result/scan_result.h"
#include "windows/shield_results/shield_results.h"
#include "xdo_input.h"

namespace {

using netmon_test::Addr;
using netmon_test::Packet;
using netmon_test::Port;

std::wstring NetHelperPath() {
  const char* build = std::getenv("KORVANTA_BUILD");
  return testing_support::FromHostPath(std::string(build ? build : ".") +
                                       "/tests/netmon_helper/net_helper.exe");
}

// Runs a shell command line on the host and answers what it printed.
std::string HostOutput(const std::string& command) {
  const std::string file = testing_support::HostScratchName("nm_page") + ".txt";
  const std::wstring sh = testing_support::FromHostPath("/bin/sh");
  std::wstring line =
      L"sh -c \"" + text::FromUtf8(command + " > " + file + ".part && mv " + file + ".part " + file) +
      L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(sh.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return "<not started>";
  if (pi.hProcess) {  // else Wine's thread handle for a host program is a stale number
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // Wine does not wait for a host program reliably: the file appears whole when it is done.
  const std::wstring path = testing_support::FromHostPath(file);
  if (!testing_support::PumpUntil(
          [&] { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000))
    return "<no output>";
  std::vector<uint8_t> bytes = testing_support::ReadAll(path);
  DeleteFileW(path.c_str());
  return std::string(bytes.begin(), bytes.end());
}

// The endpoints the fixed table gives the helper.
const uint32_t kLocal = Addr(10, 0, 0, 5), kRemote = Addr(1, 2, 3, 4), kOther = Addr(9, 9, 9, 9);
constexpr uint16_t kTcpLocal = 1050, kTcpRemote = 80, kUdpLocal = 5353;

// Answers the next message boxes of this thread from a timer: the first with
// Yes (or OK), noting each box's text.
struct BoxAnswers {
  static std::vector<std::wstring>& Texts() {
    static std::vector<std::wstring> texts;
    return texts;
  }
  static BOOL CALLBACK Collect(HWND child, LPARAM out) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (std::wstring(cls) == L"Static") {
      wchar_t text[256] = {};
      GetWindowTextW(child, text, 256);
      *reinterpret_cast<std::wstring*>(out) += text;
    }
    return TRUE;
  }
  static BOOL CALLBACK FindBox(HWND top, LPARAM found) {
    wchar_t cls[32] = {};
    GetClassNameW(top, cls, 32);
    DWORD pid = 0;
    GetWindowThreadProcessId(top, &pid);
    if (std::wstring(cls) == L"#32770" && pid == GetCurrentProcessId() && IsWindowVisible(top)) {
      *reinterpret_cast<HWND*>(found) = top;
      return FALSE;
    }
    return TRUE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = nullptr;
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box) return;
    std::wstring text;
    EnumChildWindows(box, Collect, reinterpret_cast<LPARAM>(&text));
    Texts().push_back(text);
    const int button = GetDlgItem(box, IDYES) ? IDYES : IDOK;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  }
  UINT_PTR timer;
  BoxAnswers() {
    Texts().clear();
    timer = SetTimer(nullptr, 0, 100, Tick);
  }
  ~BoxAnswers() { KillTimer(nullptr, timer); }
};

class NetworkMonitorPage : public ::testing::Test {
 protected:
  void SetUp() override {
    sctest::CopyDatabase(DataFolder());
    basCoreEngine::LoadThreatDBs(false, false);
    ASSERT_TRUE(basCoreEngine::IsThreatDBLoaded());
    basDefender::CreateProgramScanner().SetIncludeThreatUserDB(true);
    // A copy of the helper under a name of this run, so the host's process
    // list tells it apart.
    helper_name_ = L"nm_page_helper_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    helper_path_ = FileFuncs().GetLongPath(engine_.path()) + helper_name_;
    sctest::CopyFile(NetHelperPath(), helper_path_);
    helper_ = std::make_unique<inspection_test::Helper>(L"open", helper_path_);
    ASSERT_TRUE(helper_->ok());
    tables_ = std::make_shared<netmon_test::FixedSource>();
    const auto pid = static_cast<uint32_t>(helper_->pid);
    tables_->tcp = {{5, kLocal, Port(kTcpLocal), kRemote, Port(kTcpRemote), pid}};
    tables_->udp = {{kLocal, Port(kUdpLocal), pid}};
    replay_ = std::make_shared<cReplayPacketSource>(std::vector<std::vector<uint8_t>>{
        Packet(6, kLocal, kTcpLocal, kRemote, kTcpRemote, 100),  // sent
        Packet(6, kRemote, kTcpRemote, kLocal, kTcpLocal, 50),   // received
        Packet(17, kLocal, kUdpLocal, kOther, 53, 30),
        Packet(17, kOther, 53, kLocal, kUdpLocal, 20),
        Packet(1, kOther, 0, kLocal, 0, 10),                     // ICMP: not counted
        Packet(6, kOther, 4000, kRemote, 80, 7),                 // nobody's: the total only
    });
    sources_.tables = tables_;
    sources_.packets = replay_;
    sources_.addresses = [] {
      return std::optional<std::vector<std::wstring>>({L"127.0.0.1", L"127.0.0.2"});
    };
    basDefender::RealtimeShieldOptions().ShieldNetwork = 0;
    testing_support::MainCalls().clear();
    ShieldResultsWindow().Unload();  // a fresh results window for each test
    // The real-time settings as the main window reads them; the results
    // window only lists what it is told (no automatic action).
    basCoreEngine::ApplyScanLevelPreset(basDefender::RealtimeShieldSettings(), 1, 2);
    basDefender::RealtimeShieldSettings().FoundAction = 0;
  }
  void TearDown() override {
    ShieldResultsWindow().Unload();
    page_.reset();
    frame_.reset();
    helper_.reset();
    basDefender::ReleaseProgramScanner();
    basDefender::Switches() = CommandLineSwitches();
    basDefender::RealtimeShieldOptions() = RealtimeShieldOptionsRecord();
    basHelper::ShellSeam() = nullptr;
  }

  // A page area of 900 x 460 pixels at 96 DPI, as large in twips at any density
  // (the main window's size is kept in twips).
  void Show(int width = 900, int height = 460) {
    page_ = std::make_unique<frmNetworkMonitor>(sources_);
    const double scale = 15.0 / controls::TwipsPerPixelX();
    frame_ = std::make_unique<PageFrame>(L"Korvanta network monitor",
                                         static_cast<int>(width * scale),
                                         static_cast<int>(height * scale));
    frame_->AddPage(L"frmNetworkMonitor", *page_);
    ASSERT_TRUE(frame_->ShowPage(L"frmNetworkMonitor"));
    testing_support::PumpUntilIdle();
  }

  // The helper's program file in the user threat list.
  void ListHelperAsUserThreat() {
    std::vector<uint8_t> bytes = testing_support::ReadAll(helper_path_);
    std::wstring md5 = text::Lower(hashing::Md5Hex(bytes.data(), bytes.size()));
    basUserThreatDB::UserThreats.Entries = {{helper_path_, 2, md5}};
    basUserThreatDB::UserThreats.EntryCount = 1;
    basUserThreatDB::HasUserThreats = true;
  }

  std::wstring Status() { return page_check::TextOf(page_->StatusLine()); }
  controls::ucListView& List() { return page_->List(); }
  std::wstring Cell(int row, int column) { return List().SubItemText(row, column); }
  // The threat rows of the real-time results window (none before it loads).
  int32_t ReportedRows() {
    ucScanResult* results = ShieldResultsWindow().srShieldResults();
    return results ? results->lvScanResults.Count() : 0;
  }

  // Picks an entry of a drop-down list as the user does from the keyboard:
  // F4 opens it, the arrow keys move to the entry and Enter takes it.
  void Choose(HWND combo, const std::wstring& entry) {
    const LRESULT target =
        SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(entry.c_str()));
    ASSERT_GE(target, 0) << text::ToUtf8(entry);
    const auto pump = [&](const std::function<bool()>& done) { return frame_->PumpUntil(done); };
    ASSERT_TRUE(xdo::ChordUntil(combo, L"F4", pump,
                                [&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }))
        << "the list did not open";
    const LRESULT now = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const LRESULT steps = target - now;
    std::wstring keys;
    for (LRESULT i = 0; i < (steps < 0 ? -steps : steps); ++i) keys += steps < 0 ? L" Up" : L" Down";
    ASSERT_TRUE(xdo::Run(L"key" + keys + L" Return"));
    ASSERT_TRUE(frame_->PumpUntil([&] {
      return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0 &&
             SendMessageW(combo, CB_GETCURSEL, 0, 0) == target;
    })) << "not chosen: " << text::ToUtf8(entry);
    testing_support::PumpUntilIdle();
  }

  // A click on a toolbar button.
  void ClickButton(int32_t button) {
    RECT rc{};
    HWND bar = page_->Toolbar().ToolbarWindow();
    SendMessageW(bar, TB_GETRECT, button, reinterpret_cast<LPARAM>(&rc));
    // The pointer comes in from outside the button, as a hand does (a
    // toolbar takes no click without the motion that makes the button hot).
    ASSERT_TRUE(xdo::Run(L"mousemove --sync " + xdo::Xy(xdo::ScreenPoint(bar, rc.left + 2, rc.bottom + 40))));
    testing_support::PumpUntilIdle();
    ASSERT_TRUE(xdo::Click(bar, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
  }

  sctest::EngineFolder engine_;
  std::wstring helper_name_, helper_path_;
  std::unique_ptr<inspection_test::Helper> helper_;
  std::shared_ptr<netmon_test::FixedSource> tables_;
  std::shared_ptr<cReplayPacketSource> replay_;
  NetworkMonitorSources sources_;
  std::unique_ptr<frmNetworkMonitor> page_;
  std::unique_ptr<PageFrame> frame_;
};

TEST_F(NetworkMonitorPage, FirstRefreshShowsTheHelperGroup) {
  Show();
  ASSERT_EQ(List().Count(), 3);
  EXPECT_TRUE(text::EqualsNoCase(Cell(0, 0), helper_name_)) << text::ToUtf8(Cell(0, 0));
  EXPECT_TRUE(text::EqualsNoCase(Cell(0, 1), helper_path_)) << text::ToUtf8(Cell(0, 1));
  EXPECT_EQ(Cell(0, 2), std::to_wstring(helper_->pid));
  EXPECT_EQ(Cell(1, 2), L"-1");
  EXPECT_EQ(Cell(2, 2), L"-2");
  EXPECT_EQ(Cell(0, 3), L"-3");  // clean: nothing reported
  EXPECT_EQ(Status(), L"目前有1个网络进程。");
  EXPECT_EQ(List().ColumnText(0), L"网络进程 (共1个)");
  EXPECT_EQ(List().ItemIndent(1), 2);
  EXPECT_EQ(List().ItemIcon(2), 1);
  EXPECT_EQ(ReportedRows(), 0);
  // The list takes the user's clicks on every Windows version.
  EXPECT_TRUE(IsWindowEnabled(List().ListHwnd()));
  // The toolbar, the lists and the hint as the user reads them.
  std::vector<std::wstring> captions;
  for (int32_t b = 1; b <= page_->Toolbar().ButtonCount(); ++b)
    captions.push_back(page_->Toolbar().ButtonCaption(b));
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"刷新", L"搜索", L"定位", L"导出列表", L"",
                                                 L"中止", L"", L"侦测"}));
  EXPECT_EQ(page_->Toolbar().ButtonTipText(6), L"终止勾选的网络连接");
  EXPECT_EQ(page_check::ComboEntries(page_->AddressList()).size(), 1u);
  EXPECT_EQ(page_check::ComboEntries(page_->AddressList())[0].substr(0, 11), L"127.0.0.2 [");
  EXPECT_EQ(page_check::ComboEntries(page_->IntervalList()).front(), L"(不自动刷新)");
  EXPECT_FALSE(page_->RefreshTimer()->Enabled());
  EXPECT_FALSE(page_->TrafficTimer()->Enabled());
  EXPECT_FALSE(replay_->IsOpen());  // protection of the network is off: no capture at load
}

TEST_F(NetworkMonitorPage, UserListedHelperIsRedAndReported) {
  ListHelperAsUserThreat();
  Show();
  ASSERT_EQ(List().Count(), 3);
  EXPECT_EQ(Cell(0, 3), L"-2");  // the user threat list's index
  // One threat row in the results window: the user list's index, content 6,
  // real-time scan method; then its details are shown.
  ASSERT_EQ(ReportedRows(), 1);
  ucScanResult& results = *ShieldResultsWindow().srShieldResults();
  EXPECT_EQ(results.lvScanResults.SubItemText(0, 8), L"-2");
  EXPECT_EQ(results.lvScanResults.SubItemText(0, 14), L"6");
  EXPECT_EQ(results.lvScanResults.SubItemText(0, 4), basCoreEngine::GetScanSourceName(1));
  EXPECT_TRUE(IsWindowVisible(results.DetailWindow().hWnd()));
  EXPECT_TRUE(threat_item::ThreatItemShown());
  // The first row is drawn red on white; the TCP row keeps the list's colours.
  RECT first{LVIR_LABEL, 0, 0, 0}, second{LVIR_LABEL, 0, 0, 0};
  SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  testing_support::Dib dib = testing_support::CaptureClient(List().ListHwnd());
  auto count = [&](const RECT& r, uint32_t colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom && y < dib.height; ++y)
      for (int x = std::max<int>(r.left, 0); x < r.right && x < dib.width; ++x)
        if (dib.At(x, y) == colour) ++n;
    return n;
  };
  EXPECT_GT(count(first, 0xFF0000), 5) << "no red text on the first row";
  EXPECT_EQ(count(second, 0xFF0000), 0);
}

// A new process found while another caller's scan runs (and lets messages
// run) waits for the scanner and is scanned once it is free.
TEST_F(NetworkMonitorPage, NewProcessScanWaitsForTheBusyScanner) {
  ListHelperAsUserThreat();
  auto helper_rows = std::move(tables_->tcp);
  auto helper_udp = std::move(tables_->udp);
  tables_->tcp.clear();
  tables_->udp.clear();
  Show();
  ASSERT_EQ(List().Count(), 0);
  tables_->tcp = helper_rows;
  tables_->udp = helper_udp;
  cThreatScanner& scanner = *basDefender::ProgramScanner();
  bool refreshed = false;
  auto link = scanner.Progress.Subscribe([&](const std::wstring&, int32_t, int32_t, int32_t,
                                             const std::wstring&, bool, bool&) {
    if (refreshed) return;
    refreshed = true;
    page_->ButtonClick(frmNetworkMonitor::kRefresh);  // the user's refresh, meanwhile
    EXPECT_EQ(List().Count(), 3);
    EXPECT_EQ(page_->WaitingScans(), 1u);
    EXPECT_EQ(ReportedRows(), 0);
  });
  std::wstring other = helper_path_;
  ThreatScanResult result;
  scanner.ScanThreat2(other, L"", result, true);
  link.Disconnect();
  ASSERT_TRUE(refreshed) << "the scanner raised no progress";
  ASSERT_TRUE(frame_->PumpUntil([&] { return page_->WaitingScans() == 0; }))
      << "the waiting scan did not run";
  EXPECT_EQ(Cell(0, 3), L"-2");
  EXPECT_EQ(ReportedRows(), 1);
}

TEST_F(NetworkMonitorPage, CapturedTrafficIsCountedAfterTheNextTick) {
  Show();
  ASSERT_EQ(List().Count(), 3);
  // Before any capture the rows say what the tables gave.
  const std::wstring nothing_yet = L"上传包/大小：0/0 字节，下载包/大小：0/0 字节";
  EXPECT_EQ(Cell(1, 0), L"TCP/IP连接数：1");
  EXPECT_EQ(Cell(1, 1), nothing_yet);
  EXPECT_EQ(Cell(2, 0), L"UDP连接数：1");
  ClickButton(frmNetworkMonitor::kCapture);
  ASSERT_TRUE(frame_->PumpUntil([&] { return replay_->IsOpen() && replay_->Remaining() == 0; }))
      << "the capture did not open or did not read every packet";
  EXPECT_TRUE(page_->Toolbar().ButtonChecked(frmNetworkMonitor::kCapture));
  Choose(page_->IntervalList(), L"2000");
  ASSERT_TRUE(frame_->PumpUntil([&] { return Cell(1, 1) != nothing_yet; }, 8000))
      << "no traffic display tick";
  EXPECT_EQ(Cell(1, 0), L"TCP/IP连接数：1");
  EXPECT_EQ(Cell(1, 1), L"上传包/大小：1/100 字节，下载包/大小：1/50 字节");
  EXPECT_EQ(Cell(2, 0), L"UDP连接数：1");
  EXPECT_EQ(Cell(2, 1), L"上传包/大小：1/30 字节，下载包/大小：1/20 字节");
  EXPECT_EQ(List().ColumnText(1), L"信息 (共207 字节)");
  // The page with a group and its traffic, for the developer to look at.
  page_check::KeepPicture(frame_->hwnd(), "network-monitor");
  Choose(page_->IntervalList(), L"(不自动刷新)");
  EXPECT_FALSE(page_->RefreshTimer()->Enabled());
  EXPECT_FALSE(page_->TrafficTimer()->Enabled());
  // Unchecking the button closes the capture.
  ClickButton(frmNetworkMonitor::kCapture);
  ASSERT_TRUE(frame_->PumpUntil([&] { return !replay_->IsOpen(); }))
      << "capture not closed; button checked: "
      << page_->Toolbar().ButtonChecked(frmNetworkMonitor::kCapture);
}

TEST_F(NetworkMonitorPage, IntervalStartsAndStopsBothTimers) {
  Show();
  Choose(page_->IntervalList(), L"5000");
  EXPECT_TRUE(page_->RefreshTimer()->Enabled());
  EXPECT_EQ(page_->RefreshTimer()->Interval(), 5000);
  EXPECT_TRUE(page_->TrafficTimer()->Enabled());
  EXPECT_EQ(page_->TrafficTimer()->Interval(), 1000);
  Choose(page_->IntervalList(), L"(不自动刷新)");
  EXPECT_FALSE(page_->RefreshTimer()->Enabled());
  EXPECT_FALSE(page_->TrafficTimer()->Enabled());
}

TEST_F(NetworkMonitorPage, CheckingTheUdpRowChecksTheGroupAndEndEndsTheHelper) {
  Show();
  ASSERT_EQ(List().Count(), 3);
  // Nothing ticked: the question, then the hint.
  {
    BoxAnswers answers;
    page_->ButtonClick(frmNetworkMonitor::kEnd);
    ASSERT_EQ(BoxAnswers::Texts().size(), 2u);
    EXPECT_EQ(BoxAnswers::Texts()[0], L"您真的要中止勾选中的网络连接吗?");
    EXPECT_EQ(BoxAnswers::Texts()[1], L"请勾选要中止的网络连接");
  }
  // A click on the UDP row's check box ticks the whole group.
  RECT box{LVIR_ICON, 0, 0, 0};
  SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&box));
  RECT bounds{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&bounds));
  const int state_width = GetSystemMetrics(SM_CXSMICON);
  // The check box sits left of the icon, after the indent.
  ASSERT_TRUE(xdo::Click(List().ListHwnd(), box.left - state_width / 2 - 1,
                         (bounds.top + bounds.bottom) / 2));
  ASSERT_TRUE(frame_->PumpUntil([&] { return List().ItemChecked(2); })) << "UDP row not ticked";
  EXPECT_TRUE(List().ItemChecked(0));
  EXPECT_TRUE(List().ItemChecked(1));
  {
    BoxAnswers answers;
    ClickButton(frmNetworkMonitor::kEnd);
    ASSERT_TRUE(frame_->PumpUntil([&] { return !BoxAnswers::Texts().empty(); }))
        << "no question asked";
  }
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(helper_->pid));
  if (process) {
    EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << "the helper still runs";
    CloseHandle(process);
  }
  // The host's own process list no longer shows it.
  ASSERT_TRUE(frame_->PumpUntil(
      [&] { return HostOutput("ps -eo args").find(text::ToUtf8(helper_name_)) == std::string::npos; },
      10000))
      << "ps still lists " << text::ToUtf8(helper_name_);
}

TEST_F(NetworkMonitorPage, LocateHandsTheProgramFileToExplorer) {
  std::vector<basHelper::ShellRequest> requests;
  basHelper::ShellSeam() = [&](const basHelper::ShellRequest& r) {
    requests.push_back(r);
    return intptr_t{33};
  };
  Show();
  ASSERT_EQ(List().Count(), 3);
  List().SetCurrentItem(0);
  ClickButton(frmNetworkMonitor::kLocate);
  ASSERT_TRUE(frame_->PumpUntil([&] { return !requests.empty(); })) << "Explorer not asked";
  EXPECT_NE(text::Lower(requests[0].file + requests[0].parameters).find(text::Lower(helper_path_)),
            std::wstring::npos)
      << text::ToUtf8(requests[0].file);
}

TEST_F(NetworkMonitorPage, F5GoesToTheMainWindowKeys) {
  Show();
  const auto pump = [&](const std::function<bool()>& done) { return frame_->PumpUntil(done); };
  ASSERT_TRUE(xdo::ChordUntil(List().ListHwnd(), L"F5", pump, [&] {
    for (const std::wstring& c : testing_support::MainCalls())
      if (c == L"HandleMainKeys 116 0") return true;
    return false;
  })) << "F5 did not reach the main window's keys";
}

TEST_F(NetworkMonitorPage, NoNetworkMonitorDisablesTheListButAnAddressChoiceCaptures) {
  basDefender::Switches().NoNetworkMonitor = true;
  basDefender::RealtimeShieldOptions().ShieldNetwork = -1;
  sources_.addresses = [] {
    return std::optional<std::vector<std::wstring>>({L"127.0.0.2", L"127.0.0.3"});
  };
  Show();
  EXPECT_FALSE(IsWindowEnabled(List().ListHwnd()));
  EXPECT_FALSE(replay_->IsOpen());
  EXPECT_EQ(SendMessageW(page_->AddressList(), CB_GETCURSEL, 0, 0), 1);  // the second entry
  Choose(page_->AddressList(), page_check::ComboEntries(page_->AddressList())[0]);
  ASSERT_TRUE(frame_->PumpUntil([&] { return replay_->IsOpen(); })) << "no capture opened";
  EXPECT_EQ(replay_->OpenedPort(), htons(7000));
}

// Under Wine the raw socket cannot be made: one balloon tells the user.
TEST_F(NetworkMonitorPage, RawSocketFailureShowsOneBalloon) {
  sources_.packets = nullptr;
  basDefender::RealtimeShieldOptions().ShieldNetwork = -1;
  Show();
  std::vector<std::wstring> balloons;
  for (const std::wstring& c : testing_support::MainCalls())
    if (c.rfind(L"ShowSysTrayPopup ", 0) == 0) balloons.push_back(c.substr(17));
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0], L"网络监控：不能创建套接字。");
  EXPECT_FALSE(page_->Toolbar().ButtonChecked(frmNetworkMonitor::kCapture));
  // The status line keeps saying so after the balloon, also past a refresh.
  const std::wstring stays = L"流量侦测未能启动：不能创建套接字。";
  EXPECT_NE(Status().find(stays), std::wstring::npos) << text::ToUtf8(Status());
  ClickButton(frmNetworkMonitor::kRefresh);
  ASSERT_TRUE(frame_->PumpUntil([&] { return Status().rfind(L"目前有", 0) == 0; }));
  EXPECT_EQ(Status(), L"目前有1个网络进程。　" + stays);
  page_check::KeepPicture(frame_->hwnd(), "network-monitor-no-capture");
}

// An endpoint whose owner the system does not give stays in the list, under
// its own "unknown process" group, which is neither scanned nor ended.
TEST_F(NetworkMonitorPage, EndpointsWithoutAnOwnerAreListedUnderUnknownProcess) {
  tables_->tcp.push_back({5, kLocal, Port(1051), kRemote, Port(443), 0});
  tables_->udp.push_back({kLocal, Port(5354), 0});
  tables_->udp.push_back({kLocal, Port(5355), 0});
  Show();
  ASSERT_EQ(List().Count(), 6);
  EXPECT_TRUE(text::EqualsNoCase(Cell(0, 0), helper_name_));
  EXPECT_EQ(Cell(3, 0), L"未知进程");
  EXPECT_EQ(Cell(3, 1), L"");
  EXPECT_EQ(Cell(4, 2), L"-1");
  EXPECT_EQ(Cell(5, 2), L"-2");
  EXPECT_EQ(Cell(3, 3), L"-3") << "the unknown group is not a threat";
  EXPECT_EQ(ReportedRows(), 0);
  EXPECT_EQ(Status(), L"目前有2个网络进程。");
  // Its endpoint counts are shown at once, with no capture running.
  EXPECT_EQ(Cell(4, 0), L"TCP/IP连接数：1");
  EXPECT_EQ(Cell(5, 0), L"UDP连接数：2");
  page_check::KeepPicture(frame_->hwnd(), "network-monitor-unknown");
}

// Wine's own tables name no owner: what they hold is listed under the
// unknown group, and nothing fails.
TEST_F(NetworkMonitorPage, WineTablesListTheirEndpointsUnderUnknownProcess) {
  sources_.tables = nullptr;
  Show();
  ASSERT_TRUE(List().Count() == 0 || List().Count() == 3) << List().Count();
  const std::wstring groups = std::to_wstring(List().Count() / 3);
  if (List().Count() == 3) EXPECT_EQ(Cell(0, 0), L"未知进程");
  EXPECT_EQ(Status(), L"目前有" + groups + L"个网络进程。");
  EXPECT_EQ(List().ColumnText(0), L"网络进程 (共" + groups + L"个)");
}

// Once the program shuts down, the page's timers stop at their next tick
// and refresh nothing.
TEST_F(NetworkMonitorPage, TimersStopWhenTheProgramShutsDown) {
  Show();
  Choose(page_->IntervalList(), L"2000");
  ASSERT_TRUE(page_->RefreshTimer()->Enabled());
  ASSERT_TRUE(page_->TrafficTimer()->Enabled());
  const std::wstring status = Status(), traffic = Cell(1, 0);
  AppRunState().ShuttingDown = true;
  const bool stopped = frame_->PumpUntil(
      [&] { return !page_->RefreshTimer()->Enabled() && !page_->TrafficTimer()->Enabled(); }, 10000);
  AppRunState().ShuttingDown = false;
  EXPECT_TRUE(stopped) << "a timer kept running after the shut-down";
  EXPECT_EQ(Status(), status);
  EXPECT_EQ(Cell(1, 0), traffic) << "a traffic tick ran after the shut-down";
}

// What the user reads: every text whole in its window, at this screen's density.
TEST_F(NetworkMonitorPage, TextsFitTheirWindows) {
  Show();
  auto fits = [](HWND w, const std::wstring& text, bool multiline) {
    RECT rc;
    GetClientRect(w, &rc);
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)));
    RECT need{0, 0, multiline ? rc.right - 8 : 0, 0};
    DrawTextW(dc, text.c_str(), -1, &need,
              DT_CALCRECT | (multiline ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return need.right <= rc.right && need.bottom <= rc.bottom;
  };
  EXPECT_TRUE(fits(page_->IntervalLabel(), L"频率：", false));
  EXPECT_TRUE(fits(page_->HintBox(), page_check::TextOf(page_->HintBox()), true));
  EXPECT_TRUE(fits(page_->StatusLine(), Status(), false));
  for (const std::wstring& entry : page_check::ComboEntries(page_->IntervalList())) {
    RECT rc;
    GetClientRect(page_->IntervalList(), &rc);
    HDC dc = GetDC(page_->IntervalList());
    HGDIOBJ old = SelectObject(
        dc, reinterpret_cast<HFONT>(SendMessageW(page_->IntervalList(), WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, entry.c_str(), static_cast<int>(entry.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(page_->IntervalList(), dc);
    EXPECT_LE(size.cx, rc.right - GetSystemMetrics(SM_CXVSCROLL) - 4) << text::ToUtf8(entry);
  }
  // Toolbar captions: each button is at least as wide as its caption.
  HWND bar = page_->Toolbar().ToolbarWindow();
  for (int32_t b : {1, 2, 3, 4, 6, 8}) {
    RECT rc{};
    SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&rc));
    HDC dc = GetDC(bar);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
    SIZE size{};
    const std::wstring caption = page_->Toolbar().ButtonCaption(b);
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    EXPECT_GE(rc.right - rc.left, size.cx + 24) << text::ToUtf8(caption);
  }
  // The address and interval lists stay right of the last button.
  RECT last{}, address{};
  SendMessageW(bar, TB_GETRECT, 8, reinterpret_cast<LPARAM>(&last));
  MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&last), 2);
  GetWindowRect(page_->AddressList(), &address);
  EXPECT_LE(last.right, address.left);
}

// At the main window's default size the page is too narrow for the lists
// beside the buttons: the address list, "频率：" and the interval list still
// lie whole inside the page, clear of every button and of the hint below.
TEST_F(NetworkMonitorPage, ListsLieInsideThePageAtTheDefaultSize) {
  const frmKorvantaLayout::Rect area = layout_checks::DefaultPageTwips();
  Show(static_cast<int>(area.width / 15), static_cast<int>(area.height / 15));
  HWND form = page_->hwnd();
  HWND bar = page_->Toolbar().ToolbarWindow();
  RECT hint{};
  GetWindowRect(page_->HintBox(), &hint);
  for (HWND w : {page_->AddressList(), page_->IntervalLabel(), page_->IntervalList()}) {
    RECT rc{};
    GetWindowRect(w, &rc);
    const std::string name = text::ToUtf8(controls::ControlName(w));
    EXPECT_TRUE(layout_checks::InsideClient(w, form)) << name << " " << layout_checks::RectText(rc);
    EXPECT_LE(rc.bottom, hint.top) << name;
    for (int32_t b = 1; b <= page_->Toolbar().ButtonCount(); ++b) {
      RECT button{}, both{};
      SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&button));
      MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&button), 2);
      EXPECT_FALSE(IntersectRect(&both, &rc, &button)) << name << " covers button " << b;
    }
  }
  page_check::KeepPicture(frame_->hwnd(), "network-monitor-default-size");
}

}  // namespace
