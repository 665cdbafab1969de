// The list pages' icons come from image lists made once per process: a page
// opened after another of its kind was closed shows the same lists, still
// whole (a closing page that destroyed or changed a shared list would leave
// the next one without icons).
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <gtest/gtest.h>

#include "list_pages_fixture.h"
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

}  // namespace
