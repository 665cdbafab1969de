// ucListView with OwnerData under Wine: the rows live in the control and the
// list window asks for them. Checked through the window's own messages (what
// it draws from) and real clicks and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/edit/key_filter.h"
#include "controls/listview/listview.h"
#include "controls/listview_support.h"

namespace {
using listview_test::ListForm;
using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;

// Puts the list in owner-data mode, gives it six rows and keeps a log of its events as text, such
// as "ItemCheck 3", so a test can act through real input and then ask what was raised. The
// WindowText, WindowState and WindowCount helpers read the list window by message, while lv
// answers from the control's own store; comparing the two shows whether both agree.
struct OwnerForm : ListForm {
  std::vector<std::wstring> seen;
  int clicks = 0;  // button-ups the list has handled
  std::vector<std::shared_ptr<void>> links;

  explicit OwnerForm(bool checks = true) : ListForm(460, 300, true) {
    // Must be set before Report, which creates the list window: Windows fixes the owner-data style
    // at creation and it cannot be switched on later.
    lv->OwnerData = true;
    Report(3, 120);
    lv->SetMultiSelect(true);
    if (checks) lv->SetCheckBoxes(true);
    Rows(6);
    // Each event type has its own Connection type. Holding them as shared_ptr<void> lets one
    // vector keep them all for the life of the form, and each is still destroyed as its real type.
    links.push_back(std::make_shared<std::decay_t<decltype(lv->ItemCheck)>::Connection>(
        lv->ItemCheck.Subscribe([this](int32_t& i) { seen.push_back(L"ItemCheck " + std::to_wstring(i)); })));
    links.push_back(std::make_shared<std::decay_t<decltype(lv->ItemCheck)>::Connection>(
        lv->ItemClick.Subscribe([this](int32_t& i) { seen.push_back(L"ItemClick " + std::to_wstring(i)); })));
    links.push_back(std::make_shared<std::decay_t<decltype(lv->Click)>::Connection>(
        lv->Click.Subscribe([this] { ++clicks; })));
    // Real clicks and keys go to whatever window is in front and has the focus, so both are
    // arranged, and the queue emptied, before a test begins.
    ShowWindow(form.hwnd(), SW_SHOW);
    SetForegroundWindow(form.hwnd());
    SetFocus(list());
    PumpUntilIdle();
  }
  // Matches the whole string, so "ItemCheck 1" is not taken for "ItemCheck 10".
  bool Seen(const std::wstring& what) const {
    return std::find(seen.begin(), seen.end(), what) != seen.end();
  }
  // What the window itself shows in a cell (it asks the control).
  std::wstring WindowText(int item, int column) const {
    // Zeroed first, so a cell for which nothing is copied reads as an empty string.
    wchar_t buffer[300] = {};
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buffer;
    it.cchTextMax = 300;
    SendMessageW(list(), LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
    return buffer;
  }
  UINT WindowState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessageW(list(), LVM_GETITEMSTATE, item, mask));
  }
  // The window's count can lag behind lv->Count(), for instance while pending rows are being
  // added, so the tests check the two apart.
  int WindowCount() const { return static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0)); }
  void Click(POINT pt) {
    listview_test::MoveTo(list(), pt.x, pt.y);
    PumpUntilIdle();
    // Done once the button-up is handled: a click that raises no event (a
    // label's) is then over too.
    const int before = clicks;
    listview_test::Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
    PumpUntil([&] { return clicks > before; }, 3000);
    PumpUntilIdle();
  }
  void Keys(std::initializer_list<WORD> keys) {
    // The callback empties the message queue, looping until a pass handles nothing, so that the
    // effects of the keys can be read when Keys returns.
    listview_test::Chord(keys, [] {
      while (controls::ProcessWaitingMessages() > 0) {
      }
    });
  }
};

TEST(ListViewOwnerData, ClicksAndSpaceTickTheRowsBoxOnceAndRaiseItemCheck) {
  OwnerForm f;
  // The state image index sits in bits 12 to 15: index 1, 0x1000, is an empty box and index 2,
  // 0x2000, a ticked one.
  EXPECT_EQ(f.WindowState(3, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "an empty box";
  f.Click(f.CheckBox(3));
  EXPECT_TRUE(f.lv->ItemChecked(3));
  EXPECT_EQ(f.WindowState(3, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2)) << "the window draws the tick";
  EXPECT_TRUE(f.Seen(L"ItemCheck 3"));
  EXPECT_EQ(f.lv->CheckedCount(), 1) << "the window's own toggle was refused, not added";

  f.seen.clear();
  f.Click(f.Label(1));
  EXPECT_TRUE(f.lv->ItemSelected(1));
  EXPECT_FALSE(f.lv->ItemChecked(1));
  EXPECT_FALSE(f.Seen(L"ItemCheck 1")) << "a label click ticks nothing";

  f.seen.clear();
  // Depends on the label click above, which left the focus on row 1. The second space further down
  // has to undo the first.
  f.Keys({VK_SPACE});
  EXPECT_TRUE(f.lv->ItemChecked(1)) << "space ticks the focused row";
  EXPECT_TRUE(f.Seen(L"ItemCheck 1"));
  EXPECT_TRUE(f.Seen(L"ItemClick 1"));
  f.Keys({VK_SPACE});
  EXPECT_FALSE(f.lv->ItemChecked(1));

  f.seen.clear();
  f.lv->SetItemChecked(5, true);
  EXPECT_TRUE(f.Seen(L"ItemCheck 5")) << "as a list that keeps its own ticks";
  EXPECT_EQ(f.WindowState(5, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
}

TEST(ListViewOwnerData, SortingMovesTextsTicksAndSelectionWithTheirRows) {
  OwnerForm f;
  // Chosen so that number and text order differ: descending as text, "9" would come first and
  // "100" only after "55".
  const std::vector<std::wstring> numbers = {L"10", L"9", L"100", L"1", L"55", L"7"};
  for (int i = 0; i < 6; ++i) f.lv->SetSubItemText(i, 2, numbers[static_cast<size_t>(i)]);
  f.lv->SetItemChecked(2, true);  // "100"
  f.lv->SetItemSelected(4, true);  // "55"
  // SetItemChecked itself raises ItemCheck, so the log is emptied to leave only what the sort
  // raises.
  f.seen.clear();
  // The arguments are column, order and type. "100" was in row 2 and "55" in row 4, so the tick
  // must arrive at row 0 and the selection at row 1.
  ASSERT_TRUE(f.lv->Sort(2, -1, 2));  // numbers, descending
  EXPECT_TRUE(f.seen.empty()) << "moving the selection raises nothing";
  const std::vector<std::wstring> expected = {L"100", L"55", L"10", L"9", L"7", L"1"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(f.WindowText(i, 2), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(f.WindowText(i, 0), f.lv->ItemText(i));
  }
  EXPECT_EQ(f.lv->ItemText(0), L"项目2");
  EXPECT_TRUE(f.lv->ItemChecked(0));
  EXPECT_TRUE(f.lv->ItemSelected(1));
  EXPECT_EQ(f.lv->SelectedCount(), 1);
  // Order 0 restores insertion order, which takes the tick back to row 2 and the selection to row
  // 4. An unknown order, such as 5 below, is refused.
  ASSERT_TRUE(f.lv->Sort(0, 0, 0));  // back to the order of insertion
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.WindowText(i, 0), L"项目" + std::to_wstring(i));
  EXPECT_TRUE(f.lv->ItemSelected(4));
  EXPECT_TRUE(f.lv->ItemChecked(2));
  EXPECT_FALSE(f.lv->Sort(0, 5, 0));
}

TEST(ListViewOwnerData, RemovingAndInsertingRowsKeepTheSelectionOnItsRows) {
  OwnerForm f(false);
  // An owner-data window remembers the selection by position, not by row, so the control has to
  // move it. Removing row 1 takes the selected row from 4 to 3, and the insert at 0 takes it back
  // to 4.
  f.lv->SetItemSelected(4, true);
  ASSERT_TRUE(f.lv->ItemRemove(1));
  EXPECT_EQ(f.lv->Count(), 5);
  EXPECT_EQ(f.WindowCount(), 5);
  EXPECT_TRUE(f.lv->ItemSelected(3));
  EXPECT_EQ(f.lv->ItemText(3), L"项目4");
  ASSERT_TRUE(f.lv->ItemAdd(0, L"新的"));
  EXPECT_EQ(f.WindowText(0, 0), L"新的");
  EXPECT_EQ(f.WindowText(0, 1), L"");
  EXPECT_TRUE(f.lv->ItemSelected(4));
  EXPECT_EQ(f.lv->ItemText(4), L"项目4");
  EXPECT_FALSE(f.lv->ItemRemove(99));
  EXPECT_FALSE(f.lv->ItemAdd(-1, L"x"));
  f.lv->SetItemGhosted(2, true);
  EXPECT_EQ(f.WindowState(2, LVIS_CUT), static_cast<UINT>(LVIS_CUT));
  // The rows are now 新的, 项目0, 项目2, 项目3, 项目4, 项目5. A search starts after the given row: from 3 the
  // next prefix match is 4; from 5, the last, it wraps, passes over 新的 and stops at 1.
  EXPECT_EQ(f.lv->ItemFindText(L"项目3"), 3);
  EXPECT_EQ(f.lv->ItemFindText(L"项目", 3, LVFI_PARTIAL), 4);
  EXPECT_EQ(f.lv->ItemFindText(L"项目", 5, LVFI_PARTIAL | LVFI_WRAP), 1);
  LVFINDINFOW find{};
  find.flags = LVFI_STRING;
  find.psz = L"项目5";
  // A start of -1 means from the first row. An owner-data window holds no texts, so it can only
  // answer by asking its owner.
  EXPECT_EQ(SendMessageW(f.list(), LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 5)
      << "the window's own search asks the control";
}

TEST(ListViewOwnerData, TenThousandRowsRefilledAreAllShownFromTheStore) {
  OwnerForm f(false);
  // The second round refills the list with other numbers, so a stale cell would show: row 4321
  // reads 4321 first and 104321 after.
  for (int round = 0; round < 2; ++round) {
    // With redraw off, ten thousand adds cost no painting; the window's count is checked only once
    // redraw is on again.
    SendMessageW(f.list(), WM_SETREDRAW, FALSE, 0);
    f.lv->Clear();
    for (int i = 0; i < 10000; ++i) {
      f.lv->ItemAdd(i, L"行" + std::to_wstring(i), 0, -1);
      f.lv->SetSubItemText(i, 1, std::to_wstring(round * 100000 + i));
    }
    SendMessageW(f.list(), WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(f.lv->Count(), 10000);
    EXPECT_EQ(f.WindowCount(), 10000) << "drawing again, the window learns the count";
    for (int i : {0, 4321, 9999}) {
      EXPECT_EQ(f.WindowText(i, 0), f.lv->ItemText(i));
      EXPECT_EQ(f.WindowText(i, 1), std::to_wstring(round * 100000 + i));
    }
  }
  ASSERT_TRUE(f.lv->ItemEnsureVisible(9999));
  EXPECT_GT(SendMessageW(f.list(), LVM_GETTOPINDEX, 0, 0), 9000);
  f.lv->Clear();
  EXPECT_EQ(f.WindowCount(), 0);
}

TEST(ListViewOwnerData, PendingRowsAreCompletedOnlyWhenRead) {
  OwnerForm f(false);
  f.lv->Clear();
  std::vector<int> filled;
  // The filler gets the row's data and its cells, where the text given at the add is already in
  // place: cells[2] is "id700" for row 700, which makes cells[0] 文件id700.
  f.lv->SetRowFiller([&](intptr_t data, std::vector<std::wstring>& cells) {
    filled.push_back(static_cast<int>(data));
    cells[0] = L"文件" + cells[2];
    cells[1] = std::to_wstring(data * 2);
  });
  for (int i = 0; i < 1000; ++i) f.lv->ItemAddPending(i, 2, L"id" + std::to_wstring(i), 1);
  EXPECT_TRUE(filled.empty());
  PumpUntil([&] { return f.WindowCount() == 1000; }, 30000);
  EXPECT_EQ(f.WindowCount(), 1000) << "told by a posted message";
  EXPECT_EQ(f.WindowText(700, 1), L"1400");
  EXPECT_EQ(f.lv->ItemText(700), L"文件id700");
  EXPECT_EQ(f.lv->SubItemText(3, 2), L"id3");
  LVITEMW icon{};
  icon.mask = LVIF_IMAGE;
  icon.iItem = 3;
  SendMessageW(f.list(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&icon));
  EXPECT_EQ(icon.iImage, 1) << "the icon given at the add";
  PumpUntilIdle();
  EXPECT_LT(filled.size(), 100u) << "only the rows shown or read";
  // Sorting by column 1 needs that cell of each row, so it completes the rest. A total of exactly
  // 1000 shows that no row was filled twice. Row 999 leads with 1998.
  ASSERT_TRUE(f.lv->Sort(1, -1, 2));
  EXPECT_EQ(f.lv->ItemText(0), L"文件id999");
  EXPECT_EQ(filled.size(), 1000u);
}

TEST(ListViewOwnerData, RowsAddedPendingAtOnceAreTheWindowsAndFilledOnlyWhenRead) {
  OwnerForm f(true);
  f.lv->Clear();
  std::vector<int> filled;
  f.lv->SetRowFiller([&](intptr_t data, std::vector<std::wstring>& cells) {
    filled.push_back(static_cast<int>(data));
    cells[0] = L"文件" + std::to_wstring(data);
    cells[1] = std::to_wstring(data * 2);
  });
  // Takes a count and an icon. Unlike ItemAddPending, the window has the new count at once, with
  // no messages pumped in between.
  ASSERT_TRUE(f.lv->ItemsAddPending(5000, 1));
  EXPECT_FALSE(f.lv->ItemsAddPending(-1, 1));
  EXPECT_TRUE(filled.empty());
  EXPECT_EQ(f.lv->Count(), 5000);
  EXPECT_EQ(f.WindowCount(), 5000);
  EXPECT_NE(f.WindowState(0, LVIS_FOCUSED), 0u) << "the first row of an empty list holds the focus";
  EXPECT_EQ(f.WindowText(4321, 1), L"8642");
  EXPECT_EQ(f.lv->ItemText(4999), L"文件4999");
  f.lv->SetItemChecked(17, true);
  EXPECT_TRUE(f.lv->ItemChecked(17));
  EXPECT_EQ(f.lv->CheckedCount(), 1);
  // The new rows carry on the numbering: their data is their position, 5000 and 5001, and not 0
  // and 1.
  ASSERT_TRUE(f.lv->ItemsAddPending(2, 1));  // after rows already there
  EXPECT_EQ(f.lv->ItemText(5001), L"文件5001");
  PumpUntilIdle();
  EXPECT_LT(filled.size(), 100u) << "only the rows shown or read";
  ASSERT_TRUE(f.lv->Sort(1, -1, 2));
  EXPECT_EQ(f.lv->ItemText(0), L"文件5001");
  // The search takes whole texts, so 文件170 does not match. In descending order row 17 of 5002
  // lands at position 4984.
  const int16_t ticked = f.lv->ItemFindText(L"文件17");
  ASSERT_GE(ticked, 0);
  EXPECT_TRUE(f.lv->ItemChecked(ticked)) << "the tick moves with its row";
  EXPECT_EQ(f.lv->CheckedCount(), 1);
}

// The export dialog's copy: rows of an owner-data list (one pending) and of a
// list that keeps its own rows reach the window of the copy, unticked, the
// first row focused; ticking every row of the shown copy ticks each box.
TEST(ListViewOwnerData, RowsOfAnotherListAreCopiedWithTheirTexts) {
  for (const bool owner_source : {true, false}) {
    SCOPED_TRACE(owner_source ? "owner-data source" : "source keeps its rows");
    ListForm source(300, 200, false);
    source.lv->OwnerData = owner_source;
    source.Report(3, 80);
    source.Rows(4);
    // Fills column 1 only; column 0 of the pending row keeps the 待填 given at the add.
    source.lv->SetRowFiller([](intptr_t data, std::vector<std::wstring>& cells) {
      cells[1] = L"补" + std::to_wstring(data);
    });
    source.lv->ItemAddPending(4, 0, L"待填");
    // A tick in the source, so that the count of 0 in the copy proves that states are left behind.
    source.lv->SetItemChecked(1, true);
    OwnerForm f;
    f.lv->Clear();
    f.lv->ItemAddRowsOf(*source.lv);
    ASSERT_EQ(f.lv->Count(), 5);
    PumpUntil([&] { return f.WindowCount() == 5; }, 30000);
    EXPECT_EQ(f.WindowCount(), 5);
    EXPECT_EQ(f.WindowText(2, 1), L"格2.1");
    EXPECT_EQ(f.WindowText(4, 0), L"待填");
    EXPECT_EQ(f.WindowText(4, 1), L"补4");
    EXPECT_EQ(f.lv->CheckedCount(), 0) << "texts only";
    EXPECT_TRUE(f.lv->ItemFocused(0));
    f.lv->SetItemText(0, L"改");
    EXPECT_EQ(source.lv->ItemText(0), L"项目0");
    f.seen.clear();
    // Row -1 stands for all rows.
    f.lv->SetItemChecked(-1, true);
    EXPECT_EQ(f.lv->CheckedCount(), 5);
    EXPECT_EQ(f.WindowState(4, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_TRUE(f.Seen(L"ItemCheck 4")) << "each changed box reported";
  }
}

}  // namespace
