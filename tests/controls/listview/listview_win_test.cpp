// ucListView's window, data and appearance, and its progress column, with a
// real list window of comctl32 6 under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "controls/base/screen_units.h"
#include "controls/listview/listview.h"
#include "controls/listview_support.h"

namespace {
using listview_test::ListForm;

// Until Initialize creates the list window, setters have nothing to act on and adds are refused. A
// setting made too early is not kept for later: the check boxes are still off after Initialize and
// have to be set again.
TEST(ListView, InitializeOnceAndSwitchesBeforeItAreLost) {
  ListForm f(420, 260, false);
  f.lv->SetCheckBoxes(true);  // no list window yet
  EXPECT_FALSE(f.lv->CheckBoxes());
  EXPECT_EQ(f.lv->Count(), 0);
  EXPECT_FALSE(f.lv->ItemAdd(0, L"x"));
  ASSERT_TRUE(f.lv->Initialize());
  HWND list = f.list();
  // A second call is refused and must leave the first window in place, since it holds the rows and
  // settings.
  EXPECT_FALSE(f.lv->Initialize());
  EXPECT_EQ(f.list(), list);
  EXPECT_EQ(GetParent(list), f.lv->hwnd());
  // Mask and expected value are the same number, so each of these bits must be set, while other
  // style bits may be anything.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE)) & 0x4001014F, 0x4001014Fu);
  EXPECT_FALSE(f.lv->CheckBoxes());
  EXPECT_EQ(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES, 0);
  EXPECT_EQ(f.lv->ViewMode(), 0);  // type bits say list until the host sets a mode

  f.lv->SetCheckBoxes(true);
  f.lv->SetMultiSelect(true);
  f.lv->SetViewMode(1);
  EXPECT_TRUE(f.lv->CheckBoxes());
  EXPECT_NE(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES, 0);
  const LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  // Multiple selection is the absence of LVS_SINGLESEL, so switching it on clears a bit.
  EXPECT_EQ(style & LVS_SINGLESEL, 0);
  EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
}

TEST(ListView, FirstItemIsFocusedAndASecondLeavesFocus) {
  ListForm f(420, 260, false);
  f.Report();
  ASSERT_TRUE(f.lv->ItemAdd(0, L"甲"));
  EXPECT_TRUE(f.lv->FirstItem());
  EXPECT_TRUE(f.lv->ItemFocused(0));
  ASSERT_TRUE(f.lv->ItemAdd(1, L"乙"));
  EXPECT_FALSE(f.lv->FirstItem());
  EXPECT_TRUE(f.lv->ItemFocused(0));
  EXPECT_FALSE(f.lv->ItemFocused(1));
  // Item data is the index given when inserted.
  f.lv->ItemAdd(0, L"丙");
  // The insert at 0 moved 甲 to row 1, yet its data is still the 0 it was added with. 丙 was given 0
  // as well, so item data does not identify a row.
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = 1;
  SendMessageW(f.list(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.lParam, 0);
  EXPECT_EQ(f.lv->ItemText(1), L"甲");
}

TEST(ListView, SmallImageKeyTable) {
  ListForm f(420, 260, false);
  EXPECT_FALSE(f.lv->InitializeImageListSmall());  // no list window
  // Without a list window the add returns 0 and stores nothing: after the two keyed adds below,
  // the count is 2.
  EXPECT_EQ(f.lv->ImageListSmall_AddIcon(LoadIconW(nullptr, IDI_WARNING), L"warn"), 0);
  f.Report();
  // Icons loaded with a null instance are shared system icons, so nothing here destroys them.
  HICON icon = LoadIconW(nullptr, IDI_WARNING);
  const int a = f.lv->ImageListSmall_AddIcon(icon, L"warn");
  const int b = f.lv->ImageListSmall_AddIcon(LoadIconW(nullptr, IDI_ERROR), L"error");
  // A known key returns the index it already has and adds no image. Without a key, as in the next
  // adds, the same icon is stored anew each time, as 2 and then 3.
  EXPECT_EQ(f.lv->ImageListSmall_AddIcon(icon, L"warn"), a);
  EXPECT_EQ(f.lv->ImageListImageCount(), 2);
  EXPECT_EQ(f.lv->ImageListSmall_AddIcon(icon), 2);
  EXPECT_EQ(f.lv->ImageListSmall_AddIcon(icon), 3);
  EXPECT_EQ(f.lv->ImageListImageCount(), 4);
  EXPECT_EQ(f.lv->FindImageListSmall(L"error"), b);
  EXPECT_EQ(f.lv->FindImageListSmall(L"none"), -1);
  f.lv->ClearImages();
  EXPECT_EQ(f.lv->ImageListImageCount(), 0);
  // The keys have to go with the images, or a lookup would return an index into an empty image
  // list.
  EXPECT_EQ(f.lv->FindImageListSmall(L"warn"), -1);
}

TEST(ListView, ColumnsAlignmentAndIcons) {
  ListForm f(420, 260, false);
  f.lv->Initialize();
  // The header's images are made and filled before there is any column. The header window comes
  // with the first column and must then be given this list, which the handle comparison below
  // checks.
  f.lv->InitializeImageListHeader();
  f.lv->ImageListHeader_AddIcon(LoadIconW(nullptr, IDI_INFORMATION));
  f.lv->SetViewMode(1);
  EXPECT_EQ(f.lv->ColumnCount(), 0);
  EXPECT_EQ(f.lv->ColumnText(0), L"");
  // The last three arguments are width, alignment and icon. Alignment 1 is asked for on purpose,
  // to show that column 0 does not take it; SetColumnAlign is refused in the same way further
  // down.
  ASSERT_TRUE(f.lv->ColumnAdd(0, L"名称", 120, 1, 0));
  EXPECT_NE(f.lv->HeaderHwnd(), nullptr);
  EXPECT_EQ(SendMessageW(f.lv->HeaderHwnd(), HDM_GETIMAGELIST, 0, 0),
            reinterpret_cast<LRESULT>(f.lv->ImageListHeader()));
  ASSERT_TRUE(f.lv->ColumnAdd(1, L"大小", 80, 2, 0));
  EXPECT_EQ(f.lv->ColumnAlign(0), 0);  // column 0 is always left
  EXPECT_EQ(f.lv->ColumnAlign(1), 2);
  EXPECT_EQ(f.lv->ColumnIcon(1), 0);
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  SendMessageW(f.lv->HeaderHwnd(), HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_NE(item.fmt & HDF_IMAGE, 0);
  // Icon -1 means none. The image flag and the alignment share the header item's format field, so
  // clearing the one must preserve the other, which is why the alignment is read again.
  f.lv->SetColumnIcon(1, -1);
  SendMessageW(f.lv->HeaderHwnd(), HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(item.fmt & HDF_IMAGE, 0);
  EXPECT_EQ(f.lv->ColumnAlign(1), 2);

  f.lv->SetColumnAlign(0, 1);
  EXPECT_EQ(f.lv->ColumnAlign(0), 0);
  f.lv->SetColumnText(1, L"文件大小");
  EXPECT_EQ(f.lv->ColumnText(1), L"文件大小");
  // Width 0 is a valid, hidden column, and the column can be widened again afterwards.
  f.lv->SetColumnWidth(1, 0);
  EXPECT_EQ(f.lv->ColumnWidth(1), 0);
  f.lv->SetColumnWidth(1, 95);
  EXPECT_EQ(f.lv->ColumnWidth(1), 95);
  EXPECT_EQ(f.lv->ColumnCount(), 2);
  EXPECT_TRUE(f.lv->ColumnRemove(1));
  // Once the last column is gone, HeaderHwnd must return null and not the former handle.
  f.lv->ClearColumns();
  EXPECT_EQ(f.lv->ColumnCount(), 0);
  EXPECT_EQ(f.lv->HeaderHwnd(), nullptr);
}

TEST(ListView, SelectionFocusChecksAndGhosts) {
  ListForm f(420, 260, false);
  f.Report();
  f.Rows(8);
  // Needed before all rows are selected: a single-selection list could hold only one.
  f.lv->SetMultiSelect(true);
  f.lv->SetItemSelected(-1, true);
  EXPECT_EQ(f.lv->SelectedCount(), 8);
  // Focus and selection are separate states. Row 5 is focused but deselected, which leaves 7 of 8
  // selected, and it keeps the focus after the whole selection is cleared.
  f.lv->SetItemFocused(5, true);
  f.lv->SetItemSelected(5, false);
  EXPECT_FALSE(f.lv->ItemSelected(5));
  EXPECT_TRUE(f.lv->ItemFocused(5));
  EXPECT_EQ(f.lv->SelectedCount(), 7);
  f.lv->SetItemSelected(-1, false);
  EXPECT_EQ(f.lv->SelectedCount(), 0);
  EXPECT_EQ(f.lv->ItemFindState(-1, LVNI_FOCUSED), 5);

  f.lv->SetCheckBoxes(true);
  LVITEMW state{};
  state.stateMask = LVIS_STATEIMAGEMASK;
  // State image 3 is set behind the control's back, by message. ItemChecked must accept it as
  // ticked, although SetItemChecked itself uses image 2.
  state.state = INDEXTOSTATEIMAGEMASK(3);
  SendMessageW(f.list(), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
  EXPECT_TRUE(f.lv->ItemChecked(2));
  f.lv->SetItemChecked(4, true);
  EXPECT_TRUE(f.lv->ItemChecked(4));
  EXPECT_EQ(SendMessageW(f.list(), LVM_GETITEMSTATE, 4, LVIS_STATEIMAGEMASK),
            INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(f.lv->CheckedCount(), 2);
  f.lv->SetItemChecked(4, false);
  EXPECT_FALSE(f.lv->ItemChecked(4));
  // Row 2, with its image 3, is the one still counted.
  EXPECT_EQ(f.lv->CheckedCount(), 1);

  f.lv->SetItemGhosted(1, true);
  EXPECT_TRUE(f.lv->ItemGhosted(1));
  EXPECT_EQ(f.lv->ItemFindText(L"项目6"), 6);
  EXPECT_EQ(f.lv->ItemFindText(L"没有"), -1);
}

TEST(ListView, TextLimitsIconsIndentAndClear) {
  ListForm f(420, 260, false);
  f.Report();
  f.Rows(3);
  // Longer than the 260 characters ItemText returns. SubItemText has no such cut and gives back
  // all 300.
  const std::wstring long_text(300, L'字');
  f.lv->SetItemText(0, long_text);
  f.lv->SetSubItemText(0, 1, long_text);
  EXPECT_EQ(f.lv->ItemText(0), long_text.substr(0, 260));
  EXPECT_EQ(f.lv->SubItemText(0, 1), long_text);
  EXPECT_EQ(f.lv->SubItemText(1, 2), L"格1.2");

  f.lv->SetSubItemImages(true);
  // Two images, so that the indices 0 and 1 used below exist. Row 1, which is given no icon of its
  // own, reads -1.
  f.lv->ImageListSmall_AddIcon(LoadIconW(nullptr, IDI_WARNING));
  f.lv->ImageListSmall_AddIcon(LoadIconW(nullptr, IDI_ERROR));
  EXPECT_TRUE(f.lv->SubItemSet(1, 2, L"新", 1));
  EXPECT_EQ(f.lv->SubItemText(1, 2), L"新");
  EXPECT_EQ(f.lv->SubItemIcon(1, 2), 1);
  f.lv->SetItemIcon(2, 0);
  EXPECT_EQ(f.lv->ItemIcon(2), 0);
  EXPECT_EQ(f.lv->ItemIcon(1), -1);
  f.lv->SetItemIndent(2, 2);
  EXPECT_EQ(f.lv->ItemIndent(2), 2);

  f.lv->SetCurrentItem(2);
  EXPECT_TRUE(f.lv->IsItemValid());
  // With this off, Clear leaves CurrentItem at 2 although no row is there, so IsItemValid is what
  // tells a caller that the number can no longer be used. With it on, Clear sets the number back
  // to 0.
  f.lv->ResetCurrentItem = false;
  EXPECT_TRUE(f.lv->Clear());
  EXPECT_EQ(f.lv->CurrentItem(), 2);
  EXPECT_FALSE(f.lv->IsItemValid());
  f.Rows(1);
  f.lv->ResetCurrentItem = true;
  f.lv->Clear();
  EXPECT_EQ(f.lv->CurrentItem(), 0);
}

TEST(ListView, AppearanceColoursBorderAndHitTest) {
  ListForm f(420, 260, true);
  // Read before Report, so there is no list window yet and the colour reads as 0.
  EXPECT_EQ(f.lv->BackColor(), 0u);
  f.Report();
  f.Rows(4);
  // With the high bit set the value is not a colour but a system colour index: 0x0F is
  // COLOR_BTNFACE, and the getter returns the resolved colour.
  f.lv->SetBackColor(0x8000000F);
  EXPECT_EQ(f.lv->BackColor(), GetSysColor(COLOR_BTNFACE));
  f.lv->SetForeColor(0x000000FF);
  EXPECT_EQ(f.lv->ForeColor(), 0x0000FFu);
  f.lv->SetBorderStyle(2);
  EXPECT_NE(GetWindowLongPtrW(f.lv->hwnd(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  f.lv->SetBorderStyle(1);
  // Going from style 2 to 1 has to remove the client edge as well as add the static one, or both
  // frames would show.
  EXPECT_EQ(GetWindowLongPtrW(f.lv->hwnd(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  EXPECT_NE(GetWindowLongPtrW(f.lv->hwnd(), GWL_EXSTYLE) & WS_EX_STATICEDGE, 0);
  // The list fills the control's client area after the frame changed.
  RECT inner, list;
  GetClientRect(f.lv->hwnd(), &inner);
  GetWindowRect(f.list(), &list);
  // A client rectangle starts at 0, so its right side is its width. The frame styles change that
  // width, and the list must have been resized to match.
  EXPECT_EQ(list.right - list.left, inner.right);
  f.lv->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(f.list()));
  f.lv->SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(f.list()));

  RECT cell = f.Cell(2, 1);
  EXPECT_EQ(f.lv->ItemHitTest(static_cast<float>(cell.left + 5), static_cast<float>(cell.top + 3)),
            -1);  // a sub-item in report view is not the item's icon or label
  // LVM_GETITEMRECT reads the wanted part, here the label, from the left field and then overwrites
  // the whole rectangle with the answer.
  RECT label{LVIR_LABEL, 0, 0, 0};
  SendMessageW(f.list(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&label));
  EXPECT_EQ(f.lv->ItemHitTest(static_cast<float>(label.left + 3), static_cast<float>(label.top + 3)),
            2);
  // ItemHitTest takes its point in the control's scale mode, so the same pixel has to be passed in
  // twips and must still hit row 2.
  f.lv->SetScaleMode(controls::kScaleTwips);
  EXPECT_EQ(f.lv->ItemHitTest(static_cast<float>((label.left + 3) * controls::TwipsPerPixelX()),
                              static_cast<float>((label.top + 3) * controls::TwipsPerPixelY())),
            2);
}

// ---- progress column ----

struct ProgressForm : ListForm {
  // The hidden picture box the bars need. The constructor creates it but does not hand it to the
  // list, so that a test can first look at the list without one.
  controls::PictureBox picture;
  ProgressForm() : ListForm(460, 260, true) {
    picture.Create(form.hwnd(), nullptr, L"picProgress", 0, 0, 300, 300);
    picture.SetVisible(false);
    Report(3, 120);
    Rows(6);
    lv->RaiseSubItemPrePaint = true;
    lv->SetProgressColumn(1);
    // Colour values keep blue in the high byte and red in the low one, so 0x0000C000 is green at
    // 0xC0, the very value Green counts.
    lv->SetProgressColor(0x0000C000);  // green
  }
  // Green pixels of the list inside [x0, x1) across rows of one item.
  int Green(const testing_support::Dib& dib, int item, int x0 = 0, int x1 = 10000) const {
    // Column 0 only supplies the row's top and bottom; the horizontal range comes from x0 and x1.
    // Both ranges are cut to the bitmap, so the default x1 of 10000 means up to its right edge.
    RECT row = Cell(item, 0);
    int n = 0;
    for (int y = std::max<int>(row.top, 0); y < std::min<int>(row.bottom, dib.height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, dib.width); ++x)
        if (dib.At(x, y) == testing_support::DibColour(RGB(0, 0xC0, 0))) ++n;
    return n;
  }
};

TEST(ListViewProgress, ValuesAreClamped) {
  ProgressForm f;
  f.lv->SetProgress(1, 150);
  f.lv->SetProgress(2, -5);
  f.lv->SetProgress(3, 50);
  EXPECT_EQ(f.lv->GetProgress(1), 100);
  EXPECT_EQ(f.lv->GetProgress(2), 0);
  EXPECT_EQ(f.lv->GetProgress(3), 50);
  // Row 5 was given no value and reads as 0.
  EXPECT_EQ(f.lv->GetProgress(5), 0);
}

TEST(ListViewProgress, BarsNeedAPictureAndAWideEnoughColumnAndFollowScrolling) {
  ProgressForm f;
  // Rows 0 and 3 get 100 and the others 50, so rows 0 and 1 give a full and a half bar to compare.
  for (int i = 0; i < 6; ++i) f.lv->SetProgress(static_cast<int16_t>(i), i % 3 == 0 ? 100 : 50);
  auto dib = testing_support::CaptureClient(f.list());
  EXPECT_EQ(f.Green(dib, 0), 0);  // no picture: nothing drawn

  f.lv->SetProgressPicture(&f.picture);
  dib = testing_support::CaptureClient(f.list());
  RECT cell = f.Cell(0, 1);
  const int full = f.Green(dib, 0, cell.left, cell.right);
  const int half = f.Green(dib, 1, cell.left, cell.right);
  EXPECT_GT(full, 0);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, full);
  EXPECT_EQ(f.Green(dib, 0), full);  // nothing outside the progress column
  // Black outline round the whole bar: (column width - 9) x 12 pixels.
  const int right = cell.left + 4 + 120 - 9 - 1, bottom = cell.top + 1 + 12 - 1;
  // For the 120 pixel column the bar is 111 wide, from cell.left + 4 to cell.left + 114, and runs
  // from cell.top + 1 to cell.top + 12. Three corners must be black and the pixel diagonally
  // outside must not be.
  EXPECT_EQ(dib.At(right, bottom), 0u);
  EXPECT_EQ(dib.At(cell.left + 4, bottom), 0u);
  EXPECT_EQ(dib.At(right, cell.top + 1), 0u);
  EXPECT_NE(dib.At(right + 1, bottom + 1), 0u);

  // After a horizontal scroll the bar is where the list now shows the cell.
  f.lv->SetColumnWidth(2, 400);
  SendMessageW(f.list(), LVM_SCROLL, 60, 0);
  testing_support::PumpUntilIdle();
  dib = testing_support::CaptureClient(f.list());
  RECT moved = f.Cell(0, 1);
  EXPECT_LT(moved.left, cell.left);
  EXPECT_GT(f.Green(dib, 0, moved.left, moved.right), 0);
  EXPECT_EQ(f.Green(dib, 0, moved.left, moved.right), f.Green(dib, 0));

  // 15 less the 9 pixels of margin leaves 6, too narrow for a bar, so nothing may be drawn.
  f.lv->SetColumnWidth(1, 15);
  dib = testing_support::CaptureClient(f.list());
  EXPECT_EQ(f.Green(dib, 0), 0);
}

TEST(ListViewProgress, TheCurrentItemShowsItsRestInTheHighlightColour) {
  ProgressForm f;
  f.lv->SetProgressPicture(&f.picture);
  f.lv->SetProgress(2, 50);
  // Row 3 has the same progress but is not the current item, so any highlight colour found there
  // would come from the bar and not from being current.
  f.lv->SetProgress(3, 50);
  f.lv->SetCurrentItem(2);
  auto dib = testing_support::CaptureClient(f.list());
  const uint32_t highlight = testing_support::DibColour(GetSysColor(COLOR_HIGHLIGHT));
  // Looks only at the right half of the cell, where a bar at 50 has no progress colour and the
  // remainder shows.
  auto count = [&](int item) {
    RECT r = f.Cell(item, 1);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = (r.left + r.right) / 2; x < r.right; ++x)
        if (dib.At(x, y) == highlight) ++n;
    return n;
  };
  EXPECT_GT(count(2), 0);
  EXPECT_EQ(count(3), 0);
}

}  // namespace
