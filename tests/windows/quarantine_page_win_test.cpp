// The quarantine page hosted in the page frame over a real quarantine: files
// quarantined by the program's own threat action, restored, cleaned and
// deleted from the page through its toolbar, menus and keys, and read back
// from the disk, the quarantine list and the history store.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "history_page_fixture.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/helpers/shell_commands.h"
#include "windows/main/main_window_services.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/shield_page/shield_page.h"

namespace {

using list_pages::Column;
using namespace quarantine_page;

// The page's messages answered in order (Yes once the script ends) and kept.
struct Script {
  // The text is stored before an answer is picked, so messages beyond the scripted answers are
  // kept as well.
  std::vector<std::wstring> shown;
  std::deque<int> answers;
  // The hook holds this object's address, so a Script must stay where it was built. The destructor
  // clears the hook instead of restoring an earlier one, so two Scripts must not overlap.
  Script() {
    page_parts::SetMessageHook([this](const std::wstring& text, UINT) {
      shown.push_back(text);
      if (answers.empty()) return IDYES;
      const int a = answers.front();
      answers.pop_front();
      return a;
    });
  }
  ~Script() { page_parts::SetMessageHook(nullptr); }
};

// Answers a zero time when the file cannot be opened. That lies far from the times the fixture
// sets, so a missing file fails the comparison.
FILETIME Written(const std::wstring& path) {
  FILETIME t{};
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return t;
  GetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
  return t;
}

// FILETIME counts steps of 100 nanoseconds, so a limit of 10000000 means one second. The smaller
// value is taken from the larger because an unsigned difference would wrap: 5 and 8 give 3 in
// either order.
uint64_t Distance(FILETIME a, FILETIME b) {
  const uint64_t x = (uint64_t{a.dwHighDateTime} << 32) | a.dwLowDateTime;
  const uint64_t y = (uint64_t{b.dwHighDateTime} << 32) | b.dwLowDateTime;
  return x > y ? x - y : y - x;
}

// The newest history entry of kind 0, read back from the store's file.
bool LastHistory(HistoryEntryRecord& entry, int32_t* count = nullptr) {
  // The histories are loaded again first, so that the entry comes from the file and not from what
  // the page left in memory.
  basHistories::LoadHistories();
  basHistories::OpenHistories();
  // Read between opening and closing the store; the pointer may be left out when only the entry
  // matters.
  if (count) *count = basHistories::HistoryHeader().EntryCount;
  // Kind goes in as the search key, while the other fields come back from the search.
  entry.Kind = 0;
  const bool found = basHistories::FindLastHistoryEntry(entry);
  basHistories::CloseHistories();
  return found;
}

// Sets only the last write time; the null pointers leave creation and access times alone.
// FILE_WRITE_ATTRIBUTES is all the access that SetFileTime needs.
bool SetWritten(const std::wstring& path, FILETIME t) {
  HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = SetFileTime(h, nullptr, nullptr, &t) != FALSE;
  CloseHandle(h);
  return ok;
}

// In the menu's own loop: picks "还原勾选项目到指定目录(&F)..." by its key once the menu shows.
void CALLBACK PickFolderEntry(HWND, UINT, UINT_PTR id, DWORD) {
  // #32768 is the system's window class for popup menus. Until one is visible the callback returns
  // and the timer simply fires again.
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  // Stopped before the key is sent, so that a later tick cannot type a second F.
  KillTimer(nullptr, id);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = 'F';
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

// The program's protection page loaded in a frame of its own while this
// lives, its protection neither loaded nor unloaded; the frame is hidden so
// that the clicks of the test reach the quarantine page.
class ProtectionPage {
 public:
  // The page's actions are copied before the body replaces them; the destructor puts them back.
  ProtectionPage() : kept_(ShieldPage().Act()) {
    // Both actions are replaced before the page is shown, since loading the page would otherwise
    // start the real protection.
    ShieldPage().Act().LoadProtection = [] {};
    ShieldPage().Act().UnloadProtection = [] {};
    frame_.AddPage(L"frmShield", ShieldPage());
    // EXPECT and not ASSERT, because a fatal assertion contains a return that a constructor does
    // not allow.
    EXPECT_TRUE(frame_.ShowPage(L"frmShield"));
    ShowWindow(frame_.hwnd(), SW_HIDE);
    testing_support::PumpUntilIdle();
  }
  ~ProtectionPage() {
    // Unloading comes before the real actions return, so that it still runs the empty
    // UnloadProtection.
    ShieldPage().Unload();
    ShieldPage().Act() = kept_;
  }
  // A copy would unload the page and restore the actions a second time.
  ProtectionPage(const ProtectionPage&) = delete;
  ProtectionPage& operator=(const ProtectionPage&) = delete;
  // The count the quarantine row shows.
  std::wstring QuarantineRow() {
    // A missing list gives a text that no count can equal, so the comparison fails with a readable
    // message instead of a crash.
    controls::ucListView* rows = ShieldPage().Objects();
    return rows ? rows->SubItemText(frmShieldPage::kRowQuarantine, 1) : L"(no page)";
  }

 private:
  frmShieldPage::Actions kept_;
  PageFrame frame_{L"Korvanta windows - protection", 900, 640};
};

// The page is not shown in SetUp: a test first quarantines its files and then calls Show. files_
// grows in the order of quarantining, so its index matches the table position, while rows of the
// list may be sorted differently.
class QuarantinePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basQuarantines::ResetQuarantines();
    basCoreEngine::SetHeadlessQuestions(true);
    basDefender::SystemScanSettings().FailedAction = 0;
    basDefender::SystemScanSettings().CleanRelated = 0;
    basDefender::Settings().SystemLogMax = 500;
    MainForm().SetHWnd(frame_.hwnd());
    testing_support::MainCalls().clear();
    // Some tests use real mouse clicks and keys, so the frame has to be visible and on top before
    // they start.
    SetWindowPos(frame_.hwnd(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    ShowWindow(frame_.hwnd(), SW_SHOW);
  }
  void TearDown() override {
    // The chooser set by a test refers to that test's local folder, which is gone by now, so it is
    // dropped before anything else runs.
    frmQuarantine::SetFolderChooser(nullptr);
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    basCoreEngine::SetHeadlessQuestions(false);
    basDefender::SystemScanSettings() = old_system_;
    basDefender::Settings() = old_general_;
    basQuarantines::ResetQuarantines();
    testing_support::PumpUntilIdle();
  }
  // Quarantines a file made with the bytes under its threat name, its
  // write time set first; answers its item id.
  std::wstring Quarantine(const std::wstring& name, const std::string& bytes,
                          const std::wstring& threat) {
    const std::wstring path = store_.folder() + name;
    testing_support::WriteAll(path, bytes);
    FILETIME t{};
    // One step in the high half is 2^32 times 100 nanoseconds, about 7 minutes. The third file
    // gets 0x01C8D002, so a restore that mixed up the files' times would miss the one second
    // limit.
    t.dwHighDateTime = 0x01C8D000u + static_cast<DWORD>(files_.size());
    EXPECT_TRUE(SetWritten(path, t));
    std::wstring id, text;
    bool success = false, done = false;
    const int32_t status = basCoreEngine::DefendThreatAction(
        path, L"", threat, 0, 0, basCoreEngine::kActionQuarantine, false, id, text,
        basDefender::SystemScanSettings(), success, done, 0);
    // A helper that returns a value cannot use ASSERT, so a failure is recorded and the test goes
    // on.
    EXPECT_EQ(status, 6) << text;
    // Quarantining takes the file from its old place; tests that need an existing target write a
    // new one there.
    EXPECT_FALSE(os::FileExists(path));
    files_.push_back({path, bytes, t, id});
    return id;
  }
  void Show() {
    frame_.AddPage(L"frmQuarantine", page_);
    // A failure here leaves only this helper; the calling test continues.
    ASSERT_TRUE(frame_.ShowPage(L"frmQuarantine"));
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  // A real click on a row's tick box.
  bool ClickTick(int row) {
    // LVM_GETITEMRECT reads from the left field which rectangle is wanted, so it is filled before
    // the call and overwritten by the answer.
    RECT icon{LVIR_ICON, 0, 0, 0};
    SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&icon));
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(List().ListHwnd(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds));
    // The tick box lies between the row's left edge and the icon. With edges at 0 and 20 the click
    // lands at 10.
    return list_pages::Click(List().ListHwnd(), (bounds.left + icon.left) / 2,
                             (bounds.top + bounds.bottom) / 2);
  }
  // Takes rows as displayed, not table positions, and clears every tick first so that nothing from
  // an earlier step stays marked.
  void TickOnly(std::initializer_list<int> rows) {
    for (int row = 0; row < List().Count(); ++row) List().SetItemChecked(row, false);
    for (int row : rows) List().SetItemChecked(row, true);
  }
  int RowOf(const std::wstring& id) {
    for (int row = 0; row < List().Count(); ++row)
      if (List().SubItemText(row, kColId) == id) return row;
    return -1;
  }
  // True only when the list has the record and its quarantine file exists; either one missing
  // gives false.
  bool Quarantined(const std::wstring& id) {
    const int32_t at = basQuarantines::FindQuarantine(id);
    return at >= 0 &&
           os::FileExists(basQuarantines::Quarantines().Items[static_cast<size_t>(at)].QuarantineFile);
  }
  // The quarantine list as its file holds it.
  std::vector<std::wstring> StoredIds() {
    // Replaces the table in memory with the stored one before the ids are collected.
    basQuarantines::LoadQuarantines();
    std::vector<std::wstring> ids;
    for (const QuarantineRecord& r : basQuarantines::Quarantines().Items) ids.push_back(r.guid);
    return ids;
  }
  std::string Bytes(const std::wstring& path) {
    const std::vector<uint8_t> b = testing_support::ReadAll(path);
    return std::string(b.begin(), b.end());
  }

  struct Made {
    std::wstring path;
    std::string bytes;
    FILETIME written;
    std::wstring id;
  };
  ScanSettingsRecord old_system_ = basDefender::SystemScanSettings();
  GeneralSettings old_general_ = basDefender::Settings();
  history_fixture::Store store_;
  PageFrame frame_{L"Korvanta windows - quarantine", 900, 480};
  frmQuarantine page_;
  std::vector<Made> files_;
};

TEST_F(QuarantinePageTest, SortedByThreatTheTwoTickedRowsComeBackIntoAFolderWithTheirTimes) {
  // Threat names are chosen so that sorting changes the order: Alpha, Mid, Zeta are table
  // positions 1, 2, 0. A restore that took row numbers for positions would pick the wrong files.
  Quarantine(L"甲.exe", "MZ first file" + std::string(3000, 'a'), L"Trojan.Zeta");
  Quarantine(L"乙.exe", "MZ second file" + std::string(5000, 'b'), L"Trojan.Alpha");
  Quarantine(L"丙.exe", "MZ third file", L"Trojan.Mid");
  Show();
  ASSERT_EQ(List().Count(), 3);
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (共3)");
  EXPECT_EQ(Column(List(), kColIndex), (std::vector<std::wstring>{L"0", L"1", L"2"}));
  // The three columns have no width but still hold the row's position, id and state, which code
  // reads back through SubItemText.
  for (int c : {kColIndex, kColId, kColState}) EXPECT_EQ(List().ColumnWidth(c), 0);
  EXPECT_EQ(Column(List(), kColState), (std::vector<std::wstring>{L"", L"", L""}));

  list_pages::ClickHeaderMessage(List(), kColThreat);
  ASSERT_EQ(Column(List(), kColThreat),
            (std::vector<std::wstring>{L"Trojan.Alpha", L"Trojan.Mid", L"Trojan.Zeta"}));
  // Rows 1 and 3 of the sorted list: 乙 and 甲, table positions 1 and 0.
  for (int row : {0, 2}) {
    // Each click is waited for before the next one, as real input reaches the list only through
    // the message loop.
    ASSERT_TRUE(ClickTick(row));
    ASSERT_TRUE(frame_.PumpUntil([&] { return List().ItemChecked(row); })) << row;
  }
  ASSERT_FALSE(List().ItemChecked(1));
  // The protection page is open (without the protection it would start):
  // its quarantine row follows the restore.
  ProtectionPage protection;
  // Read before the restore, so the change from 3 to 1 at the end is the page's own update.
  ASSERT_EQ(protection.QuarantineRow(), L"3");
  testing_support::TempFolder into;
  frmQuarantine::SetFolderChooser([&](HWND) { return into.path(); });
  Script script;
  // The restore button's arrow, then the menu entry by its key.
  HWND bar = page_.Toolbar()->ToolbarWindow();
  RECT rc{};
  SendMessageW(bar, TB_GETRECT, frmQuarantine::kRecover, reinterpret_cast<LPARAM>(&rc));
  // Started before the click, because the open menu runs its own message loop and only something
  // already ticking can choose an entry from inside it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, PickFolderEntry);
  // Four pixels in from the right edge hits the arrow part of the button, not its face.
  ASSERT_TRUE(list_pages::Click(bar, rc.right - 4, (rc.top + rc.bottom) / 2));
  // Two messages mean the run is over: the question, answered Yes by default, and the closing
  // summary.
  const bool asked = frame_.PumpUntil([&] { return script.shown.size() == 2; });
  KillTimer(nullptr, timer);
  // If the key never arrived the menu may still be open, and it would hold up the rest of the
  // test.
  if (!asked) EndMenu();
  ASSERT_TRUE(asked) << "the menu entry did not run";

  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[0], L"您真的要还原这些文件吗？");
  // rfind with position 0 tests for a prefix; the elapsed time that follows differs from run to
  // run.
  EXPECT_EQ(script.shown[1].rfind(L"共还原威胁：2个，\r\n耗时： ", 0), 0u) << script.shown[1];
  std::wstring folder = into.path();
  if (folder.back() != L'\\') folder += L'\\';
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    const std::wstring back = folder + FileFuncs().GetFileName(files_[i].path);
    EXPECT_EQ(Bytes(back), files_[i].bytes);
    // The list keeps file times as dates, to the second.
    EXPECT_LT(Distance(files_[i].written, Written(back)), 10000000u);
    EXPECT_FALSE(os::FileExists(files_[i].path)) << "restored into the folder, not its old place";
  }
  EXPECT_FALSE(os::FileExists(folder + L"丙.exe"));
  EXPECT_EQ(StoredIds(), std::vector<std::wstring>{files_[2].id});
  EXPECT_TRUE(Quarantined(files_[2].id));
  EXPECT_EQ(List().Count(), 1);
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (共1)");

  HistoryEntryRecord last;
  int32_t entries = 0;
  ASSERT_TRUE(LastHistory(last, &entries));
  // The whole restore makes one history entry, not one for each file.
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(last.Title, L"还原被隔离的文件");
  // Counts all three listed records, though only two were ticked; Cleaned has the restored ones
  // and Details one line for each of them, in the sorted order of the list.
  EXPECT_EQ(last.ThreatCount, 3);
  EXPECT_EQ(last.Cleaned, 2);
  ASSERT_EQ(last.Details.size(), 2u);
  EXPECT_EQ(last.Details[0].ThreatName, L"Trojan.Alpha");
  EXPECT_EQ(last.Details[1].ThreatName, L"Trojan.Zeta");
  // Each line names the file as restored (乙 and 甲), not its quarantine file.
  EXPECT_EQ(last.Details[0].Path, folder + FileFuncs().GetFileName(files_[1].path));
  EXPECT_EQ(last.Details[1].Path, folder + FileFuncs().GetFileName(files_[0].path));
  for (const HistoryDetailRecord& d : last.Details) EXPECT_EQ(d.StatusText, L"还原成功");
  EXPECT_EQ(protection.QuarantineRow(), L"1");
}

// Every target exists; the answers decide which rows are restored.
TEST_F(QuarantinePageTest, AnExistingTargetAsksAndTheAnswersDecide) {
  // said_after holds the beginnings of the messages that follow the first question, in the order
  // they appear.
  struct Case {
    const char* name;
    std::vector<int> answers;  // after the Yes to the first question
    std::vector<std::wstring> said_after;
    std::vector<bool> restored;  // table order
  } cases[] = {
      {"cancel at the first row", {IDCANCEL}, {L"目标文件已经存在，是否替换？", L"请勾选要还原的文件"},
       {false, false, false}},
      // Last row first: No (and no replace-all), then Yes and replace-all for the rest.
      {"no, then yes to all",
       {IDNO, IDNO, IDYES, IDYES},
       {L"目标文件已经存在，是否替换？", L"是否自动替换所有已经存在的文件？",
        L"目标文件已经存在，是否替换？", L"是否自动替换所有已经存在的文件？",
        L"共还原威胁：2个，跳过：1个，"},
       {true, true, false}},
  };
  // In the second case the third file is asked about first and refused, as is replacing all. The
  // second file gets Yes to both questions, so the first is replaced without asking. That leaves
  // positions 0 and 1 restored and 2 skipped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table and files_ are emptied together, because the checks use one index for both.
    basQuarantines::ResetQuarantines();
    files_.clear();
    for (int i = 0; i < 3; ++i)
      Quarantine(L"r" + std::to_wstring(i) + L".exe", "MZ kept " + std::to_string(i), L"Trojan.R");
    // A different text in the old place makes every target exist and shows afterwards which
    // version won.
    for (const Made& m : files_) testing_support::WriteAll(m.path, std::string("newer"));
    Show();
    // The same page object serves both cases, so its rows are filled again from the new table.
    page_.LoadQuarantinesToUI();
    Script script;
    script.answers.push_back(IDYES);
    for (int a : c.answers) script.answers.push_back(a);
    page_.RecoverThreats(true, false);
    // The sizes must agree before the loop below reads shown[i + 1], where the 1 skips the opening
    // question.
    ASSERT_EQ(script.shown.size(), c.said_after.size() + 1);
    for (size_t i = 0; i < c.said_after.size(); ++i)
      EXPECT_EQ(script.shown[i + 1].rfind(c.said_after[i], 0), 0u) << script.shown[i + 1];
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Bytes(files_[i].path), c.restored[i] ? files_[i].bytes : "newer");
      EXPECT_EQ(Quarantined(files_[i].id), !c.restored[i]);
    }
  }
}

TEST_F(QuarantinePageTest, ARestoreOntoAHeldTargetIsAFailureAndKeepsTheCopy) {
  const std::wstring id = Quarantine(L"held.exe", "MZ held", L"Trojan.Held");
  testing_support::WriteAll(files_[0].path, std::string("in use"));
  // Share mode 0 refuses every other open of the file while this handle lives, so the restore
  // cannot replace it.
  HANDLE held = CreateFileW(files_[0].path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Show();
  TickOnly({0});
  Script script;
  page_.ToolbarCommand(frmQuarantine::kRecover);
  // Closed before the assertions, since a failing ASSERT would leak the handle and Bytes could not
  // read a file still held.
  CloseHandle(held);
  // The question, the two about replacing, and the summary, all answered Yes by default.
  ASSERT_EQ(script.shown.size(), 4u);
  EXPECT_EQ(script.shown[3].rfind(L"共还原威胁：0个，失败：1个，", 0), 0u) << script.shown[3];
  EXPECT_TRUE(Quarantined(id));
  EXPECT_EQ(Bytes(files_[0].path), "in use");
  HistoryEntryRecord last;
  ASSERT_TRUE(LastHistory(last));
  // A failed restore is recorded too: nothing counted as cleaned, but one detail line with the
  // reason.
  EXPECT_EQ(last.Cleaned, 0);
  ASSERT_EQ(last.Details.size(), 1u);
  EXPECT_NE(last.Details[0].StatusText.find(L"被拒绝"), std::wstring::npos);
}

TEST_F(QuarantinePageTest, CleanAndDeleteRemoveTheTickedRowsOnlyAndAllRemovesEvery) {
  for (int i = 0; i < 4; ++i)
    Quarantine(L"k" + std::to_wstring(i) + L".exe", "MZ kill " + std::to_string(i), L"Worm.K");
  Show();
  std::vector<std::wstring> quax;
  // The paths are noted up front because the records that hold them disappear as the test goes on.
  for (const QuarantineRecord& r : basQuarantines::Quarantines().Items) quax.push_back(r.QuarantineFile);
  TickOnly({RowOf(files_[1].id)});
  Script script;
  page_.KillThreats(true, false);
  EXPECT_EQ(script.shown[0], L"您真的要清除这些文件吗？？");
  EXPECT_EQ(script.shown[1].rfind(L"共清理威胁：1个，", 0), 0u) << script.shown[1];
  EXPECT_FALSE(os::FileExists(quax[1]));
  EXPECT_EQ(StoredIds(), (std::vector<std::wstring>{files_[0].id, files_[2].id, files_[3].id}));

  // The row is looked up again, since the first removal has shifted the rows.
  TickOnly({RowOf(files_[3].id)});
  // Cleaning left two messages, so a total of four means that this question and its summary have
  // both come.
  ASSERT_TRUE(list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), L"d",
                                  [&] { return script.shown.size() == 4; },
                                  [&](const std::function<bool()>& d) { return frame_.PumpUntil(d); }));
  EXPECT_EQ(script.shown[3].rfind(L"共直接删除威胁：1个，", 0), 0u) << script.shown[3];
  EXPECT_FALSE(os::FileExists(quax[3]));
  EXPECT_EQ(StoredIds(), (std::vector<std::wstring>{files_[0].id, files_[2].id}));

  // With no tick left, the command for all must still take the two remaining records.
  TickOnly({});
  page_.MenuCommand(frmQuarantine::mnuDeleteAll);
  EXPECT_TRUE(StoredIds().empty());
  for (const std::wstring& q : quax) EXPECT_FALSE(os::FileExists(q)) << q;
  for (const Made& m : files_) EXPECT_FALSE(os::FileExists(m.path)) << "nothing comes back";
}

TEST_F(QuarantinePageTest, AnEmptyQuarantineDisablesTheRowCommandsYetCtrlRStillAsks) {
  Show();
  EXPECT_EQ(List().Count(), 0);
  EXPECT_EQ(List().ColumnText(kColFile), L"文件 (共0)");
  controls::ucToolbar& tb = *page_.Toolbar();
  EXPECT_TRUE(tb.ButtonEnabled(frmQuarantine::kAdd));
  for (int b : {3, 4, 5, 6, 7, 8, 10, 11, 12}) EXPECT_FALSE(tb.ButtonEnabled(b)) << b;
  Script script;
  // The key still reaches the command although its buttons are disabled, so the command itself has
  // to deal with having no rows.
  ASSERT_TRUE(list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), L"r",
                                  [&] { return script.shown.size() == 2; },
                                  [&](const std::function<bool()>& d) { return frame_.PumpUntil(d); }));
  EXPECT_EQ(script.shown, (std::vector<std::wstring>{L"您真的要清除这些文件吗？？", L"请勾选要清除的文件"}));
  HistoryEntryRecord none;
  // A run that ends without any file leaves no history entry.
  EXPECT_FALSE(LastHistory(none));
}

TEST_F(QuarantinePageTest, QueryLooksUpTheDisplayNameAndSetCurrentItemSelectsByPosition) {
  // After sorting, the second record comes first, as Threat sorts before Trojan. Table position 1
  // is then row 0, so taking the position for a row would select the wrong record.
  Quarantine(L"q0.exe", "MZ q0", L"Trojan.Bind.Agent.x");
  Quarantine(L"q1.exe", "MZ q1", L"Threat.Worm.Net.y");
  Show();
  std::vector<std::wstring> opened;
  auto old = basHelper::ShellSeam();
  basHelper::ShellSeam() = [&](const basHelper::ShellRequest& r) {
    opened.push_back(r.file);
    return intptr_t{42};
  };
  list_pages::ClickHeaderMessage(List(), kColThreat);
  page_.SetCurrentItem(1);
  const int row = List().CurrentItem();
  ASSERT_GE(row, 0);
  EXPECT_EQ(List().SubItemText(row, kColIndex), L"1");
  EXPECT_TRUE(List().ItemSelected(row));
  // With two rows, 1 - row is the other one.
  EXPECT_FALSE(List().ItemSelected(1 - row));
  page_.ToolbarCommand(frmQuarantine::kQuery);
  // Put back before the assertions, as the replacement refers to the local vector.
  basHelper::ShellSeam() = old;
  ASSERT_EQ(opened.size(), 1u);
  // From Threat.Worm.Net.y the search drops the first part and turns the remaining dots into
  // spaces.
  EXPECT_EQ(opened[0], basHelper::SearchWebAddress(L"Worm Net y"));
}

}  // namespace
