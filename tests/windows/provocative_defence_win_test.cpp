// The behaviour-defence window in this process over real held files (the
// program's file lock: a second open fails with a sharing violation), the
// real user exclusion list and quarantine: the countdown's automatic delete,
// the hidden countdown, "apply to all" on undecided files only, the
// quarantine name from the size, the closing question, navigation, its place
// in front of the other windows and the countdown waiting while covered; its
// buttons are pressed with real clicks.
#include <gtest/gtest.h>

#include <functional>
#include <windows.h>

#include "actions/exclusions.h"
#include "detection/scan_presets.h"
#include "actions/quarantines.h"
#include "actions/store_environment.h"
#include "actions/swap_crypt.h"
#include "foundation/file_funcs.h"
#include "foundation/text_codec.h"
#include "windows/helpers/window_helpers.h"
#include "foundation/program_folders.h"
#include "list_pages_fixture.h"
#include "page_check.h"
#include "protection/defence_lock.h"
#include "startup/realtime_shield_options.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/provocative_defence/frm_provocative_defence.h"
#include "windows/quarantine/quarantine_rows.h"
#include "windows/system_change_alert/frm_system_change_alert.h"

namespace {

namespace pd = basProvocativeDefence;

class Stores : public basStoreEnvironment::IUserStoreSettings {
 public:
  std::wstring folder;
  int32_t SystemLogMax() const override { return 500; }
  std::wstring TempPath() const override { return folder + L"tmp\\"; }
  std::wstring QuarantinePath() const override { return folder + L"Quarantine\\"; }
};

// True when another open of the file is refused.
bool Held(const std::wstring& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// True when window a lies above window b in the desktop's order.
bool Above(HWND a, HWND b) {
  for (HWND w = GetWindow(b, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
    if (w == a) return true;
  return false;
}

// Another program's window shown and activated over part of the target;
// a topmost one stays over it whatever the target does.
HWND CoverWith(HWND target, bool topmost) {
  RECT r{};
  GetWindowRect(target, &r);
  HWND cover = CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, L"Static", L"cover",
                               WS_POPUP | WS_BORDER, r.left + 40, r.top + 40, 240, 120, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(cover, SW_SHOW);
  SetForegroundWindow(cover);
  testing_support::PumpUntilIdle();
  return cover;
}

// The state of the "更多操作" menu's entry, read in the menu's own loop,
// which is then left with Escape.
UINT g_menu_entry = 0;
UINT g_menu_state = 0xFFFFFFFF;
void CALLBACK ReadMenuEntry(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  auto handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
  g_menu_state = GetMenuState(handle, g_menu_entry, MF_BYCOMMAND);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

class DefenceWindow : public testing::Test {
 protected:
  void SetUp() override {
    old_base_ = BaseFolder();
    SetBaseFolder(folder_.path());
    FileFuncs().MakePath(ConfigFolder());
    FileFuncs().MakePath(DataFolder());
    stores_.folder = folder_.path();
    FileFuncs().MakePath(stores_.QuarantinePath());
    basStoreEnvironment::SetUserStoreSettings(&stores_);
    basQuarantines::ResetQuarantines();
    basExcludeFiles::InitExcludeFiles();
    pd::PendingDefences().Clear();
    pd::SetDefenceFileLock(&lock_);
    options_ = basDefender::RealtimeShieldOptions();
    RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
    o.PendingDefenceAutoAction = 0;
    o.PendingDefenceAutoActionInterval = 0;
    o.PendingDefenceAutoActionAtClose = 0;
  }
  void TearDown() override {
    window_.AskClose = [](const std::wstring&, HWND) { return IDYES; };
    window_.Unload();
    for (const PendingFileRef& item : pd::PendingDefences().Items()) lock_.Unlock(item->File);
    pd::PendingDefences().Clear();
    pd::SetDefenceFileLock(nullptr);
    basDefender::RealtimeShieldOptions() = options_;
    basStoreEnvironment::SetUserStoreSettings(nullptr);
    SetBaseFolder(old_base_);
  }
  PendingFileRef Hold(const std::wstring& name, size_t size = 64) {
    const std::wstring file = folder_ / name;
    testing_support::WriteAll(file, std::string(size, 'x'));
    auto item = std::make_shared<cPendingFile>();
    item->File = file;
    item->FileSize = static_cast<int32_t>(size);
    item->MD5 = L"0123456789ABCDEF0123456789ABCDEF";
    EXPECT_TRUE(pd::AddPendingDefence(item, 2));
    EXPECT_TRUE(Held(file));
    return item;
  }
  void Open(const PendingFileRef& current) {
    window_.SetPendingFile(current);
    window_.Show();
    ASSERT_TRUE(window_.Loaded());
  }
  std::wstring Text(const wchar_t* name) { return page_check::TextOf(window_.Control(name)); }
  void Click(const wchar_t* name) {
    testing_support::PostClick(window_.Control(name), 5, 5);
    testing_support::PumpUntilIdle();
  }

  testing_support::TempFolder folder_;
  Stores stores_;
  pd::IDefenceFileLock& lock_ = pd::ProgramDefenceLock();
  std::wstring old_base_;
  RealtimeShieldOptionsRecord options_;
  frmProvocativeDefence window_;
};

TEST_F(DefenceWindow, ShowsTheHeldFileAndNavigates) {
  PendingFileRef a = Hold(L"a.exe");
  PendingFileRef b = Hold(L"b.exe");
  Open(b);
  EXPECT_EQ(window_.Position(), 1);
  EXPECT_EQ(Text(L"lblCount"), L"/ 2");
  EXPECT_EQ(Text(L"txtMD5"), L"MD5：0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Text(L"txtSignature"), L"数字签名：没有发现签名");
  EXPECT_EQ(Text(L"txtDetail").substr(0, 9), L"危险级别：很高\r\n");
  EXPECT_EQ(Text(L"txtResult"), L"请选择下面的操作");
  EXPECT_EQ(Text(L"cmdNext"), L"结束(&E)");
  EXPECT_TRUE(IsWindowEnabled(window_.Control(L"cmdPrevious")));
  EXPECT_TRUE(Held(b->File)) << "a shown file is held again";
  Click(L"cmdPrevious");
  EXPECT_EQ(window_.PendingFile(), a);
  EXPECT_EQ(Text(L"cmdNext"), L"下一个(&N)");
  EXPECT_FALSE(IsWindowEnabled(window_.Control(L"cmdPrevious")));
  // The MD5 picture switches the case.
  window_.ToggleMd5();
  EXPECT_EQ(Text(L"txtMD5"), L"MD5：0123456789ABCDEF0123456789ABCDEF");
  // No automatic action: no countdown.
  EXPECT_FALSE(IsWindowVisible(window_.Control(L"chkAutoDoAction")));
  EXPECT_FALSE(window_.CountdownRunning());
}

// A program signed with a self-made certificate (osslsigncode) shows its
// signer's name; the unsigned one above shows none.
TEST_F(DefenceWindow, ASignedProgramShowsItsSigner) {
  const std::wstring file = folder_ / L"signed.exe";
  ASSERT_TRUE(CopyFileW((testing_support::FixtureDir("windows") + L"signed_program\\signed.exe").c_str(),
                        file.c_str(), FALSE));
  auto item = std::make_shared<cPendingFile>();
  item->File = file;
  item->FileSize = static_cast<int32_t>(cFileFuncs().GetFileSize(file));
  item->MD5 = L"0123456789ABCDEF0123456789ABCDEF";
  ASSERT_TRUE(pd::AddPendingDefence(item, 2));
  Open(item);
  EXPECT_EQ(Text(L"txtSignature"), L"数字签名：Korvanta Test Signer");
}

TEST_F(DefenceWindow, CountdownDeletesAtTheLastTick) {
  RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  o.PendingDefenceAutoAction = 1;
  o.PendingDefenceAutoActionInterval = 3;
  PendingFileRef a = Hold(L"count.exe");
  Open(a);
  EXPECT_TRUE(IsWindowVisible(window_.Control(L"chkAutoDoAction")));
  EXPECT_TRUE(window_.CountdownRunning());
  window_.m_ucmAutoDoAction_Timer();
  EXPECT_EQ(Text(L"chkAutoDoAction"), L"2 秒后自动 删除");
  window_.m_ucmAutoDoAction_Timer();
  EXPECT_EQ(Text(L"chkAutoDoAction"), L"1 秒后自动 删除");
  EXPECT_TRUE(FileFuncs().DoesFileExist(a->File));
  window_.m_ucmAutoDoAction_Timer();
  EXPECT_FALSE(FileFuncs().DoesFileExist(a->File));
  EXPECT_EQ(a->State, pd::kStateDeleted);
  EXPECT_FALSE(window_.CountdownRunning());
  EXPECT_EQ(Text(L"txtResult").substr(0, 5), L"可疑威胁 ");
  // Nothing is left to do to the deleted file: its buttons go grey, and a
  // trust still asked for says what became of it, trusting nothing.
  for (const wchar_t* name : {L"cmdDelete", L"cmdTrust", L"cmdIngoreTemperory"})
    EXPECT_FALSE(IsWindowEnabled(window_.Control(name))) << name;
  window_.DoDefenceAction(pd::kDefenceActionTrust, false);
  EXPECT_EQ(Text(L"txtResult"), L"可疑威胁 该文件已经被删除。");
  EXPECT_EQ(basExcludeFiles::UserExcludeList().Find(basPathPattern::LowerPath(a->File)), -1);
}

// The countdown's deletion keeps the file in quarantine first; when no copy
// can be made nothing is deleted, the window says so and the file stays held.
TEST_F(DefenceWindow, CountdownDeletionKeepsACopyOrLeavesTheFileHeld) {
  RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  o.PendingDefenceAutoAction = 1;
  o.PendingDefenceAutoActionInterval = 1;
  PendingFileRef a = Hold(L"copied.exe");
  Open(a);
  window_.m_ucmAutoDoAction_Timer();
  EXPECT_FALSE(FileFuncs().DoesFileExist(a->File));
  EXPECT_EQ(a->State, pd::kStateDeleted);
  ASSERT_EQ(basQuarantines::Quarantines().Count(), 1);
  const QuarantineRecord kept = basQuarantines::Quarantines().Items[0];
  EXPECT_EQ(kept.SourcePath, a->File);
  EXPECT_EQ(kept.ThreatName, L"Heur/Sups.Malware.00000040");
  std::vector<uint8_t> back;
  ASSERT_EQ(basSwapCrypt::SwapCryptFileToBytes(kept.QuarantineFile, back), 3);
  EXPECT_EQ(back, std::vector<uint8_t>(64, 'x'));
  window_.Unload();

  // A file where the quarantine folder belongs: no copy, no deletion.
  const std::wstring quarantine = stores_.QuarantinePath();
  for (const QuarantineRecord& r : basQuarantines::Quarantines().Items)
    DeleteFileW(r.QuarantineFile.c_str());
  ASSERT_TRUE(RemoveDirectoryW(quarantine.c_str()));
  testing_support::WriteAll(quarantine.substr(0, quarantine.size() - 1), std::string("x"));
  PendingFileRef b = Hold(L"uncopied.exe");
  Open(b);
  window_.m_ucmAutoDoAction_Timer();
  EXPECT_TRUE(FileFuncs().DoesFileExist(b->File));
  EXPECT_EQ(b->State, pd::kStateHeld);
  EXPECT_TRUE(Held(b->File));
  EXPECT_EQ(Text(L"txtResult"), L"可疑威胁 删除失败(备份失败)");
}

TEST_F(DefenceWindow, ApplyToAllTrustsOnlyUndecidedFiles) {
  PendingFileRef a = Hold(L"one.exe");
  PendingFileRef ignored = Hold(L"ignored.exe");
  PendingFileRef b = Hold(L"two.exe");
  Open(a);
  // The second file is let go first.
  window_.SelectItem(1);
  Click(L"cmdIngoreTemperory");
  EXPECT_EQ(ignored->State, pd::kStateIgnored);
  EXPECT_FALSE(Held(ignored->File));
  window_.SelectItem(0);
  EXPECT_FALSE(Held(ignored->File)) << "an ignored file is not held again when shown";
  Click(L"chkApplyToRemains");
  Click(L"cmdTrust");
  EXPECT_EQ(a->State, pd::kStateTrusted);
  EXPECT_EQ(b->State, pd::kStateTrusted);
  EXPECT_EQ(ignored->State, pd::kStateIgnored);
  const basExcludeFiles::ExcludeList& user = basExcludeFiles::UserExcludeList();
  EXPECT_NE(user.Find(basPathPattern::LowerPath(a->File)), -1);
  EXPECT_NE(user.Find(basPathPattern::LowerPath(b->File)), -1);
  EXPECT_EQ(user.Find(basPathPattern::LowerPath(ignored->File)), -1);
  EXPECT_EQ(Text(L"txtResult"), L"可疑威胁 成功添加该文件到信任。");
  EXPECT_EQ(b->Result, L"可疑威胁 成功添加该文件到信任。");
}

TEST_F(DefenceWindow, QuarantineNamesTheSize) {
  PendingFileRef a = Hold(L"sized.exe", 4660);
  Open(a);
  window_.DoDefenceAction(pd::kDefenceActionQuarantine, false);
  EXPECT_EQ(a->State, pd::kStateQuarantined);
  EXPECT_FALSE(FileFuncs().DoesFileExist(a->File));
  basQuarantines::LoadQuarantines();
  ASSERT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
  EXPECT_EQ(basQuarantines::Quarantines().Items[0].ThreatName, L"Heur/Sups.Malware.00001234");
}

TEST_F(DefenceWindow, ClosingAsksAndTheTimeOutKeepsTheFilesHeld) {
  PendingFileRef a = Hold(L"keep1.exe");
  PendingFileRef b = Hold(L"keep2.exe");
  Open(a);
  std::wstring asked;
  int32_t answer = IDCANCEL;
  window_.AskClose = [&](const std::wstring& prompt, HWND) {
    asked = prompt;
    return answer;
  };
  SendMessageW(window_.hWnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked.substr(0, 6), L"还存在2个未");
  EXPECT_TRUE(window_.Loaded()) << "Cancel keeps the window";
  answer = 0;  // the count-down ran out
  SendMessageW(window_.hWnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window_.Loaded());
  EXPECT_EQ(pd::PendingDefences().Count(), 2);
  EXPECT_TRUE(Held(a->File));
  EXPECT_TRUE(Held(b->File));
  // Shown again and let go with Yes: both files are free.
  Open(b);
  answer = IDYES;
  SendMessageW(window_.hWnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(pd::PendingDefences().Count(), 0);
  EXPECT_FALSE(Held(a->File));
  EXPECT_FALSE(Held(b->File));
}

// A window shown over it (a held file handed over again, a countdown
// starting for another file) and the system-change alert, which raises
// itself at every change it shows: the behaviour-defence alert stays in front.
TEST_F(DefenceWindow, ComesToTheFrontAboveTheChangeAlert) {
  RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  o.PendingDefenceAutoAction = pd::kDefenceActionIgnore;
  o.PendingDefenceAutoActionInterval = 30;
  // The program's own window: the change alert knows that one.
  frmProvocativeDefence& program = ProvocativeDefenceWindow();
  program.AskClose = [](const std::wstring&, HWND) { return IDYES; };
  PendingFileRef a = Hold(L"front1.exe");
  program.SetPendingFile(a);
  program.Show();
  const HWND defence = program.hWnd();
  ASSERT_TRUE(defence);
  const HWND other = CoverWith(defence, false);
  ASSERT_TRUE(Above(other, defence));
  PendingFileRef b = Hold(L"front2.exe");
  program.SetPendingFile(b);
  program.Show();
  program.LoadItems();
  EXPECT_TRUE(Above(defence, other)) << "shown again for a new held file";
  SetForegroundWindow(other);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(Above(other, defence));
  program.SelectItem(0);
  EXPECT_TRUE(program.CountdownRunning());
  EXPECT_TRUE(Above(defence, other)) << "its countdown starts";
  for (const wchar_t* name : {L"kvfront1", L"kvfront2"}) {
    frmSystemChangeAlert* alert = frmSystemChangeAlert::Open(nullptr, 0, 1, name, L"c:\\x.exe");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(IsWindowVisible(alert->hWnd()));
    EXPECT_TRUE(Above(defence, alert->hWnd())) << name;
  }
  frmSystemChangeAlert::UnloadCurrent();
  DestroyWindow(other);
  program.Unload();
  testing_support::PumpUntilIdle();
}

// While another window covers it the countdown waits; uncovered it goes on
// and quarantines. The quarantined file then has no command left (buttons
// grey, 隔离 greyed in the menu), and its quarantine record says real-time
// protection found it.
TEST_F(DefenceWindow, ACoveredCountdownWaitsAndAQuarantinedFileHasNoCommands) {
  RealtimeShieldOptionsRecord& o = basDefender::RealtimeShieldOptions();
  o.PendingDefenceAutoAction = pd::kDefenceActionQuarantine;
  o.PendingDefenceAutoActionInterval = 2;
  PendingFileRef a = Hold(L"covered.exe");
  Open(a);
  ASSERT_TRUE(window_.CountdownRunning());
  const HWND cover = CoverWith(window_.hWnd(), true);
  for (int tick = 0; tick < 3; ++tick) window_.m_ucmAutoDoAction_Timer();
  EXPECT_EQ(a->State, pd::kStateHeld);
  EXPECT_TRUE(Held(a->File));
  EXPECT_TRUE(window_.CountdownRunning()) << "it waits, it is not stopped";
  DestroyWindow(cover);
  testing_support::PumpUntilIdle();
  window_.m_ucmAutoDoAction_Timer();
  EXPECT_EQ(Text(L"chkAutoDoAction"), L"1 秒后自动 隔离");
  window_.m_ucmAutoDoAction_Timer();
  ASSERT_EQ(a->State, pd::kStateQuarantined);
  EXPECT_FALSE(FileFuncs().DoesFileExist(a->File));
  for (const wchar_t* name : {L"cmdDelete", L"cmdTrust", L"cmdIngoreTemperory"})
    EXPECT_FALSE(IsWindowEnabled(window_.Control(name))) << name;
  EXPECT_TRUE(IsWindowEnabled(window_.Control(L"cmdNext")));
  // A real click on 更多操作: its 隔离 entry is greyed.
  g_menu_entry = 2103;  // 隔离(&Q)
  g_menu_state = 0xFFFFFFFF;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadMenuEntry);
  ASSERT_TRUE(list_pages::ClickCentre(window_.Control(L"cmdMore")));
  EXPECT_TRUE(list_pages::Pump([] { return g_menu_state != 0xFFFFFFFF; }));
  KillTimer(nullptr, timer);
  EXPECT_TRUE(g_menu_state & MF_GRAYED) << g_menu_state;
  // The record as stored.
  basQuarantines::LoadQuarantines();
  ASSERT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
  EXPECT_EQ(basQuarantines::Quarantines().Items[0].ScanMethod, basCoreEngine::kScanMethodRealtime);
}

// A file deleted by a click on 删除 is kept in quarantine first; the
// quarantine list names that copy real-time protection's, as it does the
// file the defence quarantines.
TEST_F(DefenceWindow, ACopyKeptBeforeADeletionIsListedAsRealTimeProtections) {
  PendingFileRef a = Hold(L"clicked.exe");
  Open(a);
  ASSERT_TRUE(list_pages::ClickCentre(window_.Control(L"cmdDelete")));
  ASSERT_TRUE(list_pages::Pump([&] { return a->State == pd::kStateDeleted; }))
      << text::ToUtf8(Text(L"txtResult"));
  EXPECT_FALSE(FileFuncs().DoesFileExist(a->File));
  basQuarantines::LoadQuarantines();
  ASSERT_EQ(basQuarantines::Quarantines().Items.size(), 1u);
  const QuarantineRecord& kept = basQuarantines::Quarantines().Items[0];
  EXPECT_EQ(kept.SourcePath, a->File);
  EXPECT_EQ(quarantine_page::RowTexts(kept, 0)[quarantine_page::kColScanMethod], L"实时保护");
}

}  // namespace

namespace {

// The window of a held file that comes while a message box of ours waits
// for the user goes behind that box, which then still takes the user's click.
TEST_F(DefenceWindow, AHeldFileComingWhileAMessageBoxWaitsStaysBehindIt) {
  PendingFileRef a = Hold(L"boxed.exe");
  static std::function<void(UINT_PTR)> on_tick;
  HWND box = nullptr;
  bool shown = false, behind = false, clicked = false;
  on_tick = [&](UINT_PTR id) {
    box = basHelper::WaitingMessageBox();
    if (!box) return;
    KillTimer(nullptr, id);
    Open(a);
    HWND form = window_.hWnd();
    shown = IsWindowVisible(form) != FALSE;
    for (HWND w = GetWindow(form, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
      if (w == box) behind = true;
    clicked = list_pages::ClickCentre(GetDlgItem(box, IDOK));
  };
  SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR id, DWORD) { on_tick(id); });
  // A click that never came ends the box after a while, and the test fails.
  static HWND* waiting;
  static bool late;
  waiting = &box;
  late = false;
  const UINT_PTR guard = SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) {
    if (*waiting && IsWindow(*waiting)) {
      late = true;
      PostMessageW(*waiting, WM_COMMAND, IDOK, 0);
    }
  });
  const int answer = MessageBoxW(nullptr, L"请确认", L"卫犀(Korvanta)", MB_OK);
  KillTimer(nullptr, guard);
  on_tick = nullptr;
  EXPECT_FALSE(late) << "the click did not answer the box";
  ASSERT_NE(box, nullptr) << "the box was never found waiting";
  EXPECT_TRUE(shown) << "the held file's window was not shown";
  EXPECT_TRUE(behind) << "the held file's window covers the message box";
  EXPECT_TRUE(clicked);
  EXPECT_EQ(answer, IDOK);
}

}  // namespace
