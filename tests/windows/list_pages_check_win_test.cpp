// The page check of the shortcuts page, the schedules page and the target
// picker: the texts of their windows read back and fitted in their fonts,
// no sibling windows overlapping, and a picture kept for looking at (96 DPI
// here, 120 DPI through page_check_win_test.sh).
#include <gtest/gtest.h>

#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "controls/base/control_host.h"
#include "foundation/text_codec.h"
#include "list_pages_fixture.h"
#include "support/layout_checks.h"
#include "page_check.h"
#include "page_frame.h"
#include "windows/main/main_window_services.h"
#include "windows/schedules/schedules_page.h"
#include "windows/shortcuts/shortcuts_page.h"
#include "windows/target_picker/target_picker.h"

namespace {

using page_check::AtDpi;

// Joins the findings one per line, so a failed comparison with the empty string prints every one
// of them; empty means none were reported.
std::wstring ProblemText(HWND root) {
  std::wstring problems;
  for (const std::wstring& p : page_check::Problems(root)) problems += p + L"\n";
  return problems;
}

// Toolbar captions fit their buttons, which stay inside the bar.
void CheckToolbar(controls::ucToolbar& toolbar) {
  HWND bar = toolbar.ToolbarWindow();
  RECT bar_rc;
  GetClientRect(bar, &bar_rc);
  // Button numbers start at 1 and serve as command identifiers too: TB_GETRECT below takes an
  // identifier, not a zero-based index.
  for (int32_t b = 1; b <= toolbar.ButtonCount(); ++b) {
    const std::wstring caption = toolbar.ButtonCaption(b);
    // A button without a caption is passed over entirely, so its bottom edge is not checked
    // either.
    if (caption.empty()) continue;
    RECT rc{};
    SendMessageW(bar, TB_GETRECT, b, reinterpret_cast<LPARAM>(&rc));
    HDC dc = GetDC(bar);
    // A DC from GetDC starts with the system font, so the bar's own font has to be selected or the
    // width would be measured in the wrong one. The old font goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    // The width test is strict: a caption 40 pixels wide needs a button of at least 41. Both
    // rectangles are in the bar's client coordinates and a bottom edge is exclusive, so in a bar
    // 30 high a button ending at 30 passes and one ending at 31 fails.
    EXPECT_GT(rc.right - rc.left, size.cx) << "button " << b;
    EXPECT_LE(rc.bottom, bar_rc.bottom) << "button " << b << " is cut off at the bottom";
  }
}

TEST(PageCheck, ShortcutsPage) {
  // The store folder comes first because it sets the base folder and store settings before the
  // list is loaded. Declared first, it is also destroyed last, after the page and the frame.
  list_pages::StoreFolder store;
  basShortcuts::LoadShortcutList();
  PageFrame frame(L"Korvanta windows - shortcuts page", AtDpi(820), AtDpi(420));
  frmShortcuts page;
  frame.AddPage(L"frmShortcuts", page);
  ASSERT_TRUE(frame.ShowPage(L"frmShortcuts"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  page.List()->SetViewMode(1);
  page.ShowItem(3);
  testing_support::PumpUntilIdle();
  CheckToolbar(*page.Toolbar());
  EXPECT_EQ(ProblemText(page.hwnd()), L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "shortcuts"), L"");
  page.Unload();
}

TEST(PageCheck, SchedulePage) {
  list_pages::StoreFolder store;
  basSchedules::LoadSchedules();
  PageFrame frame(L"Korvanta windows - schedules page", AtDpi(860), AtDpi(560));
  frmSchedule page;
  frame.AddPage(L"frmSchedule", page);
  ASSERT_TRUE(frame.ShowPage(L"frmSchedule"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  page.ChooseFrequency(1);
  testing_support::PumpUntilIdle();
  CheckToolbar(*page.Toolbar());
  EXPECT_EQ(ProblemText(page.hwnd()), L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "schedules"), L"");
  // The update panel in front.
  page.ShowScheduleInUI(1);
  // The switch to the update panel is pumped through before the page is checked and pictured a
  // second time.
  testing_support::PumpUntilIdle();
  EXPECT_EQ(ProblemText(page.hwnd()), L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "schedules-update"), L"");
  page.Unload();
}

TEST(PageCheck, TargetPicker) {
  testing_support::TestWindow owner({}, L"Korvanta windows - picker owner", WS_POPUP | WS_BORDER, 200, 60);
  HWND box = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner.hwnd(),
                             nullptr, nullptr, nullptr);
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  frmTargets& picker = TargetPicker();
  // Two targets joined by a bar: with Windows in C:\windows the text is
  // C:\windows\system32\drivers\|/Memory. The picker is held by reference and outlives this test,
  // so its fields are set explicitly before Show.
  picker.Targets = std::wstring(windows) + L"\\system32\\drivers\\|/Memory";
  picker.ScanMemory = picker.ScanRegistry = picker.ScanSystem = false;
  picker.TargetObject = box;
  picker.Show(owner.hwnd());
  ASSERT_TRUE(picker.Loaded());
  list_pages::Pump([&] { return IsWindowVisible(picker.hwnd()) != FALSE; });
  testing_support::PumpUntilIdle();
  CheckToolbar(*picker.Toolbar());
  EXPECT_EQ(ProblemText(picker.hwnd()), L"");
  EXPECT_NE(page_check::KeepPicture(picker.hwnd(), "target-picker"), L"");
  picker.Close();
  // Keeps dispatching until the picker has unloaded, for ten seconds at most, while the owner
  // window and the edit box it was given still exist.
  list_pages::Pump([&] { return !picker.Loaded(); });
  testing_support::PumpUntilIdle();
}

// At the main window's default size the task frame, below the name and the
// timing, still shows its last control, the note of the task in front (the
// scan's, then the update's): whole inside its panel, the frame and the
// page, and at least a line of text high.
TEST(PageCheck, SchedulePageAtTheDefaultSize) {
  list_pages::StoreFolder store;
  basSchedules::LoadSchedules();
  // The area is in twips, 1440 to the inch, and the frame wants pixels: at 96 DPI, 9000 twips make
  // 600 pixels.
  const frmKorvantaLayout::Rect area = layout_checks::DefaultPageTwips();
  PageFrame frame(L"Korvanta windows - schedules page", controls::PixelsX(area.width),
                  controls::PixelsY(area.height));
  frmSchedule page;
  frame.AddPage(L"frmSchedule", page);
  ASSERT_TRUE(frame.ShowPage(L"frmSchedule"));
  ShowWindow(frame.hwnd(), SW_SHOW);
  testing_support::PumpUntilIdle();
  HWND frame_task = nullptr;
  // The scan's note is checked as the page opens; the second round first brings the update task to
  // the front, since each note must be visible when measured.
  for (const wchar_t* note : {L"txtScanDescription", L"txtUpdateDescription"}) {
    if (std::wstring(note) == L"txtUpdateDescription") {
      page.ShowScheduleInUI(1);
      testing_support::PumpUntilIdle();
    }
    HWND box = page.Child(note);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(IsWindowVisible(box)) << text::ToUtf8(note);
    // The expected nesting is note, panel, fraTask; the name check fails if the note sits in
    // another container.
    HWND panel = GetParent(box);
    frame_task = GetParent(panel);
    EXPECT_EQ(controls::ControlName(frame_task), L"fraTask");
    RECT rc{};
    GetWindowRect(box, &rc);
    EXPECT_TRUE(layout_checks::InsideUpTo(rc, panel, page.hwnd()))
        << text::ToUtf8(note) << " at " << layout_checks::RectText(rc);
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    RECT client{};
    GetClientRect(box, &client);
    // A client rectangle starts at zero, so its bottom is the height inside the borders: with a
    // 16-pixel font, 16 passes and 15 fails.
    EXPECT_GE(client.bottom, metrics.tmHeight) << text::ToUtf8(note) << " shows no whole line";
  }
  // The loop ends with the update task in front, so this check and the picture cover that state.
  EXPECT_EQ(ProblemText(page.hwnd()), L"");
  EXPECT_NE(page_check::KeepPicture(frame.hwnd(), "schedules-default-size"), L"");
  page.Unload();
}

}  // namespace
