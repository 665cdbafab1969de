// The list view's sort keys, popup entries and remembered column widths,
// without a window (the sort itself runs in listview_sort_win_test.cpp).
#include <gtest/gtest.h>

#include <map>

#include "controls/listview/list_columns.h"
#include "controls/listview/listview_menu.h"
#include "controls/listview/listview_sort.h"

namespace {
using namespace listview;

// Takes the cells through the steps of a sort: cut each text, make its key, let SortedRows order
// the keys, then use the row numbers it returns to pick the cells. Comparing texts instead of row
// numbers keeps the expected values readable.
std::vector<std::wstring> Sorted(const std::vector<std::wstring>& cells, int32_t order,
                                 int32_t type, const DateReader& date = nullptr) {
  std::vector<SortKey> keys;
  for (const auto& c : cells) keys.push_back(MakeSortKey(SortCellText(c), type, date));
  std::vector<std::wstring> out;
  for (int row : SortedRows(keys, order, type)) out.push_back(cells[static_cast<size_t>(row)]);
  return out;
}

TEST(ListViewSortKeys, NumbersTextsAndCase) {
  // As text, "10" and "100" come before "9" because the first character decides; as numbers, 9 is
  // least. Order -1 gives the descending list. In the folded case "Abd" is last since d follows c,
  // and the two equal keys before it stay as they were.
  struct {
    std::vector<std::wstring> cells;
    int32_t order, type;
    std::vector<std::wstring> sorted;
  } cases[] = {
      {{L"100", L"9", L"10"}, 1, kSortNumber, {L"9", L"10", L"100"}},
      {{L"100", L"9", L"10"}, 1, kSortText, {L"10", L"100", L"9"}},
      {{L"100", L"9", L"10"}, -1, kSortNumber, {L"100", L"10", L"9"}},
      // Case folded: equal keys keep their order; exact: capitals first.
      {{L"abc", L"ABC", L"Abd"}, 1, kSortText, {L"abc", L"ABC", L"Abd"}},
      {{L"abc", L"ABC", L"Abd"}, 1, kSortExact, {L"ABC", L"Abd", L"abc"}},
      {{L"扫描", L"安全", L"B"}, 1, kSortExact, {L"B", L"安全", L"扫描"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Sorted(c.cells, c.order, c.type), c.sorted);
}

TEST(ListViewSortKeys, NumericReading) {
  // Reading stops at the first character that cannot continue the number: "1,234" ends at the
  // comma and gives 1, "KB 12" gives 0 at once. Leading blanks are skipped, an exponent counts
  // (-3.5e1 is -35), and &H and &O introduce hexadecimal and octal, so &O17 is 15.
  struct {
    const wchar_t* text;
    double value;
  } cases[] = {{L"12 KB", 12}, {L"1,234", 1},      {L"&H10", 16}, {L"", 0},
               {L"KB 12", 0},  {L" -3.5e1x", -35}, {L"&O17", 15}};
  for (auto c : cases)
    EXPECT_EQ(MakeSortKey(c.text, kSortNumber, nullptr).number, c.value) << c.text;
}

TEST(ListViewSortKeys, AnUnreadableDateIsDayZero) {
  // A reader that knows two dates and returns nothing for other texts, so the test does not hang
  // on the machine's date settings.
  const DateReader date = [](const std::wstring& t) -> std::optional<double> {
    static const std::map<std::wstring, double> days{{L"2024-01-02", 45293},
                                                     {L"1990-05-06", 32999}};
    auto it = days.find(t);
    if (it == days.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(MakeSortKey(L"不是日期", kSortDate, date).number, 0);
  // As day 0 the unreadable text sorts before 32999 and 45293, so it comes first in ascending
  // order.
  EXPECT_EQ(Sorted({L"2024-01-02", L"不是日期", L"1990-05-06"}, 1, kSortDate, date),
            (std::vector<std::wstring>{L"不是日期", L"1990-05-06", L"2024-01-02"}));
}

TEST(ListViewSortKeys, OnlyKnownOrdersAndTypes) {
  EXPECT_TRUE(ValidSort(0, 7));  // the type is not used for insertion order
  EXPECT_TRUE(ValidSort(-1, 3));
  // The arguments are order and type. With order 1 the type counts, so the 7 accepted above with
  // order 0 is refused here.
  EXPECT_FALSE(ValidSort(1, 7));
  EXPECT_FALSE(ValidSort(2, 0));
  EXPECT_FALSE(ValidSort(1, -1));
}

TEST(ListViewSortKeys, The260ByteCut) {
  // 300 ASCII characters, and 150 two-byte characters (300 bytes).
  std::wstring ascii(300, L'a');
  // The limit counts bytes, not characters: 260 one-byte letters fit, but only 130 of the two-byte
  // ones.
  EXPECT_EQ(SortCellText(ascii), std::wstring(260, L'a'));
  std::wstring wide(150, L'汉');
  EXPECT_EQ(SortCellText(wide), std::wstring(130, L'汉'));
  // Texts equal in their first 260 bytes compare equal.
  EXPECT_EQ(CompareKeys(MakeSortKey(SortCellText(ascii + L"z"), kSortExact, nullptr),
                        MakeSortKey(SortCellText(ascii + L"b"), kSortExact, nullptr), kSortExact),
            0);
}

TEST(ListViewPopupEntries, EntriesFollowSwitchesAndCommandStates) {
  PopupState state;
  // Captures state by reference, so each call sees the command changes made since the last one. A
  // "#" after a caption marks a disabled entry.
  auto captions = [&](PopupSwitches sw) {
    std::vector<std::wstring> out;
    for (const auto& e : PopupEntries(state, sw))
      out.push_back(e.caption + (e.enabled ? L"" : L"#"));
    return out;
  };
  EXPECT_EQ(captions({}), (std::vector<std::wstring>{L"选择全部项目(&A)", L"取消选择全部项目(&N)",
                                                     L"反向选择项目(&V)", L"-", L"导出列表(&E)...",
                                                     L"查找(&S)...", L"复制(&C)"}));
  EXPECT_TRUE(SetCommandEnabled(state, kCommandCopy, false));
  EXPECT_TRUE(SetCommandEnabled(state, kCommandSelectNone, false));
  // Only known command numbers can be switched; an unknown one is refused.
  EXPECT_FALSE(SetCommandEnabled(state, 8, false));
  state.hr_hidden = true;
  // The first two switches, being off, take out the export and find entries, and hr_hidden drops
  // the separator. A disabled command stays in the menu, only marked.
  EXPECT_EQ(captions({false, false, true, true}),
            (std::vector<std::wstring>{L"选择全部项目(&A)", L"取消选择全部项目(&N)#",
                                       L"反向选择项目(&V)", L"复制(&C)#", L"移除项目(&R)"}));
}

TEST(ListViewPopupEntries, UserFunctionsAreBuiltInOrderAndKeysAreUnique) {
  UserFunctionList list;
  EXPECT_TRUE(list.Add(L"open", L"打开(&O)"));
  EXPECT_TRUE(list.Add(L"HR", L"-"));
  EXPECT_FALSE(list.Add(L"HR", L"-"));  // one separator per list
  EXPECT_TRUE(list.Add(L"del", L"删除(&D)"));
  PopupState state;
  EXPECT_FALSE(state.user[0].visible);  // the placeholder
  BuildUserEntries(state, list.Items());
  // An entry's id is kCmdUserFunction plus its place in the user list. The separator shows id 0
  // but still uses up place 1, so 删除 gets + 2 and its tag is found at user[2].
  std::vector<std::pair<uint32_t, std::wstring>> got;
  for (const auto& e : PopupEntries(state, {false, false, false, false}))
    got.emplace_back(e.id, e.caption);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, std::wstring>>{
                     {kCmdSelectAll, L"选择全部项目(&A)"},
                     {kCmdSelectNone, L"取消选择全部项目(&N)"},
                     {kCmdSelectReverse, L"反向选择项目(&V)"},
                     {0, L"-"},
                     {kCmdUserFunction + 0, L"打开(&O)"},
                     {0, L"-"},
                     {kCmdUserFunction + 2, L"删除(&D)"}}));
  EXPECT_EQ(state.user[2].tag, L"del");
}

// A settings store in a map. Access returns a reader, which gives the default for an absent key,
// and a writer. Both hold this object's address, so it must outlive them.
struct FakeSettings {
  std::map<std::wstring, std::wstring> keys;
  WidthSettings Access() {
    return {[this](const std::wstring& k, const std::wstring& def) {
              auto it = keys.find(k);
              return it == keys.end() ? def : it->second;
            },
            [this](const std::wstring& k, const std::wstring& v) { keys[k] = v; }};
  }
};

TEST(ListViewColumnWidths, StoredWidthsHiddenColumnsAndTheOneTimeReset) {
  FakeSettings s;
  // No keys: the built-in widths.
  EXPECT_EQ(LoadWidths(s.Access(), L"lvA", {80, 90, 100}, L"").widths,
            (std::vector<int16_t>{80, 90, 100}));
  // A stored 0 hides column 1, but for column 0 it gives 100, and not the built-in 80 either.
  // 150.5 becomes 150.
  s.keys = {{L"lvA.Columns.0.Width", L"0"},
            {L"lvA.Columns.1.Width", L"0"},
            {L"lvA.Columns.2.Width", L"150.5"},
            {L"lvA.Columns.3.Width", L"abc"}};
  // Column 0 is never hidden; halves round to even; no number reads as 0.
  EXPECT_EQ(LoadWidths(s.Access(), L"lvA", {80, 90, 100, 70}, L"").widths,
            (std::vector<int16_t>{100, 0, 150, 0}));
  // Columns 1 and 3 listed: built-in width once, then the stored one.
  LoadedWidths once = LoadWidths(s.Access(), L"lvA", {80, 90, 100, 70}, L"1, 3");
  EXPECT_EQ(once.widths, (std::vector<int16_t>{100, 90, 150, 70}));
  // The mark left for each listed column is what makes the reset happen once: the second load
  // finds it and takes the stored 0 again. Column 2 is not listed and gets no mark.
  EXPECT_EQ(s.keys[L"lvA.Columns.1.Width.Handled"], L"1");
  EXPECT_EQ(s.keys[L"lvA.Columns.3.Width.Handled"], L"1");
  EXPECT_EQ(s.keys.count(L"lvA.Columns.2.Width.Handled"), 0u);
  EXPECT_EQ(LoadWidths(s.Access(), L"lvA", {80, 90, 100, 70}, L"1, 3").widths,
            (std::vector<int16_t>{100, 0, 150, 0}));
}

TEST(ListViewColumnWidths, AWidthPast16BitsIsPassedOverAndTheOthersLoad) {
  FakeSettings s;
  // 99999 does not fit in int16_t, whose top is 32767. Column 1 then keeps its built-in 90 and
  // failed is set, but loading goes on and column 2 still gets 40.
  s.keys = {{L"lvB.Columns.1.Width", L"99999"}, {L"lvB.Columns.2.Width", L"40"}};
  LoadedWidths loaded = LoadWidths(s.Access(), L"lvB", {80, 90, 100}, L"");
  EXPECT_TRUE(loaded.failed);
  EXPECT_EQ(loaded.widths, (std::vector<int16_t>{80, 90, 40}));
  EXPECT_EQ(ColumnWidthKey(L"lvB", 12), L"lvB.Columns.12.Width");
}

}  // namespace
