// The scan-result control under Wine, hosted as the system-scan page hosts
// it (scan method 0): its three lists after InitUI, the enabling table, the
// checks, sorting by a header click, drops, the paint of unhandled rows, the
// small-screen toolbar and the remembered widths. Clicks and keys are real
// input (SendInput) on a topmost window.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actions/threat_collection.h"
#include "controls/base/screen_units.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview_support.h"
#include "detection/threat_db_sources.h"
#include "foundation/ini.h"
#include "startup/general_settings.h"
#include "support/call_log.h"
#include "support/gui_support.h"
#include "support/test_support.h"
#include "windows/export/export_dialog.h"
#include "windows/helpers/drag_data.h"
#include "windows/helpers/shell_commands.h"
#include "windows/main/main_window_services.h"
#include "windows/message_box_answers.h"
#include "windows/scan_result/scan_result.h"
#include "windows/scan_result_host.h"

namespace {
using scan_result_test::Host;
using scan_result_test::On;
using listview_test::Buttons;
using listview_test::MoveTo;
using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;
using namespace scan_result;



// An id the menu does not contain also reads as disabled: GetMenuState then returns -1, which has
// both flag bits set.
bool MenuEnabled(HMENU menu, UINT id) {
  return (GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
}

TEST(ScanResult, InitUiBuildsTheThreeListsAndTheStatisticsRows) {
  Host h;
  auto& r = *h.result;
  // Pairs each live list with the table it must be built from. The expected widths are the table's
  // defaults, so this holds only while no remembered widths are stored for the host.
  struct {
    controls::ucListView& list;
    std::span<const ColumnSpec> columns;
    const wchar_t* client;
    bool checks;
  } lists[] = {{r.lvScanResults, ThreatColumns(), L"lvScanResults.0", true},
               {r.lvLogs, LogColumns(), L"lvLogs.0", true},
               {r.lvStatistics, StatisticsColumns(), L"lvStatistics.0", false}};
  for (auto& l : lists) {
    ASSERT_EQ(l.list.ColumnCount(), static_cast<int16_t>(l.columns.size())) << l.client;
    for (size_t c = 0; c < l.columns.size(); ++c) {
      EXPECT_EQ(l.list.ColumnText(static_cast<int16_t>(c)), l.columns[c].caption);
      EXPECT_EQ(l.list.ColumnWidth(static_cast<int16_t>(c)), l.columns[c].width)
          << l.client << " column " << c;
    }
    EXPECT_EQ(l.list.ClientName, l.client);
    EXPECT_EQ(l.list.CheckBoxes(), l.checks) << l.client;
    EXPECT_TRUE(l.list.FullRowSelect());
    EXPECT_TRUE(l.list.MultiSelect());
  }
  EXPECT_FALSE(r.lvScanResults.AllowListPopupMenu);
  EXPECT_TRUE(r.lvLogs.AllowListPopupMenu);
  EXPECT_FALSE(r.lvLogs.AllowSort);
  EXPECT_FALSE(r.lvStatistics.AllowSort);
  ASSERT_EQ(r.lvStatistics.Count(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(r.lvStatistics.ItemText(i), StatisticsRows()[i].text);
    // The row's image is its own position, as the image list follows the order of the rows.
    EXPECT_EQ(r.lvStatistics.ItemIcon(i), i);
  }
  // The toolbars: hidden 6 to 8, captions and tips on a wide screen.
  EXPECT_EQ(r.tbThreats.ButtonCount(), 15);
  // Buttons 6 to 8 exist but are not shown, so the commands after them keep their numbers.
  for (int b = 1; b <= 15; ++b)
    EXPECT_EQ(r.tbThreats.ButtonVisible(b), b < 6 || b > 8) << b;
  EXPECT_EQ(r.tbThreats.ButtonCaption(1), L"添加");
  EXPECT_EQ(r.tbThreats.ButtonCaption(12), L"隔离");
  EXPECT_EQ(r.tbThreats.ButtonTipText(15), L"添加勾选项目到信任区域");
  EXPECT_EQ(r.tbLogs.ButtonCount(), 6);
  EXPECT_EQ(r.tbStatistics.ButtonCount(), 2);
  EXPECT_EQ(r.tabItems.TabCount(), 3);
  EXPECT_EQ(r.tabItems.TabText(2), L"事件");
  EXPECT_EQ(r.ActionConfirmation(), L"您真的要对这些文件进行操作吗？");
  // %1 is the place of the row count; 12 rows read "文件 (共12)".
  EXPECT_EQ(r.FileColumnTemplate(), L"文件 (共%1)");
  EXPECT_EQ(r.ThreatScanMethod(), 0);
  EXPECT_EQ(r.DetailWindow().ScanResult(), &r);
}

// A button without a caption is only as wide as its icon, so the whole
// threat bar fits a results window of 640 pixels; sized alike, the
// captionless buttons kept a caption's blank and the last ones fell off.
TEST(ScanResult, CaptionlessThreatButtonsTakeOnlyTheirIconsWidth) {
  Host h;
  auto& r = *h.result;
  const HWND bar = r.tbThreats.ToolbarWindow();
  // Takes the command number, counted from 1; TB_GETITEMRECT wants the position from 0.
  auto width = [&](int b) {
    RECT rect{};
    SendMessageW(bar, TB_GETITEMRECT, b - 1, reinterpret_cast<LPARAM>(&rect));
    return static_cast<int>(rect.right - rect.left);
  };
  EXPECT_LT(width(3), width(2)) << "locate (no caption) beside report";
  EXPECT_LT(width(5), width(2)) << "find (no caption) beside report";
  RECT last{};
  // Position 14 is the fifteenth and last button, so its right edge is the width the whole bar
  // needs.
  SendMessageW(bar, TB_GETITEMRECT, 14, reinterpret_cast<LPARAM>(&last));
  EXPECT_LE(last.right, 640) << "the trust button's right edge";
}

// The width a text needs in a window's font, in pixels.
int TextExtent(HWND window, const std::wstring& text) {
  HDC dc = GetDC(window);
  // A fresh DC has the system font selected. Without the window's own font the measured width
  // would not be that of the drawn text.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The old font goes back before the DC is released, since the font belongs to the window and
  // must not stay selected.
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

TEST(ScanResult, TextsFitTheirRectangles) {
  Host h;
  auto& r = *h.result;
  // Column titles of the shown columns, each page in front in turn.
  for (int page = 1; page <= 3; ++page) {
    // Pages count from 1, the array below from 0.
    r.ShowOptions(page);
    controls::ucListView* lists[] = {&r.lvScanResults, &r.lvLogs, &r.lvStatistics};
    controls::ucListView& lv = *lists[page - 1];
    for (int16_t c = 0; c < lv.ColumnCount(); ++c) {
      RECT rc{};
      SendMessageW(lv.HeaderHwnd(), HDM_GETITEMRECT, c, reinterpret_cast<LPARAM>(&rc));
      if (rc.right - rc.left == 0) continue;  // hidden
      // Eight pixels beyond the bare text are asked for as margin.
      EXPECT_GE(rc.right - rc.left, TextExtent(lv.HeaderHwnd(), lv.ColumnText(c)) + 8)
          << "page " << page << " column " << c;
    }
  }
  // Toolbar captions beside their 24-pixel images.
  for (int b : {1, 2, 10, 11, 12}) {
    RECT rc{};
    HWND bar = r.tbThreats.ToolbarWindow();
    SendMessageW(bar, TB_GETITEMRECT, b - 1, reinterpret_cast<LPARAM>(&rc));
    EXPECT_GE(rc.right - rc.left, 24 + TextExtent(bar, r.tbThreats.ButtonCaption(b))) << b;
    RECT client{};
    GetClientRect(bar, &client);
    // The rectangle is in the toolbar's client coordinates, so it compares directly with the
    // client height.
    EXPECT_LE(rc.bottom, client.bottom) << "button " << b << " cut at the bottom";
  }
  // The tabs.
  for (int t = 0; t < 3; ++t) {
    RECT rc{};
    HWND tabs = r.tabItems.TabCtrlhWnd();
    SendMessageW(tabs, TCM_GETITEMRECT, t, reinterpret_cast<LPARAM>(&rc));
    // The tab control counts its tabs from 0, TabText from 1.
    EXPECT_GE(rc.right - rc.left, TextExtent(tabs, r.tabItems.TabText(t + 1))) << t;
  }
  // The list starts below its toolbar, inside the page.
  RECT bar{}, list{};
  // Window rectangles are in screen coordinates, which makes edges of two different windows
  // comparable.
  GetWindowRect(r.tbThreats.hwnd(), &bar);
  GetWindowRect(r.lvScanResults.hwnd(), &list);
  EXPECT_GE(list.top, bar.bottom);
}

TEST(ScanResult, PagesComeForwardThroughTabsAndShowOptions) {
  Host h;
  auto& r = *h.result;
  EXPECT_EQ(r.FrontPage(), 1);
  EXPECT_TRUE(IsWindowVisible(r.fraThreats.hwnd()));
  // 0 is not a page number; page 1 has to stay in front after it.
  r.ShowOptions(0);  // the system-scan page's call
  EXPECT_EQ(r.FrontPage(), 1);
  r.ShowOptions(3);
  EXPECT_TRUE(IsWindowVisible(r.fraStatistics.hwnd()));
  EXPECT_FALSE(IsWindowVisible(r.fraThreats.hwnd()));
  // A real click on the second tab.
  RECT tab{};
  SendMessageW(r.tabItems.TabCtrlhWnd(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab));
  MoveTo(r.tabItems.TabCtrlhWnd(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
  Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  // The click passes through the message queue, so the page changes only while messages are
  // pumped, not when Buttons returns.
  ASSERT_TRUE(PumpUntil([&] { return r.FrontPage() == 2; })) << "the event tab did not come forward";
  EXPECT_TRUE(IsWindowVisible(r.fraLogs.hwnd()));
  EXPECT_FALSE(IsWindowVisible(r.fraStatistics.hwnd()));
}

TEST(ScanResult, SetListStateFollowsTheEnablingTable) {
  Host h;
  auto& r = *h.result;
  // The loaded flag is global to the program and decides the add command, so it is set explicitly
  // before the first check.
  basCoreEngine::SetThreatDBLoaded(true);
  HMENU popup = r.ThreatPopupMenu();
  r.SetListState(true);  // an empty list
  for (int b : {1, 2, 3, 4, 5}) EXPECT_TRUE(r.tbThreats.ButtonEnabled(b)) << b;
  // These need rows and stay off although the state is true. Button 9 is the separator and is left
  // out.
  for (int b : {6, 7, 8, 10, 11, 12, 13, 14, 15}) EXPECT_FALSE(r.tbThreats.ButtonEnabled(b)) << b;
  for (const wchar_t* e : {L"mnuVirOpReport", L"mnuVirOpViewInfo", L"mnuVirOpExport"})
    EXPECT_TRUE(MenuEnabled(popup, r.MenuId(e))) << e;
  for (const wchar_t* e : {L"mnuVirOpCheckAll", L"mnuVirOpCheckReverse", L"mnuVirOpRemoveChecked",
                           L"mnuVirOpReportUnknown", L"mnuVirOpReportChecked"})
    EXPECT_FALSE(MenuEnabled(popup, r.MenuId(e))) << e;
  r.SetListState(false);
  // Details follow the state and go off, while the export entry has no rule and keeps what it had.
  EXPECT_FALSE(r.tbThreats.ButtonEnabled(2));
  EXPECT_TRUE(MenuEnabled(popup, r.MenuId(L"mnuVirOpExport")));
  h.Rows(2);
  // Now the reverse: rows are present but the database is not loaded, so add alone among the
  // buttons goes off.
  basCoreEngine::SetThreatDBLoaded(false);
  r.SetListState(true);
  EXPECT_FALSE(r.tbThreats.ButtonEnabled(1));  // no threat database
  for (int b = 2; b <= 15; ++b)
    if (b != 9) {
      EXPECT_TRUE(r.tbThreats.ButtonEnabled(b)) << b;
    }
  // Separators have no command to look up and the hidden entry is not offered, so both are
  // skipped.
  for (const auto& e : ThreatPopupEntries())
    if (e.caption != L"-" && !e.hidden) {
      EXPECT_TRUE(MenuEnabled(popup, r.MenuId(std::wstring(e.name))))
          << std::string(e.name.begin(), e.name.end());
    }
  // A click on a row calls SetListState(True).
  r.SetListState(false);
  // The state was just switched off, so a details button that comes on again can only be the work
  // of the row click.
  RECT cell = h.Cell(1, 1);
  MoveTo(r.lvScanResults.ListHwnd(), cell.left + 10, (cell.top + cell.bottom) / 2);
  Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  ASSERT_TRUE(PumpUntil([&] { return r.tbThreats.ButtonEnabled(2); }))
      << "row click left details off; selected rows: " << r.lvScanResults.SelectedCount();
}

void CALLBACK PickInvertEntry(HWND, UINT, UINT_PTR id, DWORD) {
  // In the menu's own loop: pick the entry by its key once the menu shows.
  if (!FindWindowW(L"#32768", nullptr)) return;
  // Stopped before the key is sent, so that a later tick does not send it twice.
  KillTimer(nullptr, id);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  // E is the access key in "反向选择(&E)".
  in[0].ki.wVk = in[1].ki.wVk = 'E';
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}

TEST(ScanResult, ChecksSpreadToTheSelectionUnlessInBulk) {
  Host h;
  auto& r = *h.result;
  auto& lv = r.lvScanResults;
  h.Rows(6);
  // Start: six rows checked, rows 0 to 4 selected. Row 5 is the control that the spreading must
  // not reach.
  basHelper::SetAllItemsChecked(lv, true);
  for (int i = 0; i < 5; ++i) lv.SetItemSelected(i, true);
  // A real click on the check box of row 2 unchecks the five selected rows.
  RECT icon{LVIR_ICON, 0, 0, 0};
  SendMessageW(lv.ListHwnd(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&icon));
  // LVM_GETITEMRECT reads the wanted part from the left member before it fills the rectangle;
  // LVIR_BOUNDS asks for the whole row. Eight pixels in from its left edge lies the check box.
  RECT label{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(lv.ListHwnd(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&label));
  MoveTo(lv.ListHwnd(), label.left + 8, (label.top + label.bottom) / 2);
  Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  ASSERT_TRUE(PumpUntil([&] { return !lv.ItemChecked(2); })) << "the check box click was not seen";
  // The wait above ends as soon as row 2 changes; the other selected rows may still have messages
  // to come.
  PumpUntilIdle();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(lv.ItemChecked(i)) << i;
  EXPECT_TRUE(lv.ItemChecked(5));  // not selected
  // Toolbar check-all: every row, the selection left alone.
  r.RunThreatCommand(kCmdCheckAll);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(lv.ItemChecked(i)) << i;
  r.RunThreatCommand(kCmdUncheckAll);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(lv.ItemChecked(i)) << i;
  EXPECT_EQ(lv.SelectedCount(), 5);
  // "反向选择(&E)" from the real popup: a right click, then its key.
  lv.SetItemSelected(-1, false);
  // Only row 0 is checked now, so inverting must clear it and check rows 1 to 5. The wait below
  // watches both ends, rows 0 and 5.
  lv.SetItemChecked(0, true);
  // The invert entry must be enabled first; the key of a grayed entry would run nothing.
  r.SetListState(true);
  RECT cell = h.Cell(3, 1);
  MoveTo(lv.ListHwnd(), cell.left + 10, (cell.top + cell.bottom) / 2);
  lv.SetItemSelected(-1, false);
  // Set before the right click, because an open menu runs its own message loop and the test gets
  // no turn until it closes.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, PickInvertEntry);
  Buttons({MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP});
  bool inverted = PumpUntil([&] { return !lv.ItemChecked(0) && lv.ItemChecked(5); });
  KillTimer(nullptr, timer);
  // Closes a menu that is still open, so that a failed wait does not leave it over the tests that
  // follow.
  if (!inverted) EndMenu();
  ASSERT_TRUE(inverted) << "the popup's invert entry did not run";
  // Row 3 may have been selected by the right click; its spread follows its own check.
  EXPECT_TRUE(lv.ItemChecked(1));
  EXPECT_TRUE(lv.ItemChecked(4));
}

// The header image a column shows; -1 for none.
int HeaderImage(controls::ucListView& lv, int column) {
  HDITEMW item{};
  item.mask = HDI_FORMAT | HDI_IMAGE;
  SendMessageW(lv.HeaderHwnd(), HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
  // iImage has a meaning only when the format carries HDF_IMAGE, so the flag is looked at first.
  return (item.fmt & HDF_IMAGE) ? item.iImage : -1;
}

TEST(ScanResult, HeaderClickSortsTwoRowsAndTogglesTheMark) {
  Host h;
  auto& lv = h.threats();
  // Counts the ColumnClick events; click_header waits for this number to grow instead of for a
  // sorted list, since a click may rightly change nothing.
  int clicks = 0;
  auto seen = On(lv.ColumnClick, [&](int16_t&) { ++clicks; });
  // Each click a little further right, so two never make a double click.
  auto click_header = [&](int column) {
    RECT rc{};
    SendMessageW(lv.HeaderHwnd(), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&rc));
    const int before = clicks;
    // The offset grows with the clicks already seen: 10, 22, 34, then 46 pixels from the column's
    // left edge.
    MoveTo(lv.HeaderHwnd(), rc.left + 10 + 12 * before, (rc.top + rc.bottom) / 2);
    Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
    return PumpUntil([&] { return clicks > before; });
  };
  h.Rows(1);
  ASSERT_TRUE(click_header(0)) << "the header click was not seen";
  EXPECT_EQ(HeaderImage(lv, 0), -1);  // one row: nothing changes
  lv.Clear();
  h.Rows(2);  // "file2.exe", "file1.exe"
  // The rows start in descending order, so the first click has to move them. Image 0 marks
  // ascending, image 1 descending.
  ASSERT_TRUE(click_header(0));
  EXPECT_EQ(HeaderImage(lv, 0), 0);
  EXPECT_EQ(lv.ItemText(0), L"file1.exe");
  ASSERT_TRUE(click_header(0));
  EXPECT_EQ(HeaderImage(lv, 0), 1);
  EXPECT_EQ(lv.ItemText(0), L"file2.exe");
  // Another column starts ascending again and takes the mark away from the first one.
  ASSERT_TRUE(click_header(1));
  EXPECT_EQ(HeaderImage(lv, 1), 0);
  EXPECT_EQ(HeaderImage(lv, 0), -1);
}

// Carries the menu from the timer callback, which has no parameter for it, to the test. A test
// sets it to null before starting the timer, or it would see the menu of an earlier one.
HMENU g_shown_menu = nullptr;

// Timer callback that waits for a visible popup menu, notes its handle and closes it with Escape,
// so that no entry runs.
void CALLBACK NoteShownMenu(HWND, UINT, UINT_PTR id, DWORD) {
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu || !IsWindowVisible(menu)) return;
  KillTimer(nullptr, id);
  // Read while the menu is open; once Escape is handled its window can no longer be asked.
  g_shown_menu = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}


TEST(ScanResult, ArrowOpensTheCommandsMenu) {
  Host h;
  auto& r = *h.result;
  h.Rows(1);
  r.SetListState(true);
  HWND bar = r.tbThreats.ToolbarWindow();
  RECT rc{};
  SendMessageW(bar, TB_GETITEMRECT, kCmdQuarantine - 1, reinterpret_cast<LPARAM>(&rc));
  g_shown_menu = nullptr;
  // Started before the click, as the callback has to run inside the menu's own loop.
  UINT_PTR timer = SetTimer(nullptr, 0, 50, NoteShownMenu);
  // The arrow is the button's right end.
  MoveTo(bar, rc.right - 4, (rc.top + rc.bottom) / 2);
  Buttons({MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
  const bool shown = PumpUntil([] { return g_shown_menu != nullptr; });
  KillTimer(nullptr, timer);
  if (!shown) EndMenu();
  ASSERT_TRUE(shown) << "no menu opened on the quarantine arrow";
  // The same handle, not just an equal menu: the arrow shows the very menu the control keeps for
  // the command.
  EXPECT_EQ(g_shown_menu, r.ArrowMenu(kCmdQuarantine));
  EXPECT_EQ(GetMenuItemCount(g_shown_menu), 2);
  // A command without an arrow has no menu.
  EXPECT_EQ(r.ArrowMenu(kCmdReport), nullptr);
  // Escape ran nothing: the row is as it was.
  EXPECT_EQ(r.lvScanResults.SubItemText(0, kColStatusCode), L"0");
  EXPECT_EQ(r.lvScanResults.SubItemText(0, kColStatus), L"");
}

TEST(ScanResult, DropsRaiseAddFileThenSearchPath) {
  Host h;
  auto& r = *h.result;
  testing_support::TempFolder files;
  const std::wstring file = files / L"dropped.exe";
  // The temporary stream is closed at the end of the statement, so the file is complete on disk
  // before the drop.
  std::ofstream(file.c_str()) << "MZ";
  const std::wstring folder = files / L"sub";
  CreateDirectoryW(folder.c_str(), nullptr);
  std::vector<std::wstring> events;
  // Sets cancel for the first file; the folder must be reported all the same.
  auto a = On(r.AddFile, [&](const std::wstring& f, int32_t content, bool& cancel) {
    events.push_back(L"AddFile " + f + L" " + std::to_wstring(content));
    cancel = true;  // does not end the drop
  });
  auto s = On(r.SearchPath, [&](const std::wstring& p) { events.push_back(L"SearchPath " + p); });
  // Through the list's drop target with a data object, as a drag would.
  basHelper::cDragData* data = basHelper::cDragData::Create();
  // Three kinds of path: an existing file, a missing one and a folder. The missing one must raise
  // neither event, which is why two events are expected from three paths.
  data->SetFiles({file, files / L"missing.exe", folder});
  IDropTarget* target = r.lvScanResults.DropTarget();
  ASSERT_NE(target, nullptr) << "the threat list takes no drops";
  // In and out: the source offers a copy and the target must set it to none, telling the source
  // that nothing was copied or moved.
  DWORD effect = DROPEFFECT_COPY;
  target->Drop(data, 0, POINTL{20, 20}, &effect);
  // Gives back the reference the test holds on the data object.
  data->Release();
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], L"AddFile " + file + L" 7");
  EXPECT_EQ(events[1], L"SearchPath " + folder);
}

TEST(ScanResult, UnhandledRowsAreDrawnWhiteOnBlue) {
  Host h;
  h.Rows(2);  // row 0 unhandled, row 1 handled
  auto& lv = h.threats();
  // A selected row would be painted in the selection colours and hide those under test.
  lv.SetItemSelected(-1, false);
  // RDW_UPDATENOW paints before the call returns, so the capture below does not get an older
  // picture.
  RedrawWindow(lv.ListHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  testing_support::Dib dib = testing_support::CaptureClient(lv.ListHwnd());
  RECT unhandled = h.Cell(0, 1), handled = h.Cell(1, 1);
  const uint32_t blue = testing_support::DibColour(RGB(0, 0, 250));
  // Sampled at half the row's height and three pixels from the cell's right edge, away from the
  // start of the text, to meet the background.
  const int y0 = (unhandled.top + unhandled.bottom) / 2, y1 = (handled.top + handled.bottom) / 2;
  EXPECT_EQ(dib.At(unhandled.right - 3, y0), blue);
  EXPECT_EQ(dib.At(handled.right - 3, y1), testing_support::DibColour(GetSysColor(COLOR_WINDOW)));
  // The unhandled row's text is white.
  bool white = false;
  // Letters cover few pixels, so the cell is searched for one fully white pixel instead of testing
  // a fixed place.
  for (int x = unhandled.left; x < unhandled.right && !white; ++x)
    for (int y = unhandled.top; y < unhandled.bottom && !white; ++y)
      white = dib.At(x, y) == 0xFFFFFF;
  EXPECT_TRUE(white);
}

TEST(ScanResult, SmallScreenToolbarShowsIconsAndTipsOnly) {
  // 800 is the screen width the host pretends to have.
  Host h(800);
  auto& bar = h.result->tbThreats;
  for (int b = 1; b <= 15; ++b) EXPECT_EQ(bar.ButtonCaption(b), L"") << b;
  EXPECT_EQ(bar.ButtonTipText(1), L"添加要扫描的文件");
  // Keeps its caption on the small screen, as it has no tip to replace it.
  EXPECT_EQ(h.result->tbLogs.ButtonCaption(6), L"删除勾选日志");
}

TEST(ScanResult, CommandsReachTheirTargets) {
  Host h;
  auto& r = *h.result;
  h.Rows(2);
  std::vector<basHelper::ShellRequest> shell;
  // Takes the place of the real shell call, so neither a browser nor a folder window opens; the
  // requests are collected instead. 42 is above 32, the limit over which ShellExecute reports
  // success.
  basHelper::ShellSeam() = [&](const basHelper::ShellRequest& q) {
    shell.push_back(q);
    return intptr_t{42};
  };
  // Both commands work on the current row. Row 1 holds Threat.1 and file1.exe, so a command that
  // took the first row would show.
  r.lvScanResults.SetCurrentItem(1);
  r.RunThreatCommand(kCmdWebQuery);
  r.RunThreatCommand(kCmdLocate);
  // Reset before the assertion: ASSERT leaves the function on failure, and the lambda refers to a
  // local vector.
  basHelper::ShellSeam() = nullptr;
  ASSERT_EQ(shell.size(), 2u);
  EXPECT_EQ(shell[0].file, basHelper::SearchWebAddress(L"Threat.1"));
  EXPECT_NE(shell[1].file.find(L"file1.exe"), std::wstring::npos);
  r.RunMenuEntry(L"mnuVirOpExport");
  ASSERT_TRUE(ExportDialog() && ExportDialog()->Loaded());
  // The dialog must list as many rows as the list it was opened for; log command 4 repeats this
  // with the log list while the dialog is still loaded.
  EXPECT_EQ(ExportDialog()->lvExports()->Count(), r.lvScanResults.Count());
  r.RunLogCommand(4);
  ASSERT_TRUE(ExportDialog() && ExportDialog()->Loaded());
  EXPECT_EQ(ExportDialog()->lvExports()->Count(), r.lvLogs.Count());
  EXPECT_EQ(GetWindow(ExportDialog()->hwnd(), GW_OWNER), h.form->hwnd());
  ExportDialog()->Unload();
  // The defend command asks first (No here); trust with nothing checked says so.
  std::vector<std::wstring> asked;
  {
    // Answers message boxes with No inside this block and notes their texts, which are copied out
    // before the object goes away.
    box_answers::Answers answers(IDNO);
    r.RunThreatCommand(kCmdClean);
    r.RunMenuEntry(L"mnuVirOpAddToExcludeChecked");
    asked = answers.asked;
  }
  // Emptied here so that the comparison further down sees only the calls made from now on.
  testing_support::MainCalls().clear();
  r.RunMenuEntry(L"mnuVirOpReportUnknown");
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"您真的要对这些文件进行操作吗？",
                                              L"请勾选要添加到信任区域的文件"}));
  // Neither the refused clean nor the empty trust touched a row.
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(r.lvScanResults.SubItemText(row, kColStatusCode), row == 0 ? L"0" : L"1") << row;
    EXPECT_EQ(r.lvScanResults.SubItemText(row, kColStatus), L"") << row;
  }
  EXPECT_EQ(testing_support::MainCalls(), (std::vector<std::wstring>{L"ShowReportThreat"}));
  // Removing checked log lines.
  for (int i = 0; i < 4; ++i) r.lvLogs.ItemAdd(i, L"日志" + std::to_wstring(i), 0, 0);
  r.RunLogCommand(2);
  r.lvLogs.SetItemChecked(1, false);
  r.RunLogCommand(6);
  ASSERT_EQ(r.lvLogs.Count(), 1);
  EXPECT_EQ(r.lvLogs.ItemText(0), L"日志1");
  // Hiding a command (the pending-threats window hides command 1).
  r.SetCommand(kCmdAdd, false);
  EXPECT_FALSE(r.tbThreats.ButtonVisible(kCmdAdd));
}

TEST(ScanResult, EachRowKeepsItsOwnThreatItem) {
  Host h;
  auto& r = *h.result;
  basCoreEngine::ResetFoundThreats();
  auto& found = basCoreEngine::FoundThreats();
  std::vector<ThreatItemRef> items;
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_shared<cThreatItem>();
    // Named downwards, file3 to file1, so that the ascending sort below has to turn the rows
    // round.
    item->File = L"C:\\t\\file" + std::to_wstring(3 - i) + L".exe";
    found.Add(item->File, item);
    // Taken after adding, so the positions start at 1.
    item->CollectionIndex = found.Count();
    items.push_back(item);
  }
  h.Rows(3);
  for (int i = 0; i < 3; ++i) r.SetRowItem(i, items[static_cast<size_t>(i)]);
  // The first item leaves the collection: positions shift, the rows' items do not.
  found.RemoveAt(1);
  // Tells whether the item is still in the collection. The row returns its item either way, as a
  // shared pointer keeps it alive.
  bool listed = true;
  EXPECT_EQ(r.RowItem(0, &listed), items[0]);
  EXPECT_FALSE(listed);
  // This item moved from position 3 to 2. A lookup by the old position would miss it; the row
  // finds it because it holds the item itself.
  EXPECT_EQ(r.RowItem(2, &listed), items[2]);
  EXPECT_TRUE(listed);
  // Sorting moves the items with their rows.
  std::vector<int32_t> orders(15, 0), types(15, 0);
  basHelper::SortListViewByColumn(r.lvScanResults, orders, 0, types, true);
  EXPECT_EQ(r.lvScanResults.ItemText(0), L"file1.exe");
  // file1.exe was the last row and is now the first; its item came along.
  EXPECT_EQ(r.RowItem(0), items[2]);
  // Details show the current row's own item.
  r.lvScanResults.SetCurrentItem(0);
  r.ShowThreatInfoEx();
  EXPECT_EQ(r.DetailWindow().Current(), items[2]);
  EXPECT_TRUE(threat_item::ThreatItemShown());
  EXPECT_TRUE(IsWindowVisible(r.DetailWindow().hWnd()));
  // Closing only hides the window: it still counts as hidden, not gone, and the next call brings
  // it back.
  SendMessageW(r.DetailWindow().hWnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(threat_item::ThreatItemHidden());
  EXPECT_FALSE(IsWindowVisible(r.DetailWindow().hWnd()));
  // Names the row itself, where ShowThreatInfoEx goes by the current one.
  r.ShowThreatInfo(0);
  EXPECT_FALSE(threat_item::ThreatItemHidden());
  EXPECT_EQ(r.DetailWindow().Current(), items[2]);
  basCoreEngine::ResetFoundThreats();
  // Closing the host ends the details window too, so it no longer counts as shown.
  h.Close();
  EXPECT_FALSE(threat_item::ThreatItemShown());
}

// A right click on a row (its menu closed again) makes that row current:
// 详细信息 then shows that row's own threat, not the one current before.
TEST(ScanResult, DetailsShowTheRowTheUserRightClicked) {
  Host h;
  auto& r = *h.result;
  basCoreEngine::ResetFoundThreats();
  auto& found = basCoreEngine::FoundThreats();
  std::vector<ThreatItemRef> items;
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_shared<cThreatItem>();
    item->File = L"C:\\t\\row" + std::to_wstring(i) + L".exe";
    found.Add(item->File, item);
    item->CollectionIndex = found.Count();
    items.push_back(item);
  }
  h.Rows(3);
  for (int i = 0; i < 3; ++i) r.SetRowItem(i, items[static_cast<size_t>(i)]);
  r.SetListState(true);
  // Row 0 is current beforehand, so row 2 can become current only through the right click.
  r.lvScanResults.SetCurrentItem(0);
  HWND list = r.lvScanResults.ListHwnd();
  // The left member asks for the label's rectangle; the click then lands on the text, not on the
  // check box.
  RECT rc{LVIR_LABEL, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rc));
  g_shown_menu = nullptr;
  UINT_PTR timer = SetTimer(nullptr, 0, 50, NoteShownMenu);
  MoveTo(list, rc.left + 8, (rc.top + rc.bottom) / 2);
  Buttons({MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP});
  // Waits for both effects, the new current row and the noted menu, since they need not come in
  // the same moment.
  PumpUntil([&] { return r.lvScanResults.CurrentItem() == 2 && g_shown_menu != nullptr; });
  KillTimer(nullptr, timer);
  if (!g_shown_menu) EndMenu();
  EXPECT_EQ(r.lvScanResults.CurrentItem(), 2);
  // The toolbar's details command takes the current row, so it must show the item of row 2 and not
  // that of row 0.
  r.RunThreatCommand(kCmdReport);
  EXPECT_EQ(r.DetailWindow().Current(), items[2]);
  SendMessageW(r.DetailWindow().hWnd(), WM_CLOSE, 0, 0);
  basCoreEngine::ResetFoundThreats();
  h.Close();
}

TEST(ScanResult, DraggedColumnWidthIsRememberedPerMethod) {
  Host h;
  auto& lv = h.threats();
  RECT rc{};
  SendMessageW(lv.HeaderHwnd(), HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc));
  // Drag the divider after column 1 forty pixels to the right.
  MoveTo(lv.HeaderHwnd(), rc.right - 1, (rc.top + rc.bottom) / 2);
  Buttons({MOUSEEVENTF_LEFTDOWN});
  // Lets the header handle the press and begin the drag before the mouse moves.
  PumpUntilIdle();
  MoveTo(lv.HeaderHwnd(), rc.right + 19, (rc.top + rc.bottom) / 2);
  PumpUntilIdle();
  // From right - 1 to right + 39 is 40 pixels: the default width 100 becomes 140.
  MoveTo(lv.HeaderHwnd(), rc.right + 39, (rc.top + rc.bottom) / 2);
  Buttons({MOUSEEVENTF_LEFTUP});
  ASSERT_TRUE(PumpUntil([&] { return lv.ColumnWidth(1) == 140; }))
      << "the drag left width " << lv.ColumnWidth(1);
  h.Close();
  wchar_t stored[32] = {};
  // The key is made of the list's name with the scan method (0) and the column's index (1).
  GetPrivateProfileStringW(L"Korvanta", L"lvScanResults.0.Columns.1.Width", L"", stored, 32,
                           h.settings.c_str());
  EXPECT_STREQ(stored, L"140");
  // Opened again with the same settings, the column must come up with 140 and not with its default
  // of 100.
  h.Open();
  EXPECT_EQ(h.threats().ColumnWidth(1), 140);
}

}  // namespace
