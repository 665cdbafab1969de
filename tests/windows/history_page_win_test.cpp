// The history page hosted in the page frame over a store written by the
// program's own writer, driven by real clicks and keys: the views, sorting,
// the web look-up, copy, export, and clearing with its question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "history_page_fixture.h"
#include "option_test_form.h"
#include "page_frame.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "windows/export/export_dialog.h"
#include "windows/helpers/shell_commands.h"
#include "windows/history/history_page.h"
#include "windows/main/main_window_services.h"
#include "xdo_input.h"

namespace {

// The store, the frame and the page shown in it, first view filled.
class HistoryPageTest : public ::testing::Test {
 protected:
  // The order matters: the store is written first because InitEx fills the first view from it, and
  // the frame's handle is given to MainForm before the page is added and shown. The idle pump at
  // the end lets pending messages finish, so a test starts from a filled list.
  void SetUp() override {
    ASSERT_TRUE(store_.Write(entries_));
    MainForm().SetHWnd(frame_.hwnd());
    frame_.AddPage(L"frmHistory", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmHistory"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    page_.InitEx();
    testing_support::PumpUntilIdle();
    // Stands in for the shell and records the file of a request, so a test can wait for shell_ to
    // become non-empty and then inspect the address. The lambda captures this, which ties it to
    // the lifetime of the fixture.
    basHelper::ShellSeam() = [this](const basHelper::ShellRequest& r) {
      shell_.push_back(r.file);
      return intptr_t{42};
    };
  }
  // Both settings outlive the test. The shell hook still points at this fixture and MainForm still
  // holds a handle of frame_, so they are reset here, before the members are destroyed.
  void TearDown() override {
    basHelper::ShellSeam() = nullptr;
    MainForm().SetHWnd(nullptr);
  }

  // Reads a row column by column, including columns of width 0, so an expected row also lists
  // values that the user does not see.
  std::vector<std::wstring> Row(int32_t item) {
    std::vector<std::wstring> row;
    for (int16_t c = 0; c < page_.Logs().ColumnCount(); ++c)
      row.push_back(page_.Logs().SubItemText(item, c));
    return row;
  }
  // A real click on a row of a list (its first column's text).
  void ClickRow(controls::ucListView& list, int32_t item) {
    // LVM_GETITEMRECT takes its input from rc.left, which says what part of the item to measure.
    // LVIR_LABEL asks for the text of the first column; a zeroed rectangle would ask for the
    // bounds of the whole item.
    RECT rc{LVIR_LABEL, 0, 0, 0};
    SendMessageW(list.ListHwnd(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rc));
    // The click lands 8 pixels inside the left edge of the text, halfway down the row, so it hits
    // the label even when the text is short. The ASSERT leaves just this helper on failure; the
    // calling test goes on.
    ASSERT_TRUE(xdo::Click(list.ListHwnd(), rc.left + 8, (rc.top + rc.bottom) / 2));
  }
  // dx moves the click off the last one, so two clicks never make a double click.
  void ClickHeader(int16_t column, int dx = 0) {
    RECT rc{};
    SendMessageW(page_.Logs().HeaderHwnd(), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rc));
    ASSERT_TRUE(xdo::Click(page_.Logs().HeaderHwnd(), (rc.left + rc.right) / 2 + dx,
                           (rc.top + rc.bottom) / 2));
  }
  // TB_GETRECT looks a button up by its command identifier, not by its position, so the frmHistory
  // constants can be passed straight in.
  void ClickButton(int32_t button) {
    RECT rc{};
    SendMessageW(page_.Toolbar().ToolbarWindow(), TB_GETRECT, button, reinterpret_cast<LPARAM>(&rc));
    ASSERT_TRUE(xdo::Click(page_.Toolbar().ToolbarWindow(), (rc.left + rc.right) / 2,
                           (rc.top + rc.bottom) / 2));
  }
  // Waits for the page to report the chosen view and then pumps until idle, because the click
  // arrives as an ordinary input message and the list must be filled before a test reads its rows.
  void ChooseViewByClick(int32_t view) {
    ClickRow(page_.Types(), view);
    ASSERT_TRUE(frame_.PumpUntil([&] { return page_.ChosenView() == view; }))
        << "a click on view row " << view << " did not choose it";
    testing_support::PumpUntilIdle();
  }
  bool Enabled(int32_t button) { return page_.Toolbar().ButtonEnabled(button); }
  // Ctrl+letter on the log list, Ctrl held until done() (xdo::HeldUntil).
  bool CtrlKey(const std::wstring& letter, const std::function<bool()>& done) {
    // The focus goes to the log list first, since a key goes to the focused window. The frame's
    // PumpUntil is handed over as a callback so that messages are still processed while Ctrl is
    // down; the result tells whether done() came true.
    SetFocus(page_.Logs().ListHwnd());
    const bool ok = xdo::HeldUntil(page_.Logs().ListHwnd(), L"ctrl", letter,
                                    [&](const std::function<bool()>& d) { return frame_.PumpUntil(d); },
                                    done);
    testing_support::PumpUntilIdle();
    return ok;
  }

  // The member order is also the lifetime order. Members are destroyed in reverse, so page_ goes
  // before the frame_ that hosts it, and the store_ it was filled from goes after both.
  std::vector<HistoryEntryRecord> entries_ = history_fixture::SampleEntries();
  history_fixture::Store store_;
  PageFrame frame_{L"Korvanta windows - history", 900, 420};
  frmHistory page_;
  std::vector<std::wstring> shell_;
};

TEST_F(HistoryPageTest, ViewsListTheirRowsOldestFirst) {
  EXPECT_EQ(page_.ChosenView(), 0);
  ASSERT_EQ(page_.Logs().Count(), 3) << "detail lines of kind 0 only";
  EXPECT_EQ(page_.Logs().ColumnText(0), L"威胁 (共3)");
  // The last two texts belong to the zero-width columns 5 and 6. Column 5 is the position of the
  // entry in the store, counted from 0, so "1" means that this line came from the second entry.
  EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"Trojan.Bind.Agent.a", L"C:\\病毒\\a.exe", L"已删除",
                                                L"2008-6-12 12:50:00", L"手工扫描", L"1", L"0"}));
  EXPECT_EQ(page_.Logs().ColumnWidth(5), 0);
  EXPECT_EQ(page_.Logs().ColumnWidth(6), 0);
  for (int i = 0; i < 3; ++i) EXPECT_NE(page_.Logs().ItemText(i), L"Realtime.Hidden");
  // InitEx chooses view 0 only the first time.
  ChooseViewByClick(3);
  // A repeated InitEx must leave view 3 chosen. Had it gone back to view 0, the column caption and
  // the rows checked next would be those of the threat list.
  page_.InitEx();
  EXPECT_EQ(page_.ChosenView(), 3);
  ASSERT_EQ(page_.Logs().Count(), 2);
  EXPECT_EQ(page_.Logs().ColumnText(0), L"标题 (共2)");
  // A view's number is not the kind it shows: view 3 lists entries of kind 2, while view 2 lists
  // kind 3. The last texts, "0" and "5", are store positions, so these are the first and the last
  // of the six sample entries.
  EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"卫犀(Korvanta)启动", L"2008-6-9 08:00:00", L"", L"0"}));
  EXPECT_EQ(Row(1), (std::vector<std::wstring>{L"卫犀(Korvanta)关闭", L"", L"2008-6-10 18:00:00", L"5"}));
  EXPECT_EQ(page_.LastEntriesRead(), 2) << "only the entries of kind 2 are read";
  ChooseViewByClick(2);
  ASSERT_EQ(page_.Logs().Count(), 1);
  EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"开始：每日更新", L"2008-6-10 09:00:00",
                                                L"2008-6-10 09:01:00", L"更新完成", L"3"}));
  EXPECT_EQ(page_.Logs().ColumnText(0), L"日程计划 (共1)");
}

// The sample starts with 10 above 9. As text "10" would sort before "9", so seeing 9 on top after
// an ascending sort proves that the counts are compared as numbers.
TEST_F(HistoryPageTest, SortsCountsAsNumbersAndTimesAsText) {
  ChooseViewByClick(1);
  ASSERT_EQ(page_.Logs().Count(), 2);
  EXPECT_EQ(page_.Logs().SubItemText(0, 1), L"10");
  ClickHeader(1);  // 扫描文件
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_.Logs().SubItemText(0, 1) == L"9"; }))
      << "sorting 扫描文件 did not put 9 before 10";
  // The 12 pixels keep this click outside the double-click area of the previous one. Without them
  // the header could receive a double click instead of a second single click, and the order might
  // not reverse.
  ClickHeader(1, 12);
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_.Logs().SubItemText(0, 1) == L"10"; }))
      << "a second click did not reverse the order";
  // The two dates agree up to "2008-6-". There '1' is compared with '9', so the tenth sorts ahead
  // of the ninth.
  ClickHeader(4);  // 开始时间: "2008-6-10" comes before "2008-6-9" as text
  ASSERT_TRUE(frame_.PumpUntil([&] { return page_.Logs().SubItemText(0, 4) == L"2008-6-10 10:00:00"; }))
      << "开始时间 did not sort as text";
}

TEST_F(HistoryPageTest, RowClickEnablesInfoWhichSearchesTheWebUntilTheNextFill) {
  EXPECT_FALSE(Enabled(frmHistory::kInfo));
  EXPECT_FALSE(Enabled(frmHistory::kSearch));
  for (int32_t hidden : {3, 4, 5, 8}) EXPECT_FALSE(page_.Toolbar().ButtonVisible(hidden)) << hidden;
  // Nothing is selected after the first fill, which is why the checks above find both buttons
  // disabled. The click has to be processed by the page before they change, hence the wait.
  ClickRow(page_.Logs(), 0);
  ASSERT_TRUE(frame_.PumpUntil([&] { return Enabled(frmHistory::kInfo); }))
      << "a row click did not enable 信息";
  EXPECT_TRUE(Enabled(frmHistory::kSearch));
  ClickButton(frmHistory::kInfo);
  ASSERT_TRUE(frame_.PumpUntil([&] { return !shell_.empty(); })) << "信息 opened no web search";
  // The threat name of row 0 is "Trojan.Bind.Agent.a". The search term drops the "Bind" part and
  // turns the dots into blanks, which gives "Trojan Agent a".
  EXPECT_EQ(shell_.back(), basHelper::SearchWebAddress(L"Trojan Agent a"));
  // Checks the finished address as well: blanks are written as %20, and the "&" after the term
  // shows that another parameter follows it.
  EXPECT_NE(shell_.back().find(L"q=Trojan%20Agent%20a&"), std::wstring::npos) << shell_.back();
  // Ctrl+V does the same through the page's keys.
  shell_.clear();
  // The list of requests was emptied just before, so a non-empty list can come from this key press
  // alone and not from the earlier button click.
  ASSERT_TRUE(CtrlKey(L"v", [&] { return !shell_.empty(); })) << "Ctrl+V opened no web search";
  page_.LoadHistoriesToUI();
  EXPECT_FALSE(Enabled(frmHistory::kInfo)) << "the next fill disables 信息";
  EXPECT_FALSE(Enabled(frmHistory::kSearch));
}

TEST_F(HistoryPageTest, CopyPutsTheSelectedRowsOnTheClipboard) {
  EXPECT_TRUE(Enabled(frmHistory::kCopy));
  // Rows 0 and 2 are selected with a gap between them, so copying a continuous range or the whole
  // list would show up as an extra line.
  page_.Logs().SetItemSelected(0, true);
  page_.Logs().SetItemSelected(2, true);
  // The clipboard may still be open in a program an earlier test ended.
  ASSERT_TRUE(frame_.PumpUntil([] { return OpenClipboard(nullptr) != FALSE; }));
  // Emptied so that text left by another program or test cannot satisfy the wait below.
  EmptyClipboard();
  CloseClipboard();
  ClickButton(frmHistory::kCopy);
  std::wstring text;
  ASSERT_TRUE(frame_.PumpUntil([&] {
    // Another window may hold the clipboard open for a moment. A failed open therefore counts as
    // "not yet" and the wait tries again.
    if (!OpenClipboard(nullptr)) return false;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
      // The handle stays the property of the clipboard. The text is copied out under the lock,
      // before the clipboard is closed, and the handle is not freed.
      if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
        text = p;
        GlobalUnlock(h);
      }
    }
    // Closed on each pass that opened it, whether or not text was found; otherwise the page could
    // not open the clipboard to put its rows there.
    CloseClipboard();
    return text.find(L"Virus.Odd") != std::wstring::npos;
  })) << "the clipboard holds: " << std::string(text.begin(), text.end());
  // The fields are joined by commas and each row ends in CR LF, the last one included. The
  // zero-width columns are copied too, and the empty fifth field of the second row leaves two
  // commas side by side.
  EXPECT_EQ(text,
            L"Trojan.Bind.Agent.a,C:\\病毒\\a.exe,已删除,2008-6-12 12:50:00,手工扫描,1,0\r\n"
            L"Virus.Odd,D:\\x.dll,已删除,2008-6-12 12:50:00,,4,0\r\n");
}

TEST_F(HistoryPageTest, ExportOpensTheDialogOwnedByTheMainWindow) {
  ClickButton(frmHistory::kExport);
  // ExportDialog() gives null until the dialog exists, so the pointer is tested before Loaded() is
  // asked. Waiting for Loaded() keeps the checks below from reading a half-filled list.
  ASSERT_TRUE(frame_.PumpUntil([&] { return ExportDialog() && ExportDialog()->Loaded(); }))
      << "导出列表 opened no export dialog";
  EXPECT_EQ(GetWindow(ExportDialog()->hwnd(), GW_OWNER), frame_.hwnd());
  // Not modal: the page answers while the dialog is open.
  EXPECT_TRUE(IsWindowEnabled(frame_.hwnd()));
  EXPECT_EQ(ExportDialog()->lvExports()->Count(), page_.Logs().Count());
  // The dialog is not modal and would otherwise remain open after the test body, so it is closed
  // while its owner window still exists.
  ExportDialog()->Unload();
}

// Resets and reopens the store, so the count comes from the stored header and not from what the
// page has already read. A store that does not open counts as 0, the same as one without entries.
int32_t StoredEntries() {
  basHistories::ResetHistories();
  basHistories::OpenHistories();
  const int32_t n = basHistories::IsHistoryOpen() ? basHistories::HistoryHeader().EntryCount : 0;
  basHistories::CloseHistories();
  return n;
}

TEST_F(HistoryPageTest, CtrlRAsksAndClearsTheStoreAndTheListOnYes) {
  ASSERT_EQ(StoredEntries(), 6);
  // No has to come first: it must leave the six entries and three rows in place, and these are
  // what the Yes round then clears.
  for (int answer : {IDNO, IDYES}) {
    // A fresh record for each round. Otherwise shown would still be true from the No round, and
    // the second key press would appear finished before its question came up.
    BoxAnswer box;
    testing_support::MainCalls().clear();
    // The keys are sent from inside AnswerBox, so the answer is already arranged when the question
    // appears. Ctrl stays down until box.shown, the sign that the page has handled the key.
    AnswerBox(answer, box, [&] { CtrlKey(L"r", [&] { return box.shown; }); });
    std::wstring calls;
    for (const std::wstring& c : testing_support::MainCalls()) calls += c + L"; ";
    ASSERT_TRUE(box.shown) << "Ctrl+R asked no question; keys: " << std::string(calls.begin(), calls.end());
    EXPECT_EQ(box.text, L"您真的要清空所有历史记录吗？");
    testing_support::PumpUntilIdle();
    if (answer == IDNO) {
      EXPECT_EQ(StoredEntries(), 6) << "No keeps the store";
      EXPECT_EQ(page_.Logs().Count(), 3) << "No keeps the list";
    } else {
      ASSERT_TRUE(frame_.PumpUntil([&] { return page_.Logs().Count() == 0; })) << "Yes left rows";
      EXPECT_EQ(StoredEntries(), 0) << "Yes empties the store";
      EXPECT_FALSE(Enabled(frmHistory::kClear));
      EXPECT_FALSE(Enabled(frmHistory::kCopy));
      EXPECT_FALSE(Enabled(frmHistory::kExport));
    }
  }
  // Fills the list again from the store, to show that the rows are gone there and were not merely
  // removed from the window. The caption still gets its count, now 0.
  page_.LoadHistoriesToUI();
  EXPECT_EQ(page_.Logs().Count(), 0);
  EXPECT_EQ(page_.Logs().ColumnText(0), L"威胁 (共0)");
}

// The store tool writes the sample store (kinds 0 and 1, detail lines in
// both); the page lists the kind-0 lines only, and after clearing answered Yes
// the tool reads the store back empty.
TEST(HistoryPageStoreTool, ListsTheToolsStoreAndClearsItForTheTool) {
  // history_page_win_test.sh writes the store there and reads it back after.
  const char* folder = std::getenv("KORVANTA_HISTORY_TOOL_FOLDER");
  if (!folder) GTEST_SKIP() << "run by history_page_win_test.sh";
  history_fixture::Settings settings;
  // The environment receives the address of a local object, so the pointer is set back to null at
  // the end of the test, before settings goes out of scope.
  basStoreEnvironment::SetUserStoreSettings(&settings);
  SetBaseFolder(testing_support::FromHostPath(std::string(folder) + "/"));
  basHistories::ResetHistories();
  {
    // The inner block ends the page and its frame before the histories are reset and the settings
    // detached below, so the page does not outlive what it reads from.
    PageFrame frame(L"Korvanta windows - history", 900, 420);
    MainForm().SetHWnd(frame.hwnd());
    frmHistory page;
    frame.AddPage(L"frmHistory", page);
    ASSERT_TRUE(frame.ShowPage(L"frmHistory"));
    page.InitEx();
    // Two rows come from one entry: the files 0.exe and 1.exe share store position 2. The lines of
    // the kind 1 entry at position 1 are left out.
    ASSERT_EQ(page.Logs().Count(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(page.Logs().ItemText(i), L"Trojan.X");
      EXPECT_EQ(page.Logs().SubItemText(i, 1), L"C:\\病毒\\" + std::to_wstring(i) + L".exe");
      EXPECT_EQ(page.Logs().SubItemText(i, 5), L"2") << "the third entry; the second is of kind 1";
    }
    BoxAnswer box;
    AnswerBox(IDYES, box, [&] { page.ClearAll(); });
    EXPECT_TRUE(box.shown);
    EXPECT_EQ(page.Logs().Count(), 0);
    MainForm().SetHWnd(nullptr);
  }
  basHistories::ResetHistories();
  basStoreEnvironment::SetUserStoreSettings(nullptr);
}

// A store without scheduled tasks: that view is empty although others hold rows.
TEST(HistoryPageEmptyView, DisablesClearCopyAndExport) {
  std::vector<HistoryEntryRecord> entries = history_fixture::SampleEntries();
  // View 2 lists entries of kind 3, so removing that kind empties exactly the view chosen below
  // and leaves rows for view 0.
  std::erase_if(entries, [](const HistoryEntryRecord& e) { return e.Kind == 3; });
  history_fixture::Store store;
  ASSERT_TRUE(store.Write(entries));
  PageFrame frame(L"Korvanta windows - history", 900, 420);
  frmHistory page;
  frame.AddPage(L"frmHistory", page);
  ASSERT_TRUE(frame.ShowPage(L"frmHistory"));
  page.InitEx();
  // The buttons have to be enabled first. Only then does finding them disabled later show that
  // choosing the empty view switched them off.
  for (int32_t b : {frmHistory::kCopy, frmHistory::kClear, frmHistory::kExport})
    EXPECT_TRUE(page.Toolbar().ButtonEnabled(b)) << b;
  page.ChooseView(2);
  EXPECT_EQ(page.Logs().Count(), 0);
  EXPECT_EQ(page.Logs().ColumnText(0), L"日程计划 (共0)");
  for (int32_t b : {frmHistory::kInfo, frmHistory::kSearch, frmHistory::kCopy, frmHistory::kClear,
                    frmHistory::kExport})
    EXPECT_FALSE(page.Toolbar().ButtonEnabled(b)) << b;
}

}  // namespace
