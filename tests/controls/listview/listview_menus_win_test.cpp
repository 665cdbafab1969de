// ucListView's popup, user functions, remembered column widths, sorting and
// the column-title dialog under Wine, driven with real input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/listview/list_customize_names.h"
#include "controls/listview/listview.h"
#include "controls/listview_support.h"
#include "controls/toolbar/toolbar.h"
#include "foundation/ini.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "support/test_support.h"

namespace {
using listview_test::Buttons;
using listview_test::Chord;
using listview_test::ListForm;
using listview_test::MoveTo;
using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;

// The Connection is returned as shared_ptr<void>, so tests can keep links to events with different
// signatures in a plain local; make_shared still destroys it as its real type. Hold the result for
// as long as the handler is wanted, because a discarded return value destroys the Connection at
// once.
template <typename E, typename F>
std::shared_ptr<void> On(E& event, F f) {
  return std::make_shared<typename E::Connection>(event.Subscribe(f));
}

// Key down and key up go out in one SendInput call, so no other input can fall between them. The
// call returns before the key is handled: when a BeforeListPopupMenu handler makes it, the key
// waits in the queue until the menu's own loop reads it.
void PressKey(WORD key) {
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = key;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

// A real right click in the middle of a row.
void RightClickRow(ListForm& f, int item) {
  // Only the height is centred; x stays 20 pixels from the left edge of column 0, so the click
  // falls in the first cell of a wide row.
  RECT rc = f.Cell(item, 0);
  MoveTo(f.list(), rc.left + 20, (rc.top + rc.bottom) / 2);
  Buttons({MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP});
}

// The main settings file of each test is its own; the switches are restored.
struct Settings : ::testing::Test {
  testing_support::TempFolder folder;
  // Built from folder, so it must stay declared after it.
  std::wstring file = folder / L"Korvanta.cfg";
  // Member initialisers run before the constructor body, so these hold the path and section from
  // before the switch to the test's own file. Moving the reads into the body after SetPath would
  // save the temporary path instead.
  std::wstring old_path = MainSettingsINI().Path(), old_section = MainSettingsINI().Section();
  bool old_safe = basDefender::Switches().SafeMode;
  bool old_remember = basDefender::Settings().RememberListviewColumns;
  Settings() {
    MainSettingsINI().SetPath(file);
    MainSettingsINI().SetSection(L"Korvanta");
  }
  // The body runs before the members are destroyed, so the settings already point back to the old
  // path when the temporary folder goes.
  ~Settings() override {
    MainSettingsINI().SetPath(old_path);
    MainSettingsINI().SetSection(old_section);
    basDefender::Switches().SafeMode = old_safe;
    basDefender::Settings().RememberListviewColumns = old_remember;
  }
  // Reads the file through the Windows call and not through MainSettingsINI(), so it shows what
  // really reached the disk. A key that was never written gives "(none)", which differs from an
  // empty value; the buffer cuts values at 63 characters.
  std::wstring Stored(const std::wstring& key) {
    wchar_t buffer[64] = {};
    GetPrivateProfileStringW(L"Korvanta", key.c_str(), L"(none)", buffer, 64, file.c_str());
    return buffer;
  }
  void Store(const std::wstring& key, const std::wstring& value) {
    WritePrivateProfileStringW(L"Korvanta", key.c_str(), value.c_str(), file.c_str());
  }
};

// The captions of a menu in order, "-" for a separator.
std::vector<std::wstring> MenuCaptions(HMENU menu) {
  std::vector<std::wstring> captions;
  // The null check comes first in the condition, so a menu that was never built gives an empty
  // list.
  for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(menu, i, text, 64, MF_BYPOSITION);
    // A separator has no text and leaves the buffer empty, which is how it is recognised.
    captions.push_back(text[0] ? text : L"-");
  }
  return captions;
}

// Walks the rows in their present order, so the result shows what a sort did; column 0 gives the
// item texts themselves.
std::vector<std::wstring> Column(ListForm& f, int column) {
  std::vector<std::wstring> out;
  for (int i = 0; i < f.lv->Count(); ++i) out.push_back(f.lv->SubItemText(i, column));
  return out;
}

// Column 1 holds the cells to sort and column 0 a row name numbered in insertion order, so the
// return to that order can be checked even where cells compare equal. Each case gets a fresh form.
TEST(ListViewSort, ByTextNumberAndDateAndBackToInsertionOrder) {
  struct {
    std::vector<std::wstring> cells;
    // By the cases below, order 1 is ascending and -1 descending. Type 0 compares text, 1 text
    // with upper case before lower, 2 numbers and 3 dates. Numbers are read from the front of the
    // text: "1,234" sorts below "12 KB", so reading ends at the comma, and "&H10" counts as 16 and
    // comes last. An empty cell sorts lowest, as does a text that is no date.
    int32_t order, type;
    std::vector<std::wstring> sorted;
  } cases[] = {
      {{L"100", L"9", L"10"}, 1, 2, {L"9", L"10", L"100"}},
      {{L"100", L"9", L"10"}, 1, 0, {L"10", L"100", L"9"}},
      {{L"100", L"9", L"10"}, -1, 2, {L"100", L"10", L"9"}},
      {{L"b", L"B", L"a"}, 1, 1, {L"B", L"a", L"b"}},
      {{L"12 KB", L"&H10", L"", L"1,234"}, 1, 2, {L"", L"1,234", L"12 KB", L"&H10"}},
      {{L"2024-01-02", L"不是日期", L"1990-05-06"},
       1,
       3,
       {L"不是日期", L"1990-05-06", L"2024-01-02"}},
      {{L"2024-01-02", L"不是日期", L"1990-05-06"},
       -1,
       3,
       {L"2024-01-02", L"1990-05-06", L"不是日期"}},
  };
  for (const auto& c : cases) {
    ListForm f;
    f.Report(2);
    for (size_t i = 0; i < c.cells.size(); ++i) {
      const int row = static_cast<int>(i);
      f.lv->ItemAdd(row, L"行" + std::to_wstring(row), 0, -1);
      f.lv->SetSubItemText(row, 1, c.cells[i]);
    }
    const std::vector<std::wstring> inserted = Column(f, 0);
    ASSERT_TRUE(f.lv->Sort(1, c.order, c.type));
    EXPECT_EQ(Column(f, 1), c.sorted) << c.order << " " << c.type;
    // Invalid requests answer False and leave the rows alone.
    const std::vector<std::wstring> before = Column(f, 1);
    // Type 7 and, in the next call, order 2 are outside the accepted values. The rows are sorted
    // by now, so a request that wrongly sorted column 0 could show up as a change in column 1.
    EXPECT_FALSE(f.lv->Sort(0, 1, 7));
    EXPECT_FALSE(f.lv->Sort(0, 2, 0));
    EXPECT_EQ(Column(f, 1), before);
    // Order 0: the order the rows were added in (their item data survived).
    ASSERT_TRUE(f.lv->Sort(1, 0, 0));
    EXPECT_EQ(Column(f, 0), inserted);
  }
}

TEST(ListViewSort, CaseIgnoredKeepsEqualTextsTogether) {
  ListForm f;
  f.Report(1);
  const wchar_t* cells[] = {L"beta", L"ALPHA", L"Beta", L"alpha"};
  for (int i = 0; i < 4; ++i) f.lv->ItemAdd(i, cells[i], 0, -1);
  ASSERT_TRUE(f.lv->Sort(0, 1, 0));
  std::vector<std::wstring> got = Column(f, 0);
  // Each text is reduced to its first letter because the order of "ALPHA" and "alpha" among
  // themselves is left open. A sort that minded case would give ALPHA, Beta, alpha, beta, that is
  // a, b, a, b, and fail.
  for (auto& t : got) t = t.substr(0, 1) == L"a" || t.substr(0, 1) == L"A" ? L"a" : L"b";
  EXPECT_EQ(got, (std::vector<std::wstring>{L"a", L"a", L"b", L"b"}));
}

struct ListViewPopup : Settings {};

TEST_F(ListViewPopup, SelectAllTicksACheckBoxListAndLeavesTheSelection) {
  ListForm f;
  f.Report(2);
  f.lv->SetCheckBoxes(true);
  f.Rows(4);
  int raised = 0;
  std::vector<bool> selection_before;
  auto link = On(f.lv->BeforeListPopupMenu, [&] {
    ++raised;
    // The selection is noted here and not before the click, since the right click may itself
    // select a row. What is compared later is therefore the effect of the menu command alone.
    for (int i = 0; i < f.lv->Count(); ++i) selection_before.push_back(f.lv->ItemSelected(i));
    PressKey('A');  // the menu's "选择全部项目(&A)", read once the menu runs
  });
  RightClickRow(f, 1);
  ASSERT_TRUE(PumpUntil([&] { return f.lv->CheckedCount() == 4; }));
  // Lets remaining input run out, so that a second popup would still be counted in raised.
  PumpUntilIdle();
  EXPECT_EQ(raised, 1);
  // In a check-box list the command ticks the rows and must not select them as well.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.lv->ItemSelected(i), selection_before[i]) << i;
  // The menu as shown: the fixed entries, "移除项目(&R)" hidden by default.
  ASSERT_NE(f.lv->ListPopupMenu(), nullptr);
  EXPECT_EQ(
      MenuCaptions(f.lv->ListPopupMenu()),
      (std::vector<std::wstring>{L"选择全部项目(&A)", L"取消选择全部项目(&N)", L"反向选择项目(&V)",
                                 L"-", L"导出列表(&E)...", L"查找(&S)...", L"复制(&C)"}));
}

TEST_F(ListViewPopup, OffShowsNothingAndRaisesNothing) {
  ListForm f;
  f.Report(2);
  f.Rows(3);
  f.lv->AllowListPopupMenu = false;
  int raised = 0, clicks = 0;
  auto l1 = On(f.lv->BeforeListPopupMenu, [&] { ++raised; });
  auto l2 = On(f.lv->Click, [&] { ++clicks; });
  RightClickRow(f, 1);
  // Waiting for Click proves that the right click arrived; without it raised could be 0 only
  // because the input was still queued.
  ASSERT_TRUE(PumpUntil([&] { return clicks > 0; }));
  // The application key is the second way to the popup and must be silent too.
  Chord({VK_APPS}, [] { PumpUntilIdle(); });
  PumpUntilIdle();
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(f.lv->ListPopupMenu(), nullptr);
}

TEST_F(ListViewPopup, CopyPutsTheMarkedRowsOnTheClipboard) {
  ListForm f;
  f.Report(2);
  f.lv->SetCheckBoxes(true);
  for (int i = 0; i < 3; ++i) {
    f.lv->ItemAdd(i, L"a" + std::to_wstring(i), 0, -1);
    f.lv->SetSubItemText(i, 1, L"b" + std::to_wstring(i));
  }
  // "(nothing)" stands for a clipboard that could not be opened or holds no Unicode text, so it
  // can't be mistaken for the empty text that an empty copy leaves. The text is copied into the
  // string before CloseClipboard, because the memory belongs to the clipboard.
  auto clipboard = [] {
    std::wstring text = L"(nothing)";
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const wchar_t*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  };
  // Nothing ticked or selected: an empty text.
  f.lv->SetItemSelected(-1, false);
  f.lv->CopyItems();
  EXPECT_EQ(clipboard(), L"");
  // Row 2 is ticked but not selected, while the click below selects row 0 without ticking it. Both
  // are copied and row 1 is not: a row counts as marked if either holds.
  f.lv->SetItemChecked(2, true);
  auto link = On(f.lv->BeforeListPopupMenu, [] { PressKey('C'); });
  RightClickRow(f, 0);  // selects row 0
  ASSERT_TRUE(PumpUntil([&] { return clipboard() != L""; }));
  // Rows come in list order, cells joined by a comma, and each row, the last included, ends with
  // CR LF.
  EXPECT_EQ(clipboard(), L"a0,b0\r\na2,b2\r\n");
}

TEST_F(ListViewPopup, AUserFunctionRaisesItsKey) {
  ListForm f;
  f.Report(2);
  f.Rows(3);
  EXPECT_TRUE(f.lv->AddUserFunction(L"open", L"打开文件(&O)"));
  EXPECT_TRUE(f.lv->AddUserFunctionHR());
  EXPECT_FALSE(f.lv->AddUserFunctionHR());  // one separator per list
  EXPECT_TRUE(f.lv->AddUserFunction(L"del", L"删除文件(&D)"));
  f.lv->InitUserFunctions();
  f.lv->SetUserFunctionState(L"open", false);
  f.lv->SetUserFunctionState(L"del", true);
  std::vector<std::wstring> keys;
  auto l1 = On(f.lv->UserFunctionClick, [&](const std::wstring& key) { keys.push_back(key); });
  // D is the access key in the caption of "del", so the key chooses that entry in the open menu.
  auto l2 = On(f.lv->BeforeListPopupMenu, [] { PressKey('D'); });
  RightClickRow(f, 2);
  ASSERT_TRUE(PumpUntil([&] { return !keys.empty(); }));
  EXPECT_EQ(keys, std::vector<std::wstring>{L"del"});
  HMENU menu = f.lv->ListPopupMenu();
  // Command ids follow the order of adding: "open" has 100 and "del" 102, with the separator added
  // between them. The menu can still be queried after it has closed.
  EXPECT_EQ(GetMenuState(menu, 102, MF_BYCOMMAND) & MF_GRAYED, 0u);  // "del"
  EXPECT_NE(GetMenuState(menu, 100, MF_BYCOMMAND) & MF_GRAYED, 0u);  // "open" disabled
}

// The popup's captions with its user functions, opened by the application
// key and closed with Escape.
std::vector<std::wstring> PopupCaptions(ListForm& f) {
  // The Escape is queued before the menu opens; without it the menu would stay open and the test
  // would wait in its loop.
  auto link = On(f.lv->BeforeListPopupMenu, [] { PressKey(VK_ESCAPE); });
  RECT rc = f.Cell(0, 0);
  MoveTo(f.list(), rc.left + 20, (rc.top + rc.bottom) / 2);
  SetFocus(f.list());
  Chord({VK_APPS}, [] { PumpUntilIdle(); });
  return MenuCaptions(f.lv->ListPopupMenu());
}

struct ListViewWidths : Settings {};

TEST_F(ListViewWidths, LoadedOnceSavedWhenTheListGoes) {
  // The key is made of the list's ClientName and the zero-based column index.
  Store(L"lvTest.Columns.1.Width", L"55");
  Store(L"lvTest.Columns.0.Width", L"0");
  {
    ListForm f;
    f.Report(3, 110);
    f.lv->InitUserFunctions();
    EXPECT_EQ(f.lv->ClientName, L"lvTest");
    // The stored 0 is replaced by 100, not by the 110 the column was created with.
    EXPECT_EQ(f.lv->ColumnWidth(0), 100);  // never hidden
    EXPECT_EQ(f.lv->ColumnWidth(1), 55);
    EXPECT_EQ(f.lv->ColumnWidth(2), 110);
    // Changed on disk while the list is alive, to tell a call that reloads from one that does not.
    Store(L"lvTest.Columns.2.Width", L"60");
    f.lv->InitUserFunctions();  // built already: nothing loaded
    EXPECT_EQ(f.lv->ColumnWidth(2), 110);
    // Passing true loads the widths again even though the functions are built.
    f.lv->InitUserFunctions(true);
    EXPECT_EQ(f.lv->ColumnWidth(2), 60);
    // Only the live column changes here; the width reaches the file when the form is destroyed at
    // the end of this block, which is why the checks on the file stand after it.
    f.lv->SetColumnWidth(2, 77);
  }
  // The replacement width is saved too, so the 0 is gone from the file.
  EXPECT_EQ(Stored(L"lvTest.Columns.0.Width"), L"100");
  EXPECT_EQ(Stored(L"lvTest.Columns.1.Width"), L"55");
  EXPECT_EQ(Stored(L"lvTest.Columns.2.Width"), L"77");
  // For the settings file's reader on the host (listview_menus_win_test.py).
  if (const char* dump = std::getenv("KORVANTA_LISTVIEW_DUMP"))
    CopyFileW(file.c_str(), (testing_support::FromHostPath(dump) + L"\\Korvanta.cfg").c_str(),
              FALSE);
}

// Widths the columns already have are not set again: the painted header is
// left as it is (no repaint), while a stored width that differs still comes.
TEST_F(ListViewWidths, AWidthTheColumnHasIsNotSetAgain) {
  Store(L"lvTest.Columns.0.Width", L"110");
  Store(L"lvTest.Columns.1.Width", L"110");
  ListForm f;
  f.Report(3, 110);
  HWND header = f.lv->HeaderHwnd();
  ASSERT_TRUE(header);
  // Paints everything at once, so the header starts with no pending update area. The assertion
  // after it guards this: with an area already pending, the later check would say nothing about
  // InitUserFunctions.
  RedrawWindow(f.form.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ASSERT_FALSE(GetUpdateRect(header, nullptr, FALSE));
  f.lv->InitUserFunctions();
  // An area made invalid by setting a width would still be pending here, as the test pumps no
  // messages in between.
  EXPECT_FALSE(GetUpdateRect(header, nullptr, FALSE));
  EXPECT_EQ(f.lv->ColumnWidth(1), 110);

  Store(L"lvTest.Columns.1.Width", L"70");
  f.lv->InitUserFunctions(true);
  EXPECT_EQ(f.lv->ColumnWidth(1), 70);
  // Column 2 has no stored width and keeps its own.
  EXPECT_EQ(f.lv->ColumnWidth(2), 110);
}

TEST_F(ListViewWidths, SafeModeLoadsNoWidthsAndShowsNoUserFunctions) {
  Store(L"lvTest.Columns.1.Width", L"55");
  basDefender::Switches().SafeMode = true;
  ListForm f;
  f.Report(3, 110);
  f.Rows(2);
  f.lv->AddUserFunction(L"open", L"打开文件(&O)");
  f.lv->InitUserFunctions();
  EXPECT_EQ(f.lv->ColumnWidth(1), 110);
  std::vector<std::wstring> captions = PopupCaptions(f);
  // The popup still opens in safe mode with its fixed entries. Without this check the count of 0
  // below would also hold for a menu that never appeared.
  EXPECT_FALSE(captions.empty());
  EXPECT_EQ(std::count(captions.begin(), captions.end(), L"打开文件(&O)"), 0);
  basDefender::Switches().SafeMode = false;
  // Called without true, yet the function appears: the call made in safe mode did not count as
  // having built the functions, and the one added then was kept.
  f.lv->InitUserFunctions();
  captions = PopupCaptions(f);
  EXPECT_EQ(std::count(captions.begin(), captions.end(), L"打开文件(&O)"), 1);
}

TEST_F(ListViewWidths, RememberOffNeitherLoadsNorSaves) {
  Store(L"lvTest.Columns.1.Width", L"55");
  basDefender::Settings().RememberListviewColumns = false;
  {
    ListForm f;
    f.Report(3, 110);
    f.lv->InitUserFunctions();
    EXPECT_EQ(f.lv->ColumnWidth(1), 110);
    f.lv->SetColumnWidth(2, 90);
  }
  // The column was 110 wide when the list went, so an unwanted save would have replaced the 55.
  EXPECT_EQ(Stored(L"lvTest.Columns.1.Width"), L"55");
  EXPECT_EQ(Stored(L"lvTest.Columns.2.Width"), L"(none)");
}

struct ListViewNames : Settings {
  ListForm target{520, 300};
  // A reference to the dialog that ListCustomizeNames() hands out, not a dialog owned by the
  // fixture.
  controls::frmListCustomizeNames& dialog = controls::ListCustomizeNames();
  void Open(int columns) {
    target.Report(columns, 80);
    target.lv->ShowCustomizeNames();
    // A failed ASSERT leaves only Open, not the test that called it, so the test's next lines
    // still run.
    ASSERT_TRUE(dialog.Loaded());
    PumpUntilIdle();
  }
  // Also closes the dialog when a test stops early. It runs before target is destroyed, so the
  // dialog never outlives the list it was opened for.
  ~ListViewNames() override { dialog.Unload(); }
  std::vector<std::wstring> Titles() {
    std::vector<std::wstring> out;
    for (int16_t c = 0; c < target.lv->ColumnCount(); ++c) out.push_back(target.lv->ColumnText(c));
    return out;
  }
  // Row 3 edited in place: the editor opened, its text typed, Enter.
  void EditRow3(const std::wstring& text) {
    controls::ucListView& lv = *dialog.lvCustomizeNames();
    // SendInput goes to the foreground window, so the dialog must be in front before Enter is
    // pressed; the list needs the focus for LVM_EDITLABELW to open its editor.
    SetForegroundWindow(dialog.hwnd());
    SetFocus(lv.ListHwnd());
    // Row 3 counts from zero, so this is the title of the fourth column. The message returns the
    // edit window, or null if editing did not start.
    HWND edit = reinterpret_cast<HWND>(SendMessageW(lv.ListHwnd(), LVM_EDITLABELW, 3, 0));
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, text.c_str());
    PressKey(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return lv.ItemText(3) == text; }));
  }
};

TEST_F(ListViewNames, FiveColumnsCtrlSSavesOnlyTheEditedTitle) {
  Open(5);
  controls::ucListView& lv = *dialog.lvCustomizeNames();
  EXPECT_EQ(lv.Count(), 5);
  EXPECT_EQ(lv.ColumnText(0), L"新标题 (共5)");
  EXPECT_EQ(lv.ColumnText(1), L"原标题");
  // The dialog has one row per column of the target; the second column shows the title the target
  // has now.
  EXPECT_EQ(lv.SubItemText(2, 1), L"列2");
  wchar_t caption[64] = {};
  GetWindowTextW(dialog.hwnd(), caption, 64);
  EXPECT_EQ(std::wstring(caption), L"列表自定义标题");
  const std::vector<std::wstring> before = Titles();
  EditRow3(L"新的标题");
  // S alone, and Shift+Ctrl+S, do nothing.
  RECT rc{};
  ListView_GetItemRect(lv.ListHwnd(), 0, &rc, LVIR_LABEL);
  MoveTo(lv.ListHwnd(), rc.left + 4, (rc.top + rc.bottom) / 2);
  SetFocus(lv.ListHwnd());
  Chord({'S'}, [] { PumpUntilIdle(); });
  Chord({VK_SHIFT, VK_CONTROL, 'S'}, [] { PumpUntilIdle(); });
  EXPECT_TRUE(dialog.Loaded());
  // The edit lives only in the dialog until it is saved, so the target still has its old titles.
  EXPECT_EQ(Titles(), before);
  Chord({VK_CONTROL, 'S'}, [] { PumpUntilIdle(); });
  ASSERT_TRUE(PumpUntil([&] { return !dialog.Loaded(); }));
  std::vector<std::wstring> want = before;
  want[3] = L"新的标题";
  EXPECT_EQ(Titles(), want);
}

TEST_F(ListViewNames, CancelChangesNothing) {
  Open(5);
  const std::vector<std::wstring> before = Titles();
  EditRow3(L"不要保存");
  controls::ucToolbar& tb = *dialog.tbCommands();
  RECT rc{};
  // Button index 2, the third from zero, is the one that closes the dialog without saving. The
  // rectangle is in the toolbar's client coordinates, as MoveTo is given the same window.
  SendMessageW(tb.ToolbarWindow(), TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rc));
  MoveTo(tb.ToolbarWindow(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  ASSERT_TRUE(PumpUntil([&] { return !dialog.Loaded(); }));
  EXPECT_EQ(Titles(), before);
}

TEST_F(ListViewNames, NoColumnsGiveAnEmptyList) {
  Open(0);
  EXPECT_EQ(dialog.lvCustomizeNames()->Count(), 0);
  EXPECT_EQ(dialog.lvCustomizeNames()->ColumnText(0), L"新标题 (共0)");
  // Opening the dialog, even for a list without columns, must not count as a change.
  EXPECT_FALSE(dialog.Modified());
}

}  // namespace
