// The find rule and the marking of matching rows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_codec.h"
#include "list_rows_table.h"
#include "windows/export/list_marking.h"

namespace {

using namespace basHelper;

TEST(ListMarking, FindRule) {
  struct Case {
    const wchar_t* keyword;
    bool whole;
    const wchar_t* cell;
    bool matches;
  } cases[] = {
      {L"1#", false, L"x12", true},
      {L"1#", false, L"x1a", false},
      {L"A", false, L"cat", true},
      {L"a", false, L"CAT", true},
      {L"c?t", false, L"a cut", true},
      {L"病毒", false, L"发现病毒文件", true},
      {L"病毒", false, L"发现木马", false},
      {L"[", false, L"a[b", true},
      {L"[", false, L"ab", false},
      {L"[z-a]", false, L"abz", false},
      {L"[z-a]", false, L"[z-a]", false},
      {L"[!a]", false, L"aaa", false},
      {L"[!a]", false, L"aba", true},
      {L"[a-c]x", false, L"--bx", true},
      {L"HOSTS", true, L"hosts", true},
      {L"hosts", true, L"hosts.txt", false},
      {L"*", false, L"", true},
      {L"", false, L"anything", true},
      {L"SETTINGS\\用户", false, L"C:\\Documents and Settings\\用户\\桌面\\a.exe", true},
      {L"settings\\用户", false, L"C:\\Documents and Settings\\用x户\\桌面\\a.exe", false},
      {L"Путь", false, L"D:\\ПУТЬ\\файл.exe", true},
      {L"ｆｉｌｅ", false, L"C:\\ＦＩＬＥ", true},
      {L"C:\\A.EXE", true, L"c:\\a.exe", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cKeywordMatcher(c.keyword, c.whole).Matches(c.cell), c.matches)
        << text::ToUtf8(c.keyword) << " in " << text::ToUtf8(c.cell);
  }
}

// The plain keyword search against the lower-cased cell's own find, with the
// keyword at every place of cells long and short (the vector blocks, the
// overlapping last block, the character loop), written in either case, and
// near misses whose first and last characters match.
TEST(ListMarking, PlainSearchAgreesWithLowerCaseFind) {
  const std::wstring keywords[] = {L"样本599999", L"abc", L"Ab", L"a", L"ДОМ", L"ÀbÇ", L"ｆｉＬｅ",
                                   L"a样z", L"ab9a"};
  const std::wstring fillers[] = {L"a", L"文件", L"aA9", L"Zy-"};
  for (const auto& keyword : keywords) {
    const std::wstring lower = text::Lower(keyword);
    std::vector<std::wstring> inserts = {keyword, text::Upper(keyword), lower};
    if (keyword.size() > 2) {  // first and last right, a middle one wrong
      std::wstring miss = lower;
      miss[1] = miss[1] == L'q' ? L'r' : L'q';
      inserts.push_back(miss);
    }
    if (keyword.size() > 1) {  // the last one wrong
      std::wstring miss = lower;
      miss.back() = miss.back() == L'q' ? L'r' : L'q';
      inserts.push_back(miss);
    }
    const cKeywordMatcher matcher(keyword, false);
    for (const auto& filler : fillers)
      for (size_t length = 0; length < 40; ++length) {
        std::wstring base;
        while (base.size() < length) base += filler;
        base.resize(length);
        EXPECT_EQ(matcher.Matches(base), text::Lower(base).find(lower) != std::wstring::npos)
            << text::ToUtf8(keyword) << " in " << text::ToUtf8(base);
        for (const auto& insert : inserts)
          for (size_t at = 0; at <= length; ++at) {
            const std::wstring cell = base.substr(0, at) + insert + base.substr(at);
            ASSERT_EQ(matcher.Matches(cell), text::Lower(cell).find(lower) != std::wstring::npos)
                << text::ToUtf8(keyword) << " in " << text::ToUtf8(cell);
          }
      }
  }
}

// Every character is found by its lower case, in a short cell and in a long
// one: no character that lower-cases to a keyword's first or last is missed.
TEST(ListMarking, EveryCharacterIsFoundByItsLowerCase) {
  for (uint32_t code = 1; code < 0x10000; ++code) {
    const auto c = static_cast<wchar_t>(code);
    const wchar_t lower = text::LowerChar(c);
    if (std::wstring_view(L"*?#[").find(lower) != std::wstring_view::npos) continue;
    const std::wstring keyword(1, lower);
    const std::wstring pair = std::wstring(1, lower) + L"x";
    for (const std::wstring& cell :
         {std::wstring(1, c) + L"x", std::wstring(23, L'.') + c + L"x..."}) {
      ASSERT_TRUE(cKeywordMatcher(keyword, false).Matches(cell)) << code;
      ASSERT_TRUE(cKeywordMatcher(pair, false).Matches(cell)) << code;
    }
  }
}

TEST(ListMarking, MarksMatchingRowsAndChangesOnlyWhatDiffers) {
  TableRows list({L"名称", L"路径"}, {{{L"Alpha", L"x"}, false, false},   // matches, unticked
                                      {{L"elm", L"y"}, true, false},      // no match, ticked
                                      {{L"g", L"C:\\A.exe"}, true, false}, // matches, ticked
                                      {{L"d", L"z"}, false, true}});      // no match, selected
  MarkMatchingItems(list, L"a");
  EXPECT_TRUE(list.ItemChecked(0) && list.ItemSelected(0));
  EXPECT_FALSE(list.ItemChecked(1));
  EXPECT_TRUE(list.ItemChecked(2) && list.ItemSelected(2));
  EXPECT_FALSE(list.ItemChecked(3));
  EXPECT_TRUE(list.ItemSelected(3));  // selection of a row without a match stays
  EXPECT_EQ(list.check_events, (std::vector<int32_t>{0, 1}));

  // Keywords that are no valid pattern end nothing and tick nothing wrongly.
  TableRows brackets({L"t"}, {{{L"a[b"}, false, false}, {{L"zz"}, true, false}});
  MarkMatchingItems(brackets, L"[");
  EXPECT_TRUE(brackets.ItemChecked(0));
  EXPECT_FALSE(brackets.ItemChecked(1));
  MarkMatchingItems(brackets, L"[z-a]");
  EXPECT_FALSE(brackets.ItemChecked(0));
  EXPECT_FALSE(brackets.ItemChecked(1));

  // The match in the first, a middle or the last column, or in none.
  TableRows three({L"a", L"b", L"c"}, {{{L"Key", L"x", L"y"}, false, false},
                                       {{L"x", L"a key", L"y"}, false, false},
                                       {{L"x", L"y", L"KEY.exe"}, false, false},
                                       {{L"ke", L"ey", L"k ey"}, true, false}});
  MarkMatchingItems(three, L"key");
  EXPECT_TRUE(three.ItemChecked(0) && three.ItemChecked(1) && three.ItemChecked(2));
  EXPECT_FALSE(three.ItemChecked(3));
}

TEST(ListMarking, FindNextStepsThroughMatchesOfTheChosenColumn) {
  const TableRows list({L"名称", L"路径"}, {{{L"病毒", L"a"}, false, false},
                                            {{L"b", L"病毒样本"}, false, false},
                                            {{L"病毒", L"c"}, false, false}});
  EXPECT_EQ(FindNextMatchingRow(list, -1, 0, L"病毒", false), 0);
  EXPECT_EQ(FindNextMatchingRow(list, 0, 0, L"病毒", false), 1);
  EXPECT_EQ(FindNextMatchingRow(list, 2, 0, L"病毒", false), -1);
  EXPECT_EQ(FindNextMatchingRow(list, -1, 2, L"病毒", false), 1);    // the second column only
  EXPECT_EQ(FindNextMatchingRow(list, -1, 2, L"病毒", true), -1);     // whole cell
  EXPECT_EQ(FindNextMatchingRow(list, -1, 1, L"病毒", true), 0);
  EXPECT_EQ(FindNextMatchingRow(list, -1, 3, L"病毒", false), -1);    // no such column
}

}  // namespace
