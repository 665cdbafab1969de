// The page check of the history page: the view names, the toolbar captions
// and the column titles read back from their windows and fit them in their
// fonts, and a picture is kept for looking at (96 DPI here, 120 DPI through
// page_check_win_test.sh).
#include <gtest/gtest.h>

#include "history_page_fixture.h"
#include "page_check.h"
#include "page_frame.h"
#include "windows/history/history_page.h"

namespace {

// The width a text needs in the window's font.
int TextWidth(HWND window, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

TEST(PageCheck, HistoryPage) {
  history_fixture::Store store;
  ASSERT_TRUE(store.Write(history_fixture::SampleEntries()));
  PageFrame frame(L"Korvanta windows - history page", 900, 360);
  frmHistory page;
  frame.AddPage(L"frmHistory", page);
  ASSERT_TRUE(frame.ShowPage(L"frmHistory"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  page.InitEx();
  page.Logs().SetItemSelected(0, true);
  testing_support::PumpUntilIdle();

  // The view names fit their column beside the row icon.
  HWND types = page.Types().ListHwnd();
  for (int i = 0; i < 4; ++i) {
    RECT label{LVIR_LABEL, 0, 0, 0};
    SendMessageW(types, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&label));
    const std::wstring name = page.Types().ItemText(i);
    EXPECT_LE(TextWidth(types, name) + 4, label.right - label.left) << "view row " << i;
    RECT client;
    GetClientRect(types, &client);
    EXPECT_LE(label.right, client.right) << "view row " << i << " is clipped";
  }
  // Toolbar captions fit their buttons; the buttons stay inside the bar.
  HWND bar = page.Toolbar().ToolbarWindow();
  RECT bar_rc;
  GetClientRect(bar, &bar_rc);
  for (int32_t b : {frmHistory::kInfo, frmHistory::kSearch, frmHistory::kClear}) {
    RECT rc{};
    SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&rc));
    EXPECT_GT(rc.right - rc.left, TextWidth(bar, page.Toolbar().ButtonCaption(b))) << b;
    EXPECT_LE(rc.bottom, bar_rc.bottom) << "button " << b << " is cut off at the bottom";
  }
  // The visible column titles fit their columns.
  HWND header = page.Logs().HeaderHwnd();
  for (int16_t c = 0; c < 5; ++c) {
    RECT rc{};
    SendMessageW(header, HDM_GETITEMRECT, c, reinterpret_cast<LPARAM>(&rc));
    EXPECT_LE(TextWidth(header, page.Logs().ColumnText(c)), rc.right - rc.left) << c;
  }
  // The lists lie below the toolbar and side by side.
  RECT types_rc, logs_rc, tb_rc;
  GetWindowRect(page.Types().hwnd(), &types_rc);
  GetWindowRect(page.Logs().hwnd(), &logs_rc);
  GetWindowRect(page.Toolbar().hwnd(), &tb_rc);
  EXPECT_GE(types_rc.top, tb_rc.bottom);
  EXPECT_LE(types_rc.right, logs_rc.left);
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(page.hwnd())) problems += p + L"\n";
  EXPECT_EQ(problems, L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "history"), L"");
}

}  // namespace
