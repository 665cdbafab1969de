// The list commands over a real list view: the marking reports one
// item-check event per row whose tick it changed, and the exports read the
// control's titles, cells, ticks and selection.
#include <gtest/gtest.h>

#include <memory>

#include "controls/listview_support.h"
#include "windows/export/list_export.h"
#include "windows/export/list_marking.h"
#include "windows/export/listview_rows.h"

namespace {

// The list view test form, set up as the export dialog sets up its list.
struct CheckList : listview_test::ListForm {
  CheckList() : ListForm(420, 260, false) {
    Report(2, 110);
    lv->SetMultiSelect(true);
    lv->SetCheckBoxes(true);
    const wchar_t* rows[][2] = {{L"Alpha", L"x"}, {L"elm", L"y"}, {L"g", L"C:\\A.exe"},
                                {L"d", L"z"}};
    for (int i = 0; i < 4; ++i) {
      lv->ItemAdd(i, rows[i][0], 0, -1);
      lv->SetSubItemText(i, 1, rows[i][1]);
    }
    lv->SetColumnText(0, L"名称");
    lv->SetColumnText(1, L"路径");
    testing_support::PumpUntilIdle();
  }
};

TEST(ListViewRows, MarkingRaisesOneItemCheckPerChangedRow) {
  CheckList f;
  f.lv->SetItemChecked(1, true);
  f.lv->SetItemChecked(2, true);
  f.lv->SetItemSelected(3, true);
  std::vector<int32_t> events;
  auto c = f.lv->ItemCheck.Subscribe([&](int32_t& item) { events.push_back(item); });
  cListViewRows rows(*f.lv);
  basHelper::MarkMatchingItems(rows, L"a");
  EXPECT_EQ(events, (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE(f.lv->ItemChecked(0) && f.lv->ItemSelected(0));
  EXPECT_FALSE(f.lv->ItemChecked(1));
  EXPECT_TRUE(f.lv->ItemChecked(2) && f.lv->ItemSelected(2));
  EXPECT_TRUE(!f.lv->ItemChecked(3) && f.lv->ItemSelected(3));
}

TEST(ListViewRows, ExportsReadTheControl) {
  CheckList f;
  f.lv->SetItemChecked(0, true);
  f.lv->SetItemSelected(2, true);
  cListViewRows rows(*f.lv);
  EXPECT_EQ(basHelper::GetListViewColumnNames(rows), (std::vector<std::wstring>{L"名称", L"路径"}));
  EXPECT_EQ(basHelper::ExportListViewToText(rows, basHelper::GetListViewColumnNames(rows), true,
                                            L",", false),
            L"名称,路径\r\nAlpha,x\r\ng,C:\\A.exe\r\n");
  EXPECT_EQ(basHelper::ExportListViewToXML(rows, {L"名称", L"路径"}, L"R", L"I", false),
            L"<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n<R Count=\"2\">\r\n"
            L"\t<I 名称=\"Alpha\" 路径=\"x\" />\r\n\t<I 名称=\"g\" 路径=\"C:\\A.exe\" />\r\n</R>\r\n");
}

}  // namespace
