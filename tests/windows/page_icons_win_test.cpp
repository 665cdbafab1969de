// The list pages' icons come from image lists made once per process: a page
// opened after another of its kind was closed shows the same lists, still
// whole (a closing page that destroyed or changed a shared list would leave
// the next one without icons). The shared lists, read from the icons'
// resource bytes, draw as the icons loaded and put in by the platform's
// call: toolbars in every state, list rows.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/base/screen_units.h"
#include "list_pages_fixture.h"
#include "support/gui_support.h"
#include "windows/analysis/frm_provocative_heuristic.h"
#include "windows/exclude_files/exclude_files_page.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/report_threat/report_threat_page.h"
#include "windows/user_threats/user_threats_page.h"

namespace {

struct Icons {
  HIMAGELIST toolbar = nullptr, rows = nullptr;
  int toolbar_count = -1, rows_count = -1;
};

template <typename Page>
Icons OpenAndClose() {
  Page page;
  Icons icons;
  if (!page.hwnd() || !page.Toolbar() || !page.List()) return icons;
  icons.toolbar = page.Toolbar()->ImageList();
  icons.rows = page.List()->ImageListSmall();
  icons.toolbar_count = ImageList_GetImageCount(icons.toolbar);
  icons.rows_count = ImageList_GetImageCount(icons.rows);
  page.Unload();
  return icons;
}

template <typename Page>
class PageIcons : public testing::Test {
 protected:
  list_pages::StoreFolder store_;
};
using Pages = testing::Types<frmQuarantine, frmExcludeFileList, frmThreatUserDB,
                             frmProvocativeHeuristic, frmReportThreat>;
TYPED_TEST_SUITE(PageIcons, Pages);

TYPED_TEST(PageIcons, ASecondOpeningShowsTheSameWholeLists) {
  const Icons first = OpenAndClose<TypeParam>();
  ASSERT_NE(first.toolbar, nullptr);
  ASSERT_NE(first.rows, nullptr);
  EXPECT_GT(first.toolbar_count, 0);
  EXPECT_GT(first.rows_count, 0);
  // The first page is gone: its lists are still whole for the next one.
  EXPECT_EQ(ImageList_GetImageCount(first.toolbar), first.toolbar_count);
  EXPECT_EQ(ImageList_GetImageCount(first.rows), first.rows_count);
  const Icons second = OpenAndClose<TypeParam>();
  EXPECT_EQ(second.toolbar, first.toolbar);
  EXPECT_EQ(second.rows, first.rows);
  EXPECT_EQ(second.toolbar_count, first.toolbar_count);
  EXPECT_EQ(second.rows_count, first.rows_count);
}

// A toolbar's client area drawn into a 32-bit bitmap filled with a colour
// first, so an icon drawn over black instead of the ground shows.
std::vector<uint32_t> Drawn(HWND toolbar, COLORREF ground) {
  RECT rc{};
  GetClientRect(toolbar, &rc);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), rc.right, -rc.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(ground);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
  SendMessageW(toolbar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                               static_cast<const uint32_t*>(bits) + rc.right * rc.bottom);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// A page's toolbar (its icons shared, read from their resources) and one
// whose icons were loaded and put in with the platform's ImageList_ReplaceIcon
// draw the same pixels: each button plain, hot, pressed, checked and
// disabled (the greyed copy made from the list), at this display's density,
// on two grounds.
TEST(ToolbarIcons, SharedIconsDrawAsTheLoadedIconsInEveryState) {
  const std::vector<int32_t> ids = {128, 134, 118, 108, 374, 160, 104, 145, 130, 132,
                                    129, 101, 102, 126, 159, 171, 111, 370};
  testing_support::TestWindow form({}, L"Korvanta toolbars", WS_POPUP, 1400, 200);
  controls::ControlHost host(form.hwnd());
  controls::ucToolbar ours, platform;
  std::vector<page_parts::ToolButton> buttons;
  for (size_t i = 0; i < ids.size(); ++i) buttons.push_back({L"图", static_cast<int32_t>(i)});
  page_parts::MakePageToolbar(host, ours, 0, 20000, ids, buttons, {.fitted = false});
  const int size = page_parts::Scaled(24);
  ASSERT_TRUE(platform.Create(host, L"tbPlatform", 0, 1500, 20000, 540));
  ASSERT_TRUE(platform.Initialize(size, true, true, false));
  for (int32_t id : ids) {
    HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                               IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << id;
    platform.AddIcon(icon);
    DestroyIcon(icon);
  }
  for (const auto& b : buttons) platform.AddButton(b.caption, b.image, b.tip, b.style, false);
  ASSERT_NE(ours.ImageList(), platform.ImageList());
  ASSERT_EQ(ImageList_GetImageCount(ours.ImageList()), static_cast<int>(ids.size()));
  for (controls::ucToolbar* bar : {&ours, &platform}) page_parts::PlaceToolbar(*bar, 1400);
  const auto compare = [&](const char* state) {
    for (COLORREF ground : {RGB(30, 140, 200), GetSysColor(COLOR_BTNFACE)}) {
      const std::vector<uint32_t> a = Drawn(platform.ToolbarWindow(), ground);
      const std::vector<uint32_t> b = Drawn(ours.ToolbarWindow(), ground);
      ASSERT_EQ(a.size(), b.size());
      size_t first = a.size();
      for (size_t i = 0; i < a.size() && first == a.size(); ++i)
        if (a[i] != b[i]) first = i;
      EXPECT_EQ(first, a.size()) << state << ": first differing pixel of " << a.size();
    }
  };
  compare("plain");
  for (controls::ucToolbar* bar : {&ours, &platform}) {
    SendMessageW(bar->ToolbarWindow(), TB_SETHOTITEM, 2, 0);
    bar->SetButtonPressed(5, true);
    bar->SetButtonChecked(7, true);
  }
  compare("hot, pressed, checked");
  for (controls::ucToolbar* bar : {&ours, &platform}) {
    SendMessageW(bar->ToolbarWindow(), TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
    for (int id = 1; id <= static_cast<int>(ids.size()); id += 2) bar->SetButtonEnabled(id, false);
  }
  compare("disabled");
}

// A list's shared row icons, read from their resources, draw as the icons
// loaded and put into the list view's own kind of list by the platform.
TEST(ListIcons, SharedRowIconsDrawAsTheLoadedIcons) {
  const std::vector<int32_t> ids = {136, 147, 157, 120, 309, 128, 134, 145};
  for (int size : {16, page_parts::Scaled(16), 32}) {
    SCOPED_TRACE("size " + std::to_string(size));
    HIMAGELIST ours = page_parts::SharedIcons(ids, size, ILC_COLOR32 | ILC_MASK);
    HIMAGELIST platform = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 0, 4);
    for (int32_t id : ids) {
      HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                                 IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr) << id;
      ImageList_ReplaceIcon(platform, -1, icon);
      DestroyIcon(icon);
    }
    ASSERT_EQ(ImageList_GetImageCount(ours), ImageList_GetImageCount(platform));
    for (int i = 0; i < static_cast<int>(ids.size()); ++i)
      for (UINT look : {ILD_TRANSPARENT, ILD_TRANSPARENT | ILD_BLEND50}) {
        const auto draw = [&](HIMAGELIST list) {
          BITMAPINFO bi{};
          bi.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB};
          HDC dc = CreateCompatibleDC(nullptr);
          void* bits = nullptr;
          HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
          HGDIOBJ old = SelectObject(dc, bitmap);
          RECT rc{0, 0, size, size};
          HBRUSH brush = CreateSolidBrush(RGB(30, 140, 200));
          FillRect(dc, &rc, brush);
          DeleteObject(brush);
          ImageList_Draw(list, i, dc, 0, 0, look);
          GdiFlush();
          std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                       static_cast<const uint32_t*>(bits) + size * size);
          SelectObject(dc, old);
          DeleteObject(bitmap);
          DeleteDC(dc);
          return pixels;
        };
        EXPECT_EQ(draw(ours), draw(platform)) << "icon " << ids[static_cast<size_t>(i)] << " look " << look;
      }
    ImageList_Destroy(platform);
  }
}

}  // namespace
