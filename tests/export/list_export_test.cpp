// The list exports' texts and the spreadsheet export's failures. What other
// programs read back from the files is checked by export_oracle_test.py.
#include <gtest/gtest.h>

#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "list_rows_table.h"
#include "support/test_support.h"
#include "windows/export/list_export.h"

namespace {

using namespace basHelper;

// Row a is ticked, row c is selected and row b is neither, so an export that takes only marked
// rows must skip the middle one.
TableRows ThreeRows() {
  return TableRows({L"名称", L"路径"}, {{{L"a", L"C:\\a.exe"}, true, false},
                                         {{L"b", L"C:\\b.exe"}, false, false},
                                         {{L"c", L"C:\\c.exe"}, false, true}});
}

TEST(ListExport, TextTakesCheckedOrSelectedRows) {
  const TableRows list = ThreeRows();
  const auto names = GetListViewColumnNames(list);
  // The first flag writes the title line, the last one takes every row whatever its marks.
  EXPECT_EQ(ExportListViewToText(list, names, true, L";", false),
            L"名称;路径\r\na;C:\\a.exe\r\nc;C:\\c.exe\r\n");
  EXPECT_EQ(ExportListViewToText(list, names, false, L"\t", true),
            L"a\tC:\\a.exe\r\nb\tC:\\b.exe\r\nc\tC:\\c.exe\r\n");
  const TableRows none({L"x"}, {{{L"1"}, false, false}});
  // With no title line and no row taken the text is empty, without even a line break.
  EXPECT_EQ(ExportListViewToText(none, {L"x"}, false, L",", false), L"");
}

// A cell is quoted when it holds the separator in use, a quote or a line break, and quotes inside
// it are doubled. The same a,b is quoted with a comma as separator and left plain with a
// semicolon.
TEST(ListExport, TextQuotesOnlyCellsThatNeedIt) {
  struct Case {
    const wchar_t* cell;
    const wchar_t* separator;
    const wchar_t* written;
  } cases[] = {
      {L"a,b", L",", L"\"a,b\""},   {L"a,b", L";", L"a,b"},        {L"a;b", L";", L"\"a;b\""},
      {L"a\tb", L"\t", L"\"a\tb\""}, {L"say \"hi\"", L",", L"\"say \"\"hi\"\"\""},
      {L"two\r\nlines", L",", L"\"two\r\nlines\""}, {L"路径 C:\\x", L",", L"路径 C:\\x"},
  };
  for (const auto& c : cases) {
    const TableRows list({L"t"}, {{{c.cell}, true, false}});
    EXPECT_EQ(ExportListViewToText(list, {L"t"}, false, c.separator, false),
              std::wstring(c.written) + L"\r\n")
        << text::ToUtf8(c.cell);
  }
}

// The XML holds the rows the text and the sheet hold (ticked or selected)
// and counts those it holds.
TEST(ListExport, XmlTakesTheRowsTheOtherExportsTakeAndCountsThem) {
  // One row is ticked, one selected and one unmarked, so Count must be 2 and the third row must be
  // absent.
  const TableRows list({L"名称", L"Value"}, {{{L"a>b", L"x & \"y\" <z>"}, true, false},
                                             {{L"b", L"2"}, false, true},
                                             {{L"c", L"3"}, false, false}});
  EXPECT_EQ(ExportListViewToXML(list, GetListViewColumnNames(list), L"Threats", L"Threat", false),
            L"<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n"
            L"<Threats Count=\"2\">\r\n"
            L"\t<Threat 名称=\"a&gt;b\" Value=\"x &amp; &quot;y&quot; &lt;z&gt;\" />\r\n"
            L"\t<Threat 名称=\"b\" Value=\"2\" />\r\n"
            L"</Threats>\r\n");
  // The same list as text gives the same two rows; here only the quotes are doubled and markup
  // characters stay as they are.
  EXPECT_EQ(ExportListViewToText(list, GetListViewColumnNames(list), false, L",", false),
            L"a>b,\"x & \"\"y\"\" <z>\"\r\nb,2\r\n");
  // Taking all rows raises the count to 3, and empty root and row names become Items and Item.
  const std::wstring all = ExportListViewToXML(list, {L"名称", L"Value"}, L"", L"", true);
  EXPECT_NE(all.find(L"<Items Count=\"3\">"), std::wstring::npos);
  EXPECT_NE(all.find(L"\t<Item 名称=\"c\" Value=\"3\" />"), std::wstring::npos);
  // With no row taken the root element is still written, with a count of 0, so the file remains
  // well-formed XML.
  const TableRows none({L"x"}, {{{L"1"}, false, false}});
  EXPECT_EQ(ExportListViewToXML(none, {L"x"}, L"R", L"I", false),
            L"<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n<R Count=\"0\">\r\n</R>\r\n");
  // This helper replaces only the greater-than sign; the other markup characters pass through
  // unchanged.
  EXPECT_EQ(EscapeXmlGt(L"a>b<c&d"), L"a&gt;b<c&d");
}

// An attribute is named by its column's title without the row count the
// list adds to it, so one list's files keep their names whatever it held.
TEST(ListExport, XmlNamesKeepNoRowCount) {
  // A count is removed in both spellings, with or without a unit after the number and with
  // trailing blanks. Other parentheses stay, as in 大小(K), and 共(x) stays because no number stands
  // in it.
  struct Case {
    const wchar_t* title;
    const wchar_t* plain;
  } titles[] = {
      {L"文件 (共3)", L"文件"},           {L"文件 (共12)", L"文件"},
      {L"名称 共(0)", L"名称"},           {L"网络进程 (共7个)", L"网络进程"},
      {L"信任文件 (共1) ", L"信任文件"},  {L"大小(K)", L"大小(K)"},
      {L"共(x)", L"共(x)"},              {L"路径", L"路径"},
      {L"(共3)", L""},                   {L"", L""},
  };
  for (const auto& c : titles)
    EXPECT_EQ(TitleWithoutCount(c.title), c.plain) << text::ToUtf8(c.title);
  // Two different counts must give the same attribute name. The parentheses of the second title
  // are no count, so they stay and become underscores.
  for (const wchar_t* title : {L"文件 (共1)", L"文件 (共250)"}) {
    const TableRows list({title, L"大小(K)"}, {{{L"a.exe", L"4"}, true, false}});
    EXPECT_NE(ExportListViewToXML(list, GetListViewColumnNames(list), L"R", L"I", false)
                  .find(L"\t<I 文件=\"a.exe\" 大小_K_=\"4\" />"),
              std::wstring::npos)
        << text::ToUtf8(title);
  }
}

TEST(ListExport, XmlNamesAndCharactersTheEncodingLacks) {
  // A character that a name cannot hold becomes one underscore, so a blank and a parenthesis give
  // two. A digit or a hyphen may not begin a name and gets an underscore in front. The count is
  // not removed here; that happens before the name is made.
  struct Case {
    const wchar_t* text;
    const wchar_t* name;
  } names[] = {
      {L"名称 (共7)", L"名称__共7_"}, {L"7天", L"_7天"},      {L"a:b", L"a_b"},
      {L"", L""},                     {L"路径", L"路径"},        {L"-x", L"_-x"},
      {L"\u4E96", L"\u4E96"},  // GBK, not GB2312
      {L"\u4E96\uE000", L"\u4E96_"},  // private use: no GBK reader agrees on it
  };
  for (const auto& c : names) EXPECT_EQ(MakeXmlName(c.text), c.name) << text::ToUtf8(c.text);

  const TableRows list({L"状态", L"状态", L""},
                       {{{L"\u4E96\u20AC\uE000", L"\u00E9t\u00E9", L"\t"}, false, true}});
  // A repeated title gets a number (状态_2) and an empty one is named by its position (Column3). In
  // values, characters the encoding lacks are written as numeric references, and so is the tab,
  // which an XML reader would otherwise turn into a blank.
  const std::wstring xml = ExportListViewToXML(list, GetListViewColumnNames(list), L"R", L"I", false);
  EXPECT_NE(xml.find(L"\t<I 状态=\"\u4E96&#x20AC;&#xE000;\" 状态_2=\"été\" Column3=\"&#9;\" />"),
            std::wstring::npos)
      << text::ToUtf8(xml);
}

TEST(ListExport, CellsAreCutAtTheirLastWholeCharacter) {
  // 3 + 2 × 150 + 4 = 307 bytes in code page 936, well over the limit.
  const std::wstring path = L"C:\\" + std::wstring(150, L'路') + L".exe";
  const std::string cut = AnsiCutToBytes(path, 255);
  EXPECT_EQ(cut.size(), 255u);  // "C:\" and 126 characters of two bytes
  EXPECT_EQ(text::FromAnsi(cut), path.substr(0, 3 + 126));
  // One byte shorter in front, so the limit falls inside a character: 2 + 2 × 126 = 254, and the
  // half that would fill byte 255 is dropped.
  const std::wstring odd = L"C:" + std::wstring(150, L'路');
  EXPECT_EQ(text::FromAnsi(AnsiCutToBytes(odd, 255)), odd.substr(0, 2 + 126));
  // A text within the limit comes back whole.
  EXPECT_EQ(AnsiCutToBytes(L"abc", 255), "abc");
}

TEST(ListExport, FailedSpreadsheetLeavesNoFile) {
  testing_support::TempFolder dir;
  const BiffPageTexts texts{L"卫犀", L"https://www.korvanta.com/"};
  // 257 columns: the width step cannot name the last one.
  std::vector<std::wstring> titles(257, L"t");
  // The single row is ticked, so the failure comes from the number of columns and not from an
  // empty export.
  const TableRows wide(titles, {{std::vector<std::wstring>(257, L"v"), true, false}});
  const std::wstring file = dir / L"wide.xls";
  EXPECT_FALSE(ExportListViewToBiff(wide, titles, false, file, L"卫犀", false, true, L"宋体", 12,
                                    texts));
  EXPECT_FALSE(os::FileExists(file));

  // More rows than a sheet holds: nothing passes for the whole list.
  std::vector<TableRow> rows(65534, TableRow{{L"x"}, false, false});
  // Only the last row is ticked, so one taken row is enough to fail when the list is this long.
  rows.back().checked = true;
  const TableRows tall({L"t"}, rows);
  const std::wstring tall_file = dir / L"tall.xls";
  EXPECT_FALSE(ExportListViewToBiff(tall, {L"t"}, false, tall_file, L"卫犀", false, true, L"宋体",
                                    12, texts));
  EXPECT_FALSE(os::FileExists(tall_file));
  // The target folder does not exist, so the file cannot be created.
  EXPECT_FALSE(ExportListViewToBiff(ThreeRows(), {L"a", L"b"}, false, dir / L"none\\x.xls",
                                    L"卫犀", false, true, L"宋体", 12, texts));

  // The counterpart to the failures above: the same folder and settings work with a list that
  // fits.
  const std::wstring good = dir / L"good.xls";
  EXPECT_TRUE(ExportListViewToBiff(ThreeRows(), {L"a", L"b"}, false, good, L"卫犀", false, true,
                                   L"宋体", 12, texts));
  EXPECT_TRUE(os::FileExists(good));
}

// An export that fails never costs the file it was to replace: it is written
// beside that file and replaces it only once complete, leaving nothing else.
TEST(ListExport, AFailedExportLeavesTheChosenFileAsItWas) {
  testing_support::TempFolder dir;
  const BiffPageTexts texts{L"卫犀", L"https://www.korvanta.com/"};
  const std::string old = "the user's old file";
  // The variable named text does not get in the way of text::ToUtf8 below, because name lookup
  // before :: ignores variables.
  const std::wstring sheet = dir / L"kept.xls", text = dir / L"kept.txt", xml = dir / L"kept.xml";
  for (const std::wstring& file : {sheet, text, xml}) testing_support::WriteAll(file, old);
  std::vector<std::wstring> titles(257, L"t");  // one column more than a sheet names
  const TableRows wide(titles, {{std::vector<std::wstring>(257, L"v"), true, false}});
  EXPECT_FALSE(ExportListViewToBiff(wide, titles, false, sheet, L"卫犀", false, true, L"宋体", 12,
                                    texts));
  // A list whose second row cannot be read: the write stops part way.
  const TableRows broken({L"a", L"b"}, {{{L"1", L"2"}, true, true}, {{L"3"}, true, true}});
  EXPECT_FALSE(SaveListViewToText(broken, {L"a", L"b"}, true, L",", true, text));
  EXPECT_FALSE(SaveListViewToXML(broken, {L"a", L"b"}, L"Items", L"Item", true, xml));
  // The same target as the wide export above, so the old sheet has to survive two failures of
  // different kinds.
  EXPECT_FALSE(ExportListViewToBiff(broken, {L"a", L"b"}, true, sheet, L"卫犀", false, true,
                                    L"宋体", 12, texts));
  const std::vector<uint8_t> old_bytes(old.begin(), old.end());
  for (const std::wstring& file : {sheet, text, xml}) {
    EXPECT_EQ(testing_support::ReadAll(file), old_bytes) << text::ToUtf8(file);
    // The temporary file must be gone too, or each failed export would leave one beside the user's
    // file.
    EXPECT_FALSE(os::FileExists(file_ops::TemporaryPathFor(file))) << text::ToUtf8(file);
  }

  const TableRows list = ThreeRows();
  // The same path now takes a good export, which shows that the earlier failure did not block it.
  ASSERT_TRUE(SaveListViewToText(list, {L"a", L"b"}, true, L",", false, text));
  // The saved file ends with one line break more than the exported text.
  const std::string saved =
      text::ToAnsi(ExportListViewToText(list, {L"a", L"b"}, true, L",", false) + L"\r\n");
  EXPECT_EQ(testing_support::ReadAll(text), std::vector<uint8_t>(saved.begin(), saved.end()));
}

TEST(ListExport, SavedTextsAreTheExportsInCodePage936) {
  testing_support::TempFolder dir;
  const TableRows list = ThreeRows();
  const auto names = GetListViewColumnNames(list);
  const std::wstring text = dir / L"list.txt", xml = dir / L"list.xml";
  // Much longer than the new text, so any old bytes left behind it would show in the comparison.
  testing_support::WriteAll(text, std::string(100000, 'z'));  // replaced, not overwritten
  ASSERT_TRUE(SaveListViewToText(list, names, true, L",", false, text));
  ASSERT_TRUE(SaveListViewToXML(list, names, L"Items", L"Item", true, xml));
  // The expected bytes come from the same conversion to code page 936 that the files are compared
  // in, so only the saving is tested here.
  const auto ansi = [](const std::wstring& s) {
    const std::string b = text::ToAnsi(s);
    return std::vector<uint8_t>(b.begin(), b.end());
  };
  EXPECT_EQ(testing_support::ReadAll(text),
            ansi(ExportListViewToText(list, names, true, L",", false) + L"\r\n"));
  EXPECT_EQ(testing_support::ReadAll(xml),
            ansi(ExportListViewToXML(list, names, L"Items", L"Item", true) + L"\r\n"));
  const std::wstring nowhere = dir / L"none\\x.txt";
  EXPECT_FALSE(SaveListViewToText(list, names, true, L",", false, nowhere));
  // A failed save must not create the file.
  EXPECT_FALSE(os::FileExists(nowhere));
}

TEST(ListExport, ColumnNamesOfAListWithoutColumns) {
  const TableRows empty({}, {});
  // A list without columns still gives one empty name, so the result is never an empty array;
  // ArrayHasElements therefore reports true for it and cannot tell such a list apart.
  EXPECT_EQ(GetListViewColumnNames(empty), std::vector<std::wstring>{L""});
  EXPECT_TRUE(ArrayHasElements({L""}));
  EXPECT_FALSE(ArrayHasElements({}));
}

}  // namespace
