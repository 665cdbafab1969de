// The quarantine item dialog over a real quarantine of three records (a
// database threat, a file not recognised, a user-list threat), opened by a
// double click on the page's list: stepping, the chooser, the report road,
// a "…当前" command with other rows ticked, the empty table, and its end
// with the page and with the program.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/text_codec.h"
#include "history_page_fixture.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/helpers/shell_commands.h"
#include "windows/main/app_run_state.h"
#include "windows/main/main_window_services.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/scan_result/report_threat_files.h"

namespace {

using namespace quarantine_page;
using Item = frmQuarantineItem;

// Each test starts with the page shown over three quarantined records and the dialog not made yet.
// paths_ and ids_ are filled together, so one number names the same record in both, and it is also
// the record's position in the quarantine table until something is removed. The settings copies
// are taken when the fixture is built, before SetUp changes the shared settings, and TearDown
// writes them back.
class QuarantineItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basQuarantines::ResetQuarantines();
    basCoreEngine::SetHeadlessQuestions(true);
    basDefender::SystemScanSettings().FailedAction = 0;
    basDefender::SystemScanSettings().CleanRelated = 0;
    basDefender::Settings().SystemLogMax = 0;
    // This list and the call log below outlive a test. The first test expects exactly one reported
    // file and searches the log for its own call, so both start empty.
    report_threat::ClearFiles();
    MainForm().SetHWnd(frame_.hwnd());
    testing_support::MainCalls().clear();
    struct Made {
      const wchar_t* name;
      const wchar_t* threat;
      int32_t index;
    };
    // The indexes 7, -1 and -2 make the three kinds of record the report button is tested on: it
    // is off for 7 and on for -1 and -2.
    for (const Made& m : {Made{L"库中威胁.exe", L"Trojan.Known", 7}, Made{L"未识别.exe", L"", -1},
                          Made{L"自定义.exe", L"User.Listed", -2}}) {
      const std::wstring path = store_.folder() + m.name;
      testing_support::WriteAll(path, "MZ " + text::ToUtf8(m.name));
      std::wstring id, text;
      bool success = false, done = false;
      // A fatal failure here ends SetUp; googletest then skips the test body but still runs
      // TearDown.
      ASSERT_EQ(basCoreEngine::DefendThreatAction(path, L"", m.threat, m.index, 0,
                                                  basCoreEngine::kActionQuarantine, false, id, text,
                                                  basDefender::SystemScanSettings(), success, done, 0),
                6);
      paths_.push_back(path);
      ids_.push_back(id);
    }
    frame_.AddPage(L"frmQuarantine", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmQuarantine"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  void TearDown() override {
    // The flag is shared by the whole test program, so it is cleared before the page unloads and
    // before another test can see it.
    AppRunState().ShuttingDown = false;
    // The last test has unloaded the page itself by now, so Unload has to bear a second call.
    page_.Unload();
    MainForm().SetHWnd(nullptr);
    basCoreEngine::SetHeadlessQuestions(false);
    basDefender::SystemScanSettings() = old_system_;
    basDefender::Settings() = old_general_;
    basQuarantines::ResetQuarantines();
    report_threat::ClearFiles();
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  Item& Dialog() { return page_.ItemDialog(); }
  controls::ucToolbar& Bar() { return *Dialog().tbCommands(); }
  bool Enabled(int32_t button) { return Bar().ButtonEnabled(button); }
  HWND Chooser() { return Dialog().Control(L"cboItems"); }
  int ChooserCount() { return static_cast<int>(SendMessageW(Chooser(), CB_GETCOUNT, 0, 0)); }
  // A number picked in the chooser, as its list reports it to the dialog.
  void Choose(int list_index) {
    // CB_SETCURSEL sent from code raises no CBN_SELCHANGE, so the notification has to follow by
    // hand. The index counts from zero: Choose(2) picks the number 3.
    SendMessageW(Chooser(), CB_SETCURSEL, list_index, 0);
    SendMessageW(Dialog().hWnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Chooser()), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Chooser()));
  }
  // Finds the row by the id column, so it does not depend on the order of the rows; -1 when the
  // record is not listed.
  int RowOf(const std::wstring& id) {
    for (int row = 0; row < List().Count(); ++row)
      if (List().SubItemText(row, kColId) == id) return row;
    return -1;
  }
  std::vector<std::wstring> StoredIds() {
    // Loading again first makes the answer the stored list and not what memory held; later reads
    // of Quarantines() see the reloaded table too.
    basQuarantines::LoadQuarantines();
    std::vector<std::wstring> ids;
    for (const QuarantineRecord& r : basQuarantines::Quarantines().Items) ids.push_back(r.guid);
    return ids;
  }

  ScanSettingsRecord old_system_ = basDefender::SystemScanSettings();
  GeneralSettings old_general_ = basDefender::Settings();
  history_fixture::Store store_;
  list_pages::Messages messages_;
  // Declared before page_, so the page object is destroyed first and its host frame after it.
  PageFrame frame_{L"Korvanta windows - quarantine item", 900, 420};
  frmQuarantine page_;
  std::vector<std::wstring> paths_, ids_;
};

// Steps through the positions 1, 0, 1, 2 and checks at each stop but the second visit to 1 that
// fields and buttons match the record.
TEST_F(QuarantineItemTest, OpensOnTheDoubleClickedRowStepsAndReportsOnlyUnknownThreats) {
  EXPECT_FALSE(Dialog().Loaded()) << "the page's showing makes no dialog";

  // The first double click makes the dialog, shown on its row, its chooser
  // covering every record.
  list_pages::DoubleClickRowMessage(List(), RowOf(ids_[1]));
  ASSERT_TRUE(IsWindowVisible(Dialog().hWnd()));
  EXPECT_EQ(ChooserCount(), 3);
  EXPECT_EQ(GetWindow(Dialog().hWnd(), GW_OWNER), frame_.hwnd());
  EXPECT_EQ(Dialog().Position(), 1);
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[1]);
  // This record was quarantined with an empty threat name, so the expected text is taken from the
  // stored record.
  EXPECT_EQ(Dialog().BoxText(L"txtThreatName"), basQuarantines::Quarantines().Items[1].ThreatName);
  EXPECT_EQ(Dialog().BoxText(L"lblCount"), L"共3个");
  EXPECT_TRUE(Enabled(Item::kPrevious));
  EXPECT_TRUE(Enabled(Item::kNext));
  EXPECT_TRUE(Enabled(Item::kReport)) << "a file the scan did not know";

  list_pages::Press(Bar(), Item::kPrevious);
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[0]);
  EXPECT_FALSE(Enabled(Item::kPrevious)) << "the first record";
  EXPECT_FALSE(Enabled(Item::kReport)) << "a database threat";
  // Stepping in the dialog also moves the page's current row, found here through its id column.
  EXPECT_EQ(List().SubItemText(List().CurrentItem(), kColId), ids_[0]) << "the page follows";

  // Two presses are needed, from position 0 over 1 to 2.
  list_pages::Press(Bar(), Item::kNext);
  list_pages::Press(Bar(), Item::kNext);
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[2]);
  EXPECT_FALSE(Enabled(Item::kNext)) << "the last record";
  EXPECT_TRUE(Enabled(Item::kReport)) << "a user-list threat";
  EXPECT_EQ(SendMessageW(Chooser(), CB_GETCURSEL, 0, 0), 2);

  list_pages::Press(Bar(), Item::kReport);
  EXPECT_EQ(report_threat::Files(),
            std::vector<std::wstring>{basQuarantines::Quarantines().Items[2].QuarantineFile});
  const auto& calls = testing_support::MainCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"ShowReportThreat"), calls.end());

  // Locate selects the quarantine file in the explorer.
  std::vector<std::wstring> shown;
  // The seam is global, so the old function is kept and put back once the button is pressed.
  auto old = basHelper::ShellSeam();
  basHelper::ShellSeam() = [&](const basHelper::ShellRequest& r) {
    shown.push_back(r.file);
    return intptr_t{42};
  };
  list_pages::Press(Bar(), Item::kLocate);
  // Restored before the assertions: a failing ASSERT returns at once and would leave a function
  // behind that refers to the local vector.
  basHelper::ShellSeam() = old;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(basQuarantines::Quarantines().Items[2].QuarantineFile), std::wstring::npos);

  // The close box hides it; a double click on another row shows that row.
  SendMessageW(Dialog().hWnd(), WM_CLOSE, 0, 0);
  // Outside a shutdown WM_CLOSE only hides the window, so the handle stays valid and the next
  // double click shows it again.
  ASSERT_TRUE(IsWindow(Dialog().hWnd()));
  EXPECT_FALSE(IsWindowVisible(Dialog().hWnd()));
  list_pages::DoubleClickRowMessage(List(), RowOf(ids_[0]));
  EXPECT_TRUE(IsWindowVisible(Dialog().hWnd()));
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[0]);
}

// A record quarantined after the page's showing, while the dialog is not made
// yet (the refresh leaves it unmade): the first opening still covers it.
TEST_F(QuarantineItemTest, FirstOpeningAfterARecordCameCoversIt) {
  const std::wstring path = store_.folder() + L"后来的.exe";
  testing_support::WriteAll(path, "MZ later");
  std::wstring id, text;
  bool success = false, done = false;
  ASSERT_EQ(basCoreEngine::DefendThreatAction(path, L"", L"User.Later", -2, 0,
                                              basCoreEngine::kActionQuarantine, false, id, text,
                                              basDefender::SystemScanSettings(), success, done, 0),
            6);
  page_.LoadQuarantinesToUI();
  // Updating a dialog that was never made must not create it; the check below relies on that.
  Dialog().UpdateItems();
  EXPECT_FALSE(Dialog().Loaded());

  list_pages::DoubleClickRowMessage(List(), RowOf(id));
  ASSERT_TRUE(IsWindowVisible(Dialog().hWnd()));
  // SetUp's three records and the new one make four numbers, and the new record is last, at index
  // 3.
  EXPECT_EQ(ChooserCount(), 4);
  EXPECT_EQ(SendMessageW(Chooser(), CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), path);
  EXPECT_EQ(Dialog().BoxText(L"lblCount"), L"共4个");
  EXPECT_FALSE(Enabled(Item::kNext)) << "the last record";
}

// The ticks sit on the two rows that are not shown, so a command that went by ticks would remove
// the wrong records.
TEST_F(QuarantineItemTest, CleanCurrentTakesOnlyTheShownRecordAndTheChooserKeepsItsNumbers) {
  list_pages::DoubleClickRowMessage(List(), RowOf(ids_[1]));
  List().SetItemChecked(RowOf(ids_[0]), true);
  List().SetItemChecked(RowOf(ids_[2]), true);
  Dialog().MenuCommand(Item::mnuPopupCleanCurrent);
  EXPECT_EQ(messages_.shown.at(0), L"您真的要清除这些文件吗？？");
  EXPECT_EQ(StoredIds(), (std::vector<std::wstring>{ids_[0], ids_[2]})) << "the ticked rows stay";
  EXPECT_TRUE(Dialog().Modified());
  EXPECT_EQ(Dialog().BoxText(L"lblCount"), L"共2个");
  EXPECT_EQ(ChooserCount(), 3) << "numbers stay after records go";
  // Removing position 1 moves the third record down from 2 to 1, so the dialog stays at its
  // position and shows paths_[2].
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[2]) << "the record now at the position";

  // Two records are left but the chooser still offers three numbers. Index 2 has no record, so the
  // position is held at the last one, 1.
  Choose(2);  // "3", past the count
  EXPECT_EQ(Dialog().Position(), 1);
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[2]);
  Choose(0);
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[0]);

  // Every record goes: the fields keep the last text, the chooser empties.
  Dialog().MenuCommand(Item::mnuPopupDeleteAll);
  // After the last removal there is no record to show. The text boxes are not cleared, so
  // paths_[0] from the previous choice is still expected below.
  EXPECT_TRUE(StoredIds().empty());
  EXPECT_EQ(Dialog().BoxText(L"lblCount"), L"共0个");
  EXPECT_EQ(ChooserCount(), 0);
  EXPECT_FALSE(IsWindowEnabled(Chooser()));
  EXPECT_EQ(Dialog().BoxText(L"txtOriginalFile"), paths_[0]);
  for (int32_t b : {1, 2, 3, 5, 6, 7, 8}) EXPECT_FALSE(Enabled(b)) << b;
  EXPECT_TRUE(Enabled(Item::kClose));
}

// Covers the two ways the dialog window is really destroyed, in contrast to the hiding on a normal
// close: WM_CLOSE while ShuttingDown is set, and the page's Unload.
TEST_F(QuarantineItemTest, ThePageAndTheProgramsEndTakeTheOpenDialogDown) {
  list_pages::DoubleClickRowMessage(List(), 0);
  // The handle is kept in a local because the check after the close needs the old window's handle,
  // whatever the dialog object reports by then.
  HWND dialog = Dialog().hWnd();
  ASSERT_TRUE(IsWindowVisible(dialog));
  AppRunState().ShuttingDown = true;
  SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(dialog)) << "the exit does not wait on a hidden dialog";
  AppRunState().ShuttingDown = false;

  // With the flag cleared, a double click must build a new window, so the handle is read again.
  list_pages::DoubleClickRowMessage(List(), 0);
  dialog = Dialog().hWnd();
  ASSERT_TRUE(IsWindowVisible(dialog));
  page_.Unload();
  EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
