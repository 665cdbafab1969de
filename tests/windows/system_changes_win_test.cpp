// The registry snapshot over the real registry of the test prefix, changed by
// Wine's own "reg", and the system-changes window it fills: rows, blocks
// undone after their backup (restored by "regedit /S" and read back by "reg
// query"), remembered decisions in the real store, the Startup folder.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/auto_action_lists.h"
#include "actions/store_environment.h"
#include "actions/threat_action.h"
#include "controls/listview/listview.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "inspection/autostart.h"
#include "inspection/inspection_tools_win.h"
#include "list_pages_fixture.h"
#include "protection/registry_snapshot.h"
#include "startup/realtime_shield_options.h"
#include "support/gui_support.h"
#include "windows/main/app_run_state.h"
#include "windows/system_changes/frm_system_changes.h"
#include "windows/system_changes/system_change_rows.h"

namespace {

using inspection_test::RegData;
using inspection_test::RegQuery;
using inspection_test::RunTool;
using namespace system_changes;

// Kept without a root, because the Win32 calls and Change take the root separately while the
// reg.exe paths below need it as a prefix.
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kRunPath = L"HKCU\\" + kRun;
const std::wstring kMain = L"Software\\Microsoft\\Internet Explorer\\Main";
const std::wstring kUserMain = L"HKCU\\" + kMain;
const std::wstring kMachineMain = L"HKLM\\" + kMain;
// The browser values the tests change, put back afterwards.
const wchar_t* const kTouched[] = {L"Start Page", L"Local Page", L"HomePage", L"Window Title"};

// Key, name and data are put between quotes as they are, so data with quotes of its own or a
// trailing backslash would break the command line. With no /t the value is a REG_SZ, and /f
// overwrites an existing value without asking.
void RegAdd(const std::wstring& key, const std::wstring& name, const std::wstring& data) {
  RunTool(L"reg.exe add \"" + key + L"\" /v \"" + name + L"\" /d \"" + data + L"\" /f");
}
void RegDelete(const std::wstring& key, const std::wstring& name) {
  RunTool(L"reg.exe delete \"" + key + L"\" /v \"" + name + L"\" /f");
}
std::string Ansi(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// The folder must end in a backslash, since TempPath only appends "tmp\" to it. The store
// environment is given this object's address, so it has to stay alive until TearDown sets the
// pointer back to null.
class Settings : public basStoreEnvironment::IUserStoreSettings {
 public:
  std::wstring quarantine;
  int32_t SystemLogMax() const override { return 500; }
  std::wstring TempPath() const override { return quarantine + L"tmp\\"; }
  std::wstring QuarantinePath() const override { return quarantine; }
};

// The window, the snapshot, the options, the remembered actions and the registry itself are shared
// by the whole test process. SetUp therefore brings them to a known start and TearDown takes back
// what the tests changed. The recorders queued_ and logs_ and the counters ie_ and autostarts_
// hold what one test caused.
class SystemChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.quarantine = quarantine_.path() + L"\\";
    basStoreEnvironment::SetUserStoreSettings(&settings_);
    basSystemChangeAutoActions::LoadSystemChangeAutoActions();
    backups_ = backup_folder_.path() + L"\\";
    // The source captures this test object, so TearDown must replace it before the object is
    // destroyed. Only the backup path is set; the other fields keep their defaults.
    basCoreEngine::SetActionEnvironmentSource([this] {
      basCoreEngine::ActionEnvironment e;
      e.RegistryBackupPath = backups_;
      return e;
    });
    // Kept and put back through the platform directly: "reg" only acts in the tests.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      for (const wchar_t* name : kTouched) saved_.push_back({root, name, Read(root, name)});
    // The whole record is copied, so that TearDown can put every option back with one assignment,
    // including any that a later test may change.
    options_ = basDefender::RealtimeShieldOptions();
    basDefender::RealtimeShieldOptions().ShieldAutoStart = -1;
    basDefender::RealtimeShieldOptions().ShieldIESettings = -1;
    frmSystemChanges& w = SystemChangesWindow();
    // Unloaded first, so that a window left over from an earlier test does not bring its rows into
    // this one.
    w.Unload();
    // An entry is the content number, a space and the file, for example "4 c:\x.exe" for a Run
    // value. The third argument is not recorded.
    w.AddPendingFile = [this](const std::wstring& file, int32_t content, int32_t) {
      queued_.push_back(std::to_wstring(content) + L" " + file);
    };
    // Recorded in the same way with the log type in front, so the tests compare type and text in
    // one string.
    w.AddLog = [this](const std::wstring& text, int32_t type) {
      logs_.push_back(std::to_wstring(type) + L" " + text);
    };
    // The snapshot of the start of protection, both watches on.
    snapshot().BuildAutoStartupSnapshot();
    snapshot().AddBrowserSnapshot(true);
    snapshot().AddBrowserSnapshot(false);
    // The first comparison of a browser key takes every value as new.
    Change(kHkeyCurrentUser, kMain + L"\\");
    Change(kHkeyLocalMachine, kMain + L"\\");
    // Drops the rows that the two priming comparisons may have listed; the next list() call loads
    // the window again. The two callbacks stay set, which is why the recorders and counters are
    // emptied only now.
    w.Unload();
    queued_.clear();
    logs_.clear();
    ie_ = autostarts_ = 0;
  }
  void TearDown() override {
    frmSystemChanges& w = SystemChangesWindow();
    w.Unload();
    // Both callbacks capture this test object and the window outlives it, so they must not stay
    // behind.
    w.AddPendingFile = nullptr;
    w.AddLog = nullptr;
    // Deleting a name that a test did not create just returns an error, which is ignored. A test
    // that adds a Run value under a new name has to add that name here too.
    for (const wchar_t* name : {L"korvanta_t", L"korvanta_u", L"korvanta_a", L"korvanta_b"})
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kRun.c_str(), name);
    // A value that was absent before is deleted, not written back empty. The size is in bytes and
    // includes the terminating null: "about:blank" has 11 characters, so 24 bytes are written.
    for (const Saved& s : saved_) {
      if (!s.present)
        RegDeleteKeyValueW(s.root, kMain.c_str(), s.name.c_str());
      else
        RegSetKeyValueW(s.root, kMain.c_str(), s.name.c_str(), REG_SZ, s.data.c_str(),
                        static_cast<DWORD>((s.data.size() + 1) * sizeof(wchar_t)));
    }
    basDefender::RealtimeShieldOptions() = options_;
    basCoreEngine::SetActionEnvironmentSource(nullptr);
    // Removing entry 0 moves the rest down, so the loop takes the first one until none is left.
    while (basSystemChangeAutoActions::SystemChangeAutoActions().Count() > 0)
      basSystemChangeAutoActions::RemoveSystemChangeAutoAction(0);
    basStoreEnvironment::SetUserStoreSettings(nullptr);
    // Lets messages still waiting in the queue run now instead of in the next test.
    testing_support::PumpUntilIdle();
  }

  static basRegistrySnapshot::cRegistrySnapshot& snapshot() {
    return basRegistrySnapshot::ShieldSnapshot();
  }
  // A change event as the monitor reports it; the window gets what it shows.
  void Change(RegistryClass root, const std::wstring& key) {
    // Only the callback for shown changes is filled in. It hands the lines to the window along
    // with ie_ and autostarts_, which AddChanges raises. When the snapshot finds nothing to
    // report, list and counters stay as they were.
    basRegistrySnapshot::SnapshotOutput out;
    out.ShowSystemChanges = [this](int32_t kind, int32_t index,
                                   const std::vector<std::wstring>& lines) {
      SystemChangesWindow().AddChanges(kind, index, lines, ie_, autostarts_);
    };
    snapshot().HandleRegistryChange(root, key, true, true, out);
  }
  // Load comes first because the window may have been unloaded, as it is at the end of SetUp.
  // Calling it on a loaded window keeps the rows, so the tests can call list() as often as they
  // like. A reference from here should not be kept across an Unload.
  controls::ucListView& list() {
    SystemChangesWindow().Load();
    return *SystemChangesWindow().List();
  }
  // Reads the texts back from the list control, so a comparison covers what the window really
  // holds, including the raw key columns.
  std::vector<std::wstring> Row(int32_t row) {
    std::vector<std::wstring> texts;
    for (int32_t c = 0; c < kColumnCount; ++c) texts.push_back(list().SubItemText(row, c));
    return texts;
  }
  void Press(int32_t button) { list_pages::Press(*SystemChangesWindow().Toolbar(), button); }
  // The backup files made, in the day folders of the backup folder.
  std::vector<std::wstring> BackupFiles() {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW day{};
    HANDLE days = FindFirstFileW((backups_ + L"*").c_str(), &day);
    // No search handle was opened, so there is nothing to close and the result is empty.
    if (days == INVALID_HANDLE_VALUE) return files;
    do {
      // Skips plain files and the "." and ".." entries. In a do-while loop, continue jumps to the
      // condition, so FindNextFileW still moves on to the next entry.
      if (!(day.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || day.cFileName[0] == L'.') continue;
      const std::wstring folder = backups_ + day.cFileName + L"\\";
      WIN32_FIND_DATAW f{};
      HANDLE h = FindFirstFileW((folder + L"*.reg").c_str(), &f);
      // A day folder without any .reg file ends here, before an inner handle exists.
      if (h == INVALID_HANDLE_VALUE) continue;
      // The first file was already delivered by FindFirstFileW, so it has to be taken before
      // FindNextFileW overwrites f.
      do files.push_back(folder + f.cFileName);
      while (FindNextFileW(h, &f));
      FindClose(h);
    } while (FindNextFileW(days, &day));
    FindClose(days);
    return files;
  }

  // The present flag keeps a missing value apart from an empty one. TearDown deletes in the first
  // case and writes in the second.
  struct Saved {
    HKEY root;
    std::wstring name;
    std::pair<bool, std::wstring> value;
    bool present = false;
    std::wstring data;
    Saved(HKEY r, std::wstring n, std::pair<bool, std::wstring> v)
        : root(r), name(std::move(n)), present(v.first), data(std::move(v.second)) {}
  };
  static std::pair<bool, std::wstring> Read(HKEY root, const wchar_t* name) {
    wchar_t buf[2048];
    // RegGetValueW takes the size in bytes, here 4096 for 2048 characters. It also makes sure that
    // a string it returns is null-terminated, so buf can be used without looking at size.
    DWORD size = sizeof(buf);
    if (RegGetValueW(root, kMain.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
      return {false, L""};
    return {true, buf};
  }
  list_pages::StoreFolder stores_;  // the stores' own base folder
  // Two separate folders, so BackupFiles finds registry backups and nothing from the quarantine.
  testing_support::TempFolder quarantine_, backup_folder_;
  Settings settings_;
  std::wstring backups_;
  std::vector<Saved> saved_;
  RealtimeShieldOptionsRecord options_;
  std::vector<std::wstring> queued_, logs_;
  // Running totals over all changes since SetUp. They count reported changes, not rows, so they
  // can exceed the number of rows.
  int32_t ie_ = 0, autostarts_ = 0;
};

TEST_F(SystemChangesTest, RunValueIsListedOnceAndQueued) {
  RegAdd(kRunPath, L"korvanta_t", L"c:\\x.exe");
  Change(kHkeyCurrentUser, kRun + L"\\");
  ASSERT_EQ(list().Count(), 1);
  // The change comes in as kind 0 and index 1, seen here as the texts "1" and "0" in the index and
  // kind columns.
  EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"korvanta_t", L"注册表(自动启动)", L"c:\\x.exe",
                                               L"1", L"0", L"korvanta_t", L"c:\\x.exe"}));
  // New rows start checked, so Block and Accept act on them without a further click.
  EXPECT_TRUE(list().ItemChecked(0));
  EXPECT_EQ(list().ColumnText(0), L"名称 共(1)");
  EXPECT_EQ(autostarts_, 1);
  // The file is searched for instead of comparing the whole queue, so other queued entries do not
  // matter.
  EXPECT_NE(std::find(queued_.begin(), queued_.end(), L"4 c:\\x.exe"), queued_.end());
  // A second change of the key lists only what is new.
  RegAdd(kRunPath, L"korvanta_u", L"c:\\u.exe");
  Change(kHkeyCurrentUser, kRun + L"\\");
  // The first change was taken into the snapshot, so korvanta_t is not reported again and the new
  // row lands at position 1.
  ASSERT_EQ(list().Count(), 2);
  EXPECT_EQ(list().SubItemText(1, kColKey), L"korvanta_u");
  // A removed value and a key nobody watches report nothing.
  RegDelete(kRunPath, L"korvanta_u");
  Change(kHkeyCurrentUser, kRun + L"\\");
  RegAdd(L"HKCU\\Software\\KorvantaUnwatched", L"korvanta_t", L"c:\\x.exe");
  Change(kHkeyCurrentUser, L"Software\\KorvantaUnwatched");
  RunTool(L"reg.exe delete HKCU\\Software\\KorvantaUnwatched /f");
  // The row of korvanta_u stays although its value is gone: a removal neither adds a row nor takes
  // one away.
  EXPECT_EQ(list().Count(), 2);
  EXPECT_EQ(autostarts_, 2);
}

TEST_F(SystemChangesTest, BrowserValuesByTheirRulesAndKindTwoUpdatesTheRow) {
  // Whether a browser value is listed depends on its name as well as its data. The blank page is
  // accepted for Start Page, and HomePage is passed over even with a foreign address, while Local
  // Page is listed with the same ABOUT:BLANK.
  RegAdd(kUserMain, L"Start Page", L"ABOUT:BLANK");
  RegAdd(kUserMain, L"HomePage", L"http://bad.example/");
  Change(kHkeyCurrentUser, kMain + L"\\");
  EXPECT_EQ(list().Count(), 0);
  RegAdd(kUserMain, L"Local Page", L"ABOUT:BLANK");
  Change(kHkeyCurrentUser, kMain + L"\\");
  ASSERT_EQ(list().Count(), 1);
  EXPECT_EQ(list().SubItemText(0, kColKey), L"Local Page");
  EXPECT_EQ(list().SubItemText(0, kColKind), L"1");
  EXPECT_EQ(list().SubItemText(0, kColLocation), L"注册表(当前用户IE设置)");
  // The machine's value of the same name updates that row.
  RegAdd(kMachineMain, L"Local Page", L"ABOUT:BLANK");
  Change(kHkeyLocalMachine, kMain + L"\\");
  // The row's kind goes from 1 to 2 and its location to the machine's key, with no second row.
  // Both changes were counted, hence 2 in ie_ for one row.
  ASSERT_EQ(list().Count(), 1);
  EXPECT_EQ(list().SubItemText(0, kColKind), L"2");
  EXPECT_EQ(list().SubItemText(0, kColLocation), L"注册表(本机IE设置)");
  EXPECT_EQ(ie_, 2);
}

TEST_F(SystemChangesTest, BlockRemovesTheValueAndItsBackupRestoresIt) {
  list_pages::Messages answers;  // Yes to block, then No to remembering
  RegAdd(kRunPath, L"korvanta_t", L"c:\\x.exe /run");
  Change(kHkeyCurrentUser, kRun + L"\\");
  ASSERT_EQ(list().Count(), 1);
  // The hook answers Yes to the first question and No to each later one. It holds n by reference,
  // so it must not be called once the test has returned.
  int n = 0;
  page_parts::SetMessageHook([&n](const std::wstring&, UINT) { return n++ == 0 ? IDYES : IDNO; });
  Press(frmSystemChanges::kBlock);
  EXPECT_EQ(list().Count(), 0);
  // RegData gives an empty text for a name that the query output does not contain, so this shows
  // that the value is gone.
  EXPECT_EQ(RegData(RegQuery(kRunPath), "korvanta_t"), "");
  // Because of the No to the second question, the block applies once and leaves no rule behind.
  EXPECT_EQ(basSystemChangeAutoActions::SystemChangeAutoActions().Count(), 0);
  const std::vector<std::wstring> files = BackupFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(inspection_test::RunTool(L"regedit.exe /S \"" + files[0] + L"\""), "");
  // The command comes back with its argument, so the backup was written while the original value
  // was still in place.
  EXPECT_EQ(RegData(RegQuery(kRunPath), "korvanta_t"), "c:\\x.exe /run");
  EXPECT_EQ(SystemChangesWindow().Description(), L"没有发现系统修改！");
}

TEST_F(SystemChangesTest, BrowserBlockBacksUpTheValuesBeforeTheDefaults) {
  list_pages::Messages answers;
  RegAdd(kUserMain, L"Window Title", L"Hijacked");
  RegAdd(kUserMain, L"Start Page", L"http://bad.example/");
  Change(kHkeyCurrentUser, kMain + L"\\");
  ASSERT_EQ(list().Count(), 2);
  answers.answer = IDYES;
  int n = 0;
  page_parts::SetMessageHook([&n](const std::wstring&, UINT) { return n++ == 0 ? IDYES : IDNO; });
  // Leaves one of the two rows checked. Blocking removes just that row, yet the checks below show
  // that both browser values go back to their defaults.
  list().SetItemChecked(1, false);
  Press(frmSystemChanges::kBlock);
  EXPECT_EQ(list().Count(), 1);
  const std::string shown = RegQuery(kUserMain);
  EXPECT_EQ(RegData(shown, "Window Title"), "Internet Explorer");
  EXPECT_EQ(RegData(shown, "Start Page"), "about:blank");
  const std::vector<std::wstring> files = BackupFiles();
  // One file holds both old values, including that of the unchecked row. A backup limited to the
  // checked row could not undo the reset.
  ASSERT_EQ(files.size(), 1u);
  RunTool(L"regedit.exe /S \"" + files[0] + L"\"");
  const std::string restored = RegQuery(kUserMain);
  EXPECT_EQ(RegData(restored, "Window Title"), "Hijacked");
  EXPECT_EQ(RegData(restored, "Start Page"), "http://bad.example/");
}

TEST_F(SystemChangesTest, AcceptRememberedIgnoresTheSameChangeLater) {
  list_pages::Messages answers;  // Yes to both questions
  RegAdd(kRunPath, L"korvanta_t", L"c:\\x.exe");
  Change(kHkeyCurrentUser, kRun + L"\\");
  ASSERT_EQ(list().Count(), 1);
  Press(frmSystemChanges::kAccept);
  // The first question is about the checked rows and the second about remembering the answer.
  ASSERT_EQ(answers.shown.size(), 2u);
  EXPECT_EQ(answers.shown[0], L"您真的要允许勾选了的项目吗？");
  EXPECT_EQ(list().Count(), 0);
  int32_t action = -1;
  basSystemChangeAutoActions::LoadSystemChangeAutoActions();  // read back from the file
  // The result is the position of the rule, so 0 is a hit too. The lookup in capitals shows that
  // names are compared without regard to case. Action 1 is the accepted one; the blocking rules in
  // the next test use 2.
  EXPECT_GE(basSystemChangeAutoActions::FindSystemChangeAutoAction(0, 1, L"KORVANTA_T", action), 0);
  EXPECT_EQ(action, 1);
  // Same name but different data: the rule goes by kind, index and name, so it covers this change
  // too.
  RegAdd(kRunPath, L"korvanta_t", L"c:\\y.exe");
  Change(kHkeyCurrentUser, kRun + L"\\");
  EXPECT_EQ(list().Count(), 0);
  EXPECT_EQ(logs_, (std::vector<std::wstring>{L"4 根据规则，忽略"}));
  // An ignored change leaves the list empty and the value in the registry, but its file is still
  // queued.
  EXPECT_NE(std::find(queued_.begin(), queued_.end(), L"4 c:\\y.exe"), queued_.end());
  EXPECT_EQ(RegData(RegQuery(kRunPath), "korvanta_t"), "c:\\y.exe");
}

TEST_F(SystemChangesTest, AutomaticBlocksOfOneChangeShareOneBackup) {
  // Action 2 makes the window block without asking, so this test needs no answers to questions.
  // The rules must be in place before the change is reported.
  basSystemChangeAutoActions::AddSystemChangeAutoAction(0, 1, L"korvanta_a", L"", 2);
  basSystemChangeAutoActions::AddSystemChangeAutoAction(0, 1, L"korvanta_b", L"", 2);
  RegAdd(kRunPath, L"korvanta_a", L"c:\\a.exe");
  RegAdd(kRunPath, L"korvanta_b", L"c:\\b.exe");
  Change(kHkeyCurrentUser, kRun + L"\\");
  EXPECT_EQ(list().Count(), 0);
  // Each blocked value logs two lines, first what was blocked and then that a rule did it. The
  // comparison is exact, so the order of the two values counts as well.
  EXPECT_EQ(logs_, (std::vector<std::wstring>{
                       L"5 手工禁止自动启动(注册表)：korvanta_a", L"5 根据规则，自动禁止",
                       L"5 手工禁止自动启动(注册表)：korvanta_b", L"5 根据规则，自动禁止"}));
  const std::string shown = RegQuery(kRunPath);
  EXPECT_EQ(RegData(shown, "korvanta_a"), "");
  EXPECT_EQ(RegData(shown, "korvanta_b"), "");
  const std::vector<std::wstring> files = BackupFiles();
  // Both values arrive in one change event, and their blocks go into the same file. Importing that
  // single file has to bring back both.
  ASSERT_EQ(files.size(), 1u);
  RunTool(L"regedit.exe /S \"" + files[0] + L"\"");
  const std::string restored = RegQuery(kRunPath);
  EXPECT_EQ(RegData(restored, "korvanta_a"), "c:\\a.exe");
  EXPECT_EQ(RegData(restored, "korvanta_b"), "c:\\b.exe");
}

TEST_F(SystemChangesTest, StartupFolderFileIsListedAndBlockingDeletesIt) {
  list_pages::Messages answers;
  int n = 0;
  page_parts::SetMessageHook([&n](const std::wstring&, UINT) { return n++ == 0 ? IDYES : IDNO; });
  const std::wstring folder = SystemAutoStartup().CurrentUserMenuStartup();
  // The Startup folder may not exist yet for the test user, and writing the file needs it.
  os::MakeFolders(folder);
  const std::wstring file = folder + L"\\korvanta_drop.exe";
  testing_support::WriteAll(file, std::string("MZ"));
  // No registry event is involved, so the line goes straight to the window: kind 3 with a bare
  // path as its text. The result 1 agrees with the one row added.
  ASSERT_EQ(SystemChangesWindow().AddChanges(3, 1, {file}, ie_, autostarts_), 1);
  ASSERT_EQ(list().Count(), 1);
  EXPECT_EQ(list().SubItemText(0, kColLocation), L"文件(自动启动)");
  EXPECT_EQ(list().SubItemText(0, kColKey), L"korvanta_drop.exe");
  // A file from the Startup folder is queued with content number 2, where a command from a Run
  // value has 4.
  EXPECT_EQ(queued_, (std::vector<std::wstring>{L"2 " + file}));
  Press(frmSystemChanges::kBlock);
  EXPECT_EQ(list().Count(), 0);
  // For this kind, blocking removes the file itself from the folder, not just its row.
  EXPECT_FALSE(FileFuncs().DoesFileExist(file));
}

TEST_F(SystemChangesTest, CommandsFollowTheRowsAndRowsSurviveClose) {
  // The comma operator runs list() first, which loads the window, so that Toolbar() has a toolbar
  // to return.
  controls::ucToolbar& bar = *(list(), SystemChangesWindow().Toolbar());
  EXPECT_EQ(SystemChangesWindow().Description(), L"没有发现系统修改！");
  // Without rows, only the options and close buttons are enabled. Numbers 6 and 10 are left out of
  // the check.
  for (int32_t b = 1; b <= 11; ++b) {
    if (b == 6 || b == 10) continue;
    EXPECT_EQ(bar.ButtonEnabled(b),
              b == frmSystemChanges::kOptions || b == frmSystemChanges::kClose)
        << b;
  }
  RegAdd(kRunPath, L"korvanta_t", L"c:\\x.exe");
  Change(kHkeyCurrentUser, kRun + L"\\");
  EXPECT_EQ(SystemChangesWindow().Description(), L"注意：发现系统修改！");
  EXPECT_TRUE(bar.ButtonEnabled(frmSystemChanges::kBlock));
  // Kept to show further down that closing and showing again use the same window and do not create
  // a new one.
  HWND form = SystemChangesWindow().hWnd();
  SystemChangesWindow().Show();
  // Waits for the window to become visible first; otherwise the check after WM_CLOSE could pass
  // without the window ever having been shown.
  ASSERT_TRUE(testing_support::PumpUntil([form] { return IsWindowVisible(form) != FALSE; }));
  SendMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(form));
  basSystemChanges::ShowSystemChangesEx();
  EXPECT_TRUE(IsWindowVisible(form));
  EXPECT_EQ(SystemChangesWindow().hWnd(), form);
  EXPECT_EQ(list().Count(), 1);
  // Ctrl+D accepts (its question comes), a double click shows details.
  {
    list_pages::Messages answers;
    answers.answer = IDNO;
    // The window's key handler as its window procedure calls it: Ctrl+D
    // accepts, another modifier state does nothing.
    int16_t key = 'D';
    SystemChangesWindow().KeyDown(key, controls::kCtrlMask | controls::kShiftMask);
    EXPECT_EQ(key, 'D');
    SystemChangesWindow().KeyDown(key, controls::kCtrlMask);
    // The key is passed by reference, and a handled key is set to 0. With Shift held as well it
    // stays 'D', since the modifiers must be exactly Ctrl.
    EXPECT_EQ(key, 0);
    // Just one question appears: after No there is nothing to remember, and the row remains for
    // the double click below.
    EXPECT_EQ(answers.shown, (std::vector<std::wstring>{L"您真的要允许勾选了的项目吗？"}));
  }
  std::vector<std::wstring> details;
  SystemChangesWindow().ShowAlert =
      [&details](int32_t kind, int32_t index, const std::wstring& name, const std::wstring& value) {
        details.push_back(std::to_wstring(kind) + L" " + std::to_wstring(index) + L" " + name +
                          L" " + value);
      };
  list_pages::DoubleClickRowMessage(list(), 0);
  // The callback holds the local details by reference, so it is taken off as soon as the click has
  // been handled.
  SystemChangesWindow().ShowAlert = nullptr;
  EXPECT_EQ(details, (std::vector<std::wstring>{L"0 1 korvanta_t c:\\x.exe"}));
  // While the program exits, closing unloads the window.
  AppRunState().ExitRequested = true;
  SendMessageW(form, WM_CLOSE, 0, 0);
  // Reset at once, because the run state is shared and a later close would otherwise unload the
  // window instead of hiding it.
  AppRunState().ExitRequested = false;
  EXPECT_FALSE(SystemChangesWindow().Loaded());
}

}  // namespace
