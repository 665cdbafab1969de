// The scan shortcuts page hosted in the page frame over a store the program
// writes on a first start (the seven built-in shortcuts), driven by real
// clicks and keys: the list and editor, add, save, delete after sorting, the
// hand-over to the system-scan page (recorded) and the target picker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/shortcut_store.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "page_frame.h"
#include "support/gui_support.h"
#include "windows/main/main_window_services.h"
#include "windows/shortcuts/shortcuts_page.h"
#include "windows/target_picker/target_picker.h"
#include "xdo_input.h"

namespace {

using list_pages::Column;

// googletest builds a new fixture for each test, so scans_ and refills_ start empty and at zero.
// The page runs inside a real frame window, while the scan link only records what it is given; a
// test acts on the page, pumps messages, then compares the list, the in-memory table and the
// records.
class ShortcutsPageTest : public ::testing::Test {
 protected:
  // The shortcut table is loaded and the scan link set before the page is shown, so the page finds
  // both in place. A failed ASSERT here skips the test body, but TearDown still runs.
  void SetUp() override {
    basShortcuts::LoadShortcutList();
    frmShortcuts::SetScanLink({
        [this](int32_t kind, const std::wstring& targets, bool start) {
          // One string per request: kind, targets and start flag, parted by single spaces. Empty
          // targets therefore leave two spaces, as in "4  False".
          scans_.push_back(std::to_wstring(kind) + L" " + targets + (start ? L" True" : L" False"));
        },
        [this] { ++refills_; },
        nullptr,
    });
    MainForm().SetHWnd(frame_.hwnd());
    SetWindowPos(frame_.hwnd(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    frame_.AddPage(L"frmShortcuts", page_);
    ASSERT_TRUE(frame_.ShowPage(L"frmShortcuts"));
    ShowWindow(frame_.hwnd(), SW_SHOW);
    testing_support::PumpUntilIdle();
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave the picker open, so it is closed while the
    // page is still loaded.
    TargetPicker().Close();
    page_.Unload();
    // The link's lambdas hold this fixture's address and the link is set on the class, not on
    // page_. Left in place, it would point at a destroyed fixture.
    frmShortcuts::SetScanLink({});
    // The frame window goes with the fixture, so the main form must not keep its handle.
    MainForm().SetHWnd(nullptr);
    testing_support::PumpUntilIdle();
  }
  controls::ucListView& List() { return *page_.List(); }
  bool Pump(const std::function<bool()>& done) { return frame_.PumpUntil(done); }
  // Presses the button by its command number and drains the queue, so the effects can be checked
  // right after it returns.
  void Click(int32_t button) {
    list_pages::Press(*page_.Toolbar(), button);
    testing_support::PumpUntilIdle();
  }
  std::vector<uint8_t> File() { return testing_support::ReadAll(basShortcuts::GetShortcutFilePath()); }
  // Names in table order, read from memory and not from the file; sorting the list must not change
  // this order.
  std::vector<std::wstring> StoredNames() {
    std::vector<std::wstring> names;
    for (const ShortcutRecord& r : basShortcuts::Shortcuts().Items) names.push_back(r.Name);
    return names;
  }
  bool CtrlKey(const std::wstring& letter, const std::function<bool()>& done) {
    return list_pages::CtrlKey(frame_.hwnd(), List().ListHwnd(), letter, done,
                               [this](const std::function<bool()>& d) { return frame_.PumpUntil(d); });
  }

  // Members are destroyed in reverse order: page_ goes before the frame that hosts it, and store_
  // goes last.
  list_pages::StoreFolder store_;
  list_pages::Messages messages_;
  PageFrame frame_{L"Korvanta windows - shortcuts", 820, 440};
  frmShortcuts page_;
  std::vector<std::wstring> scans_;
  int refills_ = 0;
};

TEST_F(ShortcutsPageTest, AFirstStartListsTheSevenBuiltInsAndShowsTheFirst) {
  ASSERT_EQ(List().Count(), 7);
  EXPECT_EQ(List().ColumnText(0), L"名称 (共7)");
  EXPECT_EQ(Column(List(), frmShortcuts::kIndex),
            (std::vector<std::wstring>{L"0", L"1", L"2", L"3", L"4", L"5", L"6"}));
  // Zero width hides the index and state columns from the user, but their text stays readable, and
  // the tests use it to follow a row.
  EXPECT_EQ(List().ColumnWidth(frmShortcuts::kIndex), 0);
  EXPECT_EQ(List().ColumnWidth(frmShortcuts::kState), 0);
  EXPECT_EQ(List().ViewMode(), 0) << "the page opens in large-icon view";
  EXPECT_FALSE(page_.Toolbar()->ButtonChecked(frmShortcuts::kView));
  // The first shortcut is all hard disks: the roots of the fixed drives.
  wchar_t drives[512] = {};
  GetLogicalDriveStringsW(512, drives);
  std::wstring fixed;
  // The buffer holds roots that each end in a null, with one more null after the last. From "C:\"
  // the step is 3 + 1 characters to the next root, and the empty string ends the loop. Fixed
  // drives C and D would give "C:\|D:\".
  for (const wchar_t* d = drives; *d; d += wcslen(d) + 1)
    if (GetDriveTypeW(d) == DRIVE_FIXED) fixed += (fixed.empty() ? L"" : L"|") + std::wstring(d);
  EXPECT_EQ(page_parts::WindowText(page_.Child(L"txtTargets")), fixed);
  EXPECT_EQ(page_parts::ComboIndex(page_.Child(L"cboTypes")), 0);
  // Kind 0 works out its own targets, so there is nothing to pick; the button is enabled for an
  // added shortcut of kind 7.
  EXPECT_FALSE(IsWindowEnabled(page_.Child(L"cmdSelectTargets")));
}

TEST_F(ShortcutsPageTest, AddStoresKindSevenAtOnceAndSavingItEmptyChangesNothing) {
  Click(frmShortcuts::kAdd);
  ASSERT_TRUE(Pump([&] { return List().Count() == 8; }));
  ASSERT_EQ(basShortcuts::Shortcuts().Count(), 8);
  const ShortcutRecord& added = basShortcuts::Shortcuts().Items.back();
  EXPECT_EQ(added.Name, L"新快捷方式");
  EXPECT_EQ(added.ShortcutType, 7);
  EXPECT_EQ(added.Targets, L"");
  // A row just added carries -1 here; a successful save turns it into 0.
  EXPECT_EQ(List().SubItemText(7, frmShortcuts::kState), L"-1");
  EXPECT_EQ(List().SubItemText(7, frmShortcuts::kIndex), L"7");
  EXPECT_EQ(List().ColumnText(0), L"名称 (共8)") << "the added row is counted at once";
  EXPECT_EQ(refills_, 1);
  // Read after the add, so the comparison covers the refused save alone.
  const std::vector<uint8_t> before = File();
  Click(frmShortcuts::kSave);
  ASSERT_EQ(messages_.shown, std::vector<std::wstring>{L"请选择要扫描的目标！"});
  EXPECT_EQ(File(), before);
  EXPECT_EQ(refills_, 1);
}

TEST_F(ShortcutsPageTest, AfterSortingDeleteRemovesExactlyTheTickedShortcuts) {
  // "列表" by a real click: the button stays down and the list shows its columns.
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), frmShortcuts::kView));
  ASSERT_TRUE(Pump([&] { return List().ViewMode() == 1; })) << "列表 shows no report view";
  EXPECT_TRUE(page_.Toolbar()->ButtonChecked(frmShortcuts::kView));
  list_pages::ClickHeaderMessage(List(), 0);
  // In table order 所有硬盘 is on top. Were it still there, row numbers could match table positions
  // and the deletion would prove nothing about a sorted list.
  ASSERT_NE(List().ItemText(0), L"所有硬盘") << "no sort";
  // Rows are looked up after the sort, since these two stand at table positions 6 and 1 whatever
  // row they show in.
  const int a = list_pages::RowNamed(List(), L"注册表");
  const int b = list_pages::RowNamed(List(), L"所有光盘");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  List().SetItemChecked(a, true);
  List().SetItemChecked(b, true);
  Click(frmShortcuts::kDelete);
  ASSERT_TRUE(Pump([&] { return List().Count() == 5; }));
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{L"您真的要删除勾选中的快捷方式吗？"});
  // Positions 0, 2, 3, 4 and 5 remain in their old order: the sort touched the view and not the
  // table.
  EXPECT_EQ(StoredNames(), (std::vector<std::wstring>{L"所有硬盘", L"可移动媒体", L"我的文档",
                                                      L"内存进程", L"系统区"}));
  EXPECT_EQ(List().ColumnText(0), L"名称 (共5)");
  // Two shortcuts removed by one command make one refill, not two.
  EXPECT_EQ(refills_, 1);
  // Nothing ticked now: the notice, and the table stays.
  Click(frmShortcuts::kDelete);
  EXPECT_EQ(messages_.shown.back(), L"请勾选要删除的快捷方式");
  EXPECT_EQ(basShortcuts::Shortcuts().Count(), 5);
}

// The editor follows the current row wherever the keyboard moves it, and 保存
// writes the shortcut the editor shows: the first clicked, Down, the name
// typed, 保存 renames the second and leaves the first; a current row moved
// by code afterwards (as a search moves it) does not take the editor's
// shortcut either.
TEST_F(ShortcutsPageTest, SaveWritesTheShortcutTheEditorShowsAfterAnArrowKey) {
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), frmShortcuts::kView));
  ASSERT_TRUE(Pump([&] { return List().ViewMode() == 1; }));
  // The page opens with the first shortcut in the editor, so another is shown first; otherwise the
  // wait for 所有硬盘 would pass without the click doing anything.
  page_.ShowItem(2);
  ASSERT_TRUE(list_pages::ClickRow(List(), 0));
  ASSERT_TRUE(Pump([&] { return page_parts::WindowText(page_.Child(L"txtName")) == L"所有硬盘"; }));
  SetFocus(List().ListHwnd());
  ASSERT_TRUE(xdo::Key(List().ListHwnd(), L"Down"));
  // Waiting for the focus on row 1 first keeps a lost key press apart from an editor that does not
  // follow.
  ASSERT_TRUE(Pump([&] { return List().ItemFindState(-1, LVNI_FOCUSED) == 1; }));
  EXPECT_TRUE(Pump([&] { return page_parts::WindowText(page_.Child(L"txtName")) == L"所有光盘"; }))
      << "the editor kept " << text::ToUtf8(page_parts::WindowText(page_.Child(L"txtName")));
  EXPECT_EQ(page_parts::ComboIndex(page_.Child(L"cboTypes")), 1);
  xdo::BringToFront(frame_.hwnd());
  SetFocus(page_.Child(L"txtName"));
  // End puts the caret after the last character, four BackSpaces remove the four characters of
  // 所有光盘, and the two letters leave "cd".
  ASSERT_TRUE(
      xdo::Key(page_.Child(L"txtName"), L"End BackSpace BackSpace BackSpace BackSpace c d"));
  ASSERT_TRUE(Pump([&] { return page_parts::WindowText(page_.Child(L"txtName")) == L"cd"; }));
  ASSERT_TRUE(list_pages::ClickButton(*page_.Toolbar(), frmShortcuts::kSave));
  ASSERT_TRUE(Pump([&] { return List().SubItemText(1, frmShortcuts::kState) == L"0"; }));
  EXPECT_EQ(StoredNames(),
            (std::vector<std::wstring>{L"所有硬盘", L"cd", L"可移动媒体", L"我的文档", L"内存进程",
                                       L"系统区", L"注册表"}));
  EXPECT_EQ(basShortcuts::Shortcuts().Items[0].ShortcutType, 0);
  EXPECT_EQ(basShortcuts::Shortcuts().Items[1].ShortcutType, 1);
  EXPECT_EQ(List().ItemText(0), L"所有硬盘");
  EXPECT_EQ(List().ItemText(1), L"cd");

  // The current row is now 2 while the editor still holds shortcut 1, so "cd2" must land in record
  // 1. A save that went by the current row would overwrite 可移动媒体 and its kind 2.
  list_pages::ChooseRow(List(), 2);
  SetWindowTextW(page_.Child(L"txtName"), L"cd2");
  Click(frmShortcuts::kSave);
  EXPECT_EQ(basShortcuts::Shortcuts().Items[1].Name, L"cd2");
  EXPECT_EQ(basShortcuts::Shortcuts().Items[2].Name, L"可移动媒体");
  EXPECT_EQ(basShortcuts::Shortcuts().Items[2].ShortcutType, 2);
  EXPECT_EQ(List().ItemText(2), L"可移动媒体");
}

// The list tells what a double click does where the pointer rests on it.
TEST_F(ShortcutsPageTest, TheListTipSaysADoubleClickScans) {
  EXPECT_EQ(list_pages::TipWhereThePointerRests(
                List().ListHwnd(), [&](const std::function<bool()>& d) { return Pump(d); }),
            L"双击扫描目标");
}

TEST_F(ShortcutsPageTest, ScanAndADoubleClickHandTheShortcutToTheScanPage) {
  ShortcutRecord custom;
  custom.Name = L"游戏";
  custom.ShortcutType = 7;
  custom.Icon = 7;
  custom.Targets = L"D:\\游戏\\|/Memory";
  // This changes the table only, so the page has to be loaded again to list the record, which
  // becomes row 7 after the seven built-ins.
  basShortcuts::AddShortcut(custom);
  page_.LoadShortcutsToUI();
  List().SetViewMode(1);
  testing_support::PumpUntilIdle();
  ASSERT_TRUE(list_pages::ClickRow(List(), 7));
  ASSERT_TRUE(Pump([&] { return page_parts::ComboIndex(page_.Child(L"cboTypes")) == 7; }))
      << "a click on the row did not show it";
  EXPECT_EQ(page_parts::WindowText(page_.Child(L"txtTargets")), L"D:\\游戏\\|/Memory");
  Click(frmShortcuts::kScan);
  // Row 4 is unsorted and so is the shortcut of kind 4, which hands over empty targets, although
  // the editor last showed row 7.
  list_pages::DoubleClickRowMessage(List(), 4);
  ASSERT_EQ(scans_.size(), 2u);
  EXPECT_EQ(scans_, (std::vector<std::wstring>{L"7 D:\\游戏\\|/Memory False", L"4  False"}));
}

TEST_F(ShortcutsPageTest, ThePickerFillsTheTargetsBoxAndSaveStoresIt) {
  Click(frmShortcuts::kAdd);
  ASSERT_TRUE(Pump([&] { return List().Count() == 8; }));
  HWND select = page_.Child(L"cmdSelectTargets");
  ASSERT_TRUE(IsWindowEnabled(select));
  // SendMessageW returns only once the click has been handled, so the picker has to open without
  // blocking for the test to go on.
  SendMessageW(select, BM_CLICK, 0, 0);
  ASSERT_TRUE(list_pages::Pump([] { return TargetPicker().Loaded(); }));
  EXPECT_FALSE(TargetPicker().ScanMemory);
  controls::ucFolderView& tree = *TargetPicker().Tree();
  // The registry is ticked before the drive, yet the result reads "C:\|/Registry": the order of
  // the targets does not follow the order of ticking.
  tree.SetNodeChecked(tree.GetKeyNode(L"/Registry"), true);
  tree.SetNodeChecked(tree.GetKeyNode(L"C:\\"), true);
  TargetPicker().Confirm();
  EXPECT_EQ(page_parts::WindowText(page_.Child(L"txtTargets")), L"C:\\|/Registry");
  SetWindowTextW(page_.Child(L"txtName"), L"系统盘");
  Click(frmShortcuts::kSave);
  const ShortcutRecord& saved = basShortcuts::Shortcuts().Items.back();
  EXPECT_EQ(saved.Targets, L"C:\\|/Registry");
  EXPECT_EQ(saved.Name, L"系统盘");
  EXPECT_EQ(List().ItemText(7), L"系统盘");
  EXPECT_EQ(List().SubItemText(7, frmShortcuts::kState), L"0");
  // One refill for the add and one for the save; confirming the picker only fills the box.
  EXPECT_EQ(refills_, 2);
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(ShortcutsPageTest, CtrlKeysAddSaveDeleteAndSwitchTheView) {
  ASSERT_TRUE(CtrlKey(L"a", [&] { return List().Count() == 8; })) << "Ctrl+A added nothing";
  EXPECT_EQ(basShortcuts::Shortcuts().Count(), 8);
  // A kind that needs no targets saves as it is.
  page_parts::SetComboIndex(page_.Child(L"cboTypes"), 4);
  ASSERT_TRUE(CtrlKey(L"s", [&] { return List().SubItemText(7, frmShortcuts::kState) == L"0"; }))
      << "Ctrl+S saved nothing";
  // The combo's index is the stored kind number. Left at kind 7 with no targets, the save would
  // have been refused with a message.
  EXPECT_EQ(basShortcuts::Shortcuts().Items.back().ShortcutType, 4);
  const int32_t view = List().ViewMode();
  ASSERT_TRUE(CtrlKey(L"v", [&] { return List().ViewMode() != view; })) << "Ctrl+V";
  // The key switches the view but leaves the button up, unlike a click on the button, which leaves
  // it down.
  EXPECT_FALSE(page_.Toolbar()->ButtonChecked(frmShortcuts::kView));
  List().SetItemChecked(7, true);
  ASSERT_TRUE(CtrlKey(L"r", [&] { return List().Count() == 7; })) << "Ctrl+R deleted nothing";
  // Exactly one message in the whole test: the question before the deletion, so the save passed
  // without a notice.
  EXPECT_EQ(messages_.shown, std::vector<std::wstring>{L"您真的要删除勾选中的快捷方式吗？"});
  EXPECT_EQ(basShortcuts::Shortcuts().Count(), 7);
}

}  // namespace
