// The rules of the search and export dialogs that need no window.
#include <gtest/gtest.h>

#include "foundation/text_codec.h"
#include "windows/export/dialog_rules.h"

namespace {

using namespace basHelper;

// The cut is made at the first parenthesis and trims nothing, so a blank before it stays and a
// title that begins with one becomes empty.
TEST(DialogRules, ColumnChoiceCutsTitlesBeforeTheirFirstParenthesis) {
  struct Case {
    const wchar_t* title;
    const wchar_t* entry;
  } cases[] = {{L"名称 (共7)", L"名称 "}, {L"大小(KB)(总)", L"大小"}, {L"状态", L"状态"},
               {L"(前)", L""},            {L"", L""}};
  for (const auto& c : cases) EXPECT_EQ(SearchColumnEntry(c.title), c.entry) << text::ToUtf8(c.title);
}

// Types 1, 2 and 3 add .txt, .xls and .xml; 0 and 4 add nothing. Only the part after the last
// slash or backslash is searched for a dot, so the folder x.y does not count, and a path ending in
// a backslash has no name to extend.
TEST(DialogRules, SavedNamesGetTheTypesExtensionOnlyWhenTheirNamePartHasNoDot) {
  struct Case {
    const wchar_t* chosen;
    int32_t type;
    const wchar_t* saved;
  } cases[] = {
      {L"C:\\out\\a", 1, L"C:\\out\\a.txt"},   {L"C:\\out\\a", 2, L"C:\\out\\a.xls"},
      {L"C:\\out\\a", 3, L"C:\\out\\a.xml"},   {L"C:\\out\\a", 4, L"C:\\out\\a"},
      {L"C:\\out\\a.csv", 1, L"C:\\out\\a.csv"}, {L"C:\\x.y\\a", 1, L"C:\\x.y\\a.txt"},
      {L"C:/x.y/报告", 3, L"C:/x.y/报告.xml"},   {L"a", 0, L"a"},
      {L"C:\\out\\", 1, L"C:\\out\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExportFileName(c.chosen, c.type), c.saved) << text::ToUtf8(c.chosen) << " " << c.type;
}

TEST(DialogRules, SeparatorsAndFilter) {
  EXPECT_EQ(ExportSeparator(0), L",");
  EXPECT_EQ(ExportSeparator(1), L";");
  EXPECT_EQ(ExportSeparator(2), L"\t");
  // An index of -1 falls back to the comma, the same as index 0.
  EXPECT_EQ(ExportSeparator(-1), L",");
  // The entries must stay in the order of the type numbers that ExportFileName takes: text is 1,
  // spreadsheet 2, XML 3 and all files 4.
  EXPECT_EQ(std::wstring(kExportFilter),
            L"文本文件(*.txt)|*.txt|电子表格文件(*.xls)|*.xls|XML文件(*.xml)|*.xml|所有文件(*.*)|*.*");
}

TEST(DialogRules, FindNextStartsAfterTheLastMatchWhileTheListStillHoldsIt) {
  // -1 means that there is no last match and the search begins at the top. A last match is kept
  // only while it is below the row count, so 9 of 10 stays and 10 of 10 does not.
  EXPECT_EQ(SearchStartAfter(-1, 10), -1);
  EXPECT_EQ(SearchStartAfter(3, 10), 3);
  EXPECT_EQ(SearchStartAfter(9, 10), 9);    // the next search misses, the one after restarts
  EXPECT_EQ(SearchStartAfter(10, 10), -1);  // the list shrank below it
  EXPECT_EQ(SearchStartAfter(4, 2), -1);
}

}  // namespace
