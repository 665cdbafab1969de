// The pages' shared making: children made from a table stand in the
// container's width until the page lays them out, so a multi-line text is
// laid out at a page's width from the start (at a few pixels wide the edit
// control measures its text again for every place a line could break, at
// its making and again at its font). The list steps the pages share: the
// toolbar's tick buttons and a row's tick spread with the page's spreading
// flag up, and the ticked rows' texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/listview/listview.h"
#include "support/gui_support.h"
#include "windows/page_parts/page_parts.h"

namespace {

TEST(PageParts, ChildrenStandInTheContainersWidthBeforeLayout) {
  testing_support::TestWindow form(nullptr, L"Korvanta test", WS_POPUP | WS_BORDER, 600, 300);
  const wchar_t* hint =
      L"当您的Windows系统遇到疑似木马/间谍/蠕虫/广告/恶意软件等威胁的时候，您可以上传疑似文件。";
  const std::vector<page_parts::ChildSpec> table = {
      {L"txtHint", L"Edit", hint, ES_MULTILINE | ES_READONLY, 0, 0},
      {L"lblName", L"Static", L"名称：", 0, 0, 0},
  };
  HFONT font = page_parts::MakePageFont(form.hwnd());
  const std::vector<HWND> made = page_parts::MakeChildren(table, {form.hwnd()}, font);
  ASSERT_EQ(made.size(), 2u);
  ASSERT_TRUE(made[0] && made[1]);
  EXPECT_EQ(page_parts::WindowText(made[0]), hint);
  RECT form_area{}, hint_area{};
  GetClientRect(form.hwnd(), &form_area);
  GetWindowRect(made[0], &hint_area);
  EXPECT_EQ(hint_area.right - hint_area.left, form_area.right);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(made[1], WM_GETFONT, 0, 0)), font);
  for (HWND h : made) DestroyWindow(h);
  DeleteObject(font);
}

// Four rows with tick boxes, their hidden index column "10" to "13"; every
// tick event notes the spreading flag it saw.
struct TickList {
  testing_support::TestWindow form{{}, L"Korvanta ticks", WS_POPUP | WS_BORDER, 420, 260};
  controls::ControlHost host{form.hwnd()};
  controls::ucListView lv;
  bool spreading = false;
  std::vector<bool> seen;
  Event<int32_t&>::Connection link;
  TickList() {
    lv.Create(host, L"lvRows", 0, 0, 6000, 3000);
    lv.Initialize();
    lv.SetViewMode(1);
    page_parts::SetUpTickList(lv);
    lv.ColumnAdd(0, L"名称", 200);
    lv.ColumnAdd(1, L"索引", 60);
    for (int32_t row = 0; row < 4; ++row) {
      lv.ItemAdd(row, L"行" + std::to_wstring(row));
      lv.SetSubItemText(row, 1, std::to_wstring(10 + row));
    }
    link = lv.ItemCheck.Subscribe([this](int32_t&) { seen.push_back(spreading); });
  }
  std::vector<bool> Ticks() const {
    std::vector<bool> ticks;
    for (int32_t row = 0; row < lv.Count(); ++row) ticks.push_back(lv.ItemChecked(row));
    return ticks;
  }
};

TEST(PageParts, ListButtonsTickOrClearEveryRowAndLeaveThePagesOwn) {
  // No clear button (0), as a page without one: button 0 is never the list's.
  const page_parts::ListButtons buttons{5, 6, 0, 9, L"Rows", L"Row"};
  const std::vector<bool> start{false, true, false, true};
  struct Case {
    int32_t button;
    bool taken;
    std::vector<bool> ticks;
  };
  for (const Case& c : std::vector<Case>{{6, true, {true, true, true, true}},
                                          {0, false, start},
                                          {7, false, start},
                                          {-1, false, start}}) {
    TickList list;
    for (int32_t row = 0; row < 4; ++row) list.lv.SetItemChecked(row, start[row]);
    list.seen.clear();
    EXPECT_EQ(page_parts::RunListButton(list.lv, c.button, buttons, &list.spreading), c.taken)
        << c.button;
    EXPECT_EQ(list.Ticks(), c.ticks) << c.button;
    EXPECT_FALSE(list.spreading);
    // The tick events came with the flag up, none came for the page's own buttons.
    EXPECT_EQ(list.seen, std::vector<bool>(c.taken ? list.seen.size() : 0, true)) << c.button;
    if (c.taken) {
      EXPECT_FALSE(list.seen.empty()) << c.button;
    }
  }
  TickList list;
  list.lv.SetItemChecked(1, true);
  EXPECT_TRUE(page_parts::RunListButton(list.lv, 3, {.clear_all = 3}));
  EXPECT_EQ(list.Ticks(), std::vector<bool>(4, false));
}

TEST(PageParts, ARowsTickSpreadsToTheChosenRowsOnly) {
  TickList list;
  list.lv.SetItemSelected(1, true);
  list.lv.SetItemSelected(2, true);
  list.lv.SetItemChecked(1, true);
  list.seen.clear();
  page_parts::SpreadRowTick(list.lv, 1, list.spreading);
  EXPECT_EQ(list.Ticks(), (std::vector<bool>{false, true, true, false}));
  EXPECT_FALSE(list.spreading);
  ASSERT_FALSE(list.seen.empty());
  EXPECT_EQ(list.seen, std::vector<bool>(list.seen.size(), true));
  // A row the list does not have spreads nothing.
  list.lv.SetItemChecked(2, false);
  page_parts::SpreadRowTick(list.lv, 4, list.spreading);
  EXPECT_EQ(list.Ticks(), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(page_parts::TickedTexts(list.lv, 1), std::vector<std::wstring>{L"11"});
  list.lv.SetItemChecked(3, true);
  EXPECT_EQ(page_parts::TickedTexts(list.lv, 1), (std::vector<std::wstring>{L"11", L"13"}));
}

}  // namespace
