// Writes the export files that other programs read back (export_readers.py):
// run with KORVANTA_EXPORT_OUT naming a folder, skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

#include "list_rows_table.h"
#include "support/test_support.h"
#include "windows/export/list_export.h"

namespace {

using namespace basHelper;

// Rows 0 and 2 are taken (ticked, selected); row 1 is not.
TableRows SampleList() {
  // Longer than the 255 bytes a sheet cell can hold, so the reader sees how such a cell is cut.
  const std::wstring long_path = L"C:\\" + std::wstring(150, L'文') + L".exe";  // 307 bytes
  // The cells hold what each format has to escape: separators, quotes, a line break, a tab, markup
  // characters and characters outside plain ASCII. The repeated title and the empty one make the
  // XML export find distinct attribute names.
  return TableRows({L"名称 (共7)", L"路径", L"状态", L"状态", L""},
                   {{{L"病毒,A", L"C:\\样本\\a;b.exe", L"say \"hi\"", L"two\r\nlines", L"tab\there"},
                     true, false},
                    {{L"b & <c>", L"\u4E96", L"x", L"y", L"z"}, false, false},
                    {{L"木马", long_path, L"\u00E9", L">", L""}, false, true}});
}

TEST(ExportSamples, WriteForReaders) {
  const char* out = std::getenv("KORVANTA_EXPORT_OUT");
  // An empty value counts as unset; otherwise the files would go to the root folder.
  if (!out || !*out) GTEST_SKIP() << "KORVANTA_EXPORT_OUT is not set";
  // The slash is added because the file names below are joined straight onto the folder.
  const std::wstring dir = testing_support::FromHostPath(std::string(out) + "/");
  const TableRows list = SampleList();
  const auto names = GetListViewColumnNames(list);
  const BiffPageTexts texts{L"澄岚工坊-卫犀(Korvanta)", L"https://www.korvanta.com/"};

  ASSERT_TRUE(ExportListViewToBiff(list, names, false, dir + L"sheet.xls",
                                   L"澄岚工坊-卫犀(Korvanta)", false, true, L"宋体", 12, texts));
  // Same rows as the first sheet, with another title and the two layout flags swapped.
  ASSERT_TRUE(ExportListViewToBiff(list, names, false, dir + L"shifted.xls", L"标题", true, false,
                                   L"宋体", 12, texts));
  ASSERT_TRUE(SaveListViewToText(list, names, true, L",", false, dir + L"comma.txt"));
  ASSERT_TRUE(SaveListViewToText(list, names, true, L";", false, dir + L"semicolon.txt"));
  ASSERT_TRUE(SaveListViewToText(list, names, true, L"\t", false, dir + L"tab.txt"));
  // Empty names select the defaults, Items and Item. This file takes all rows, so it also holds
  // row 1, which the next one leaves out.
  ASSERT_TRUE(SaveListViewToXML(list, names, L"", L"", true, dir + L"list.xml"));
  ASSERT_TRUE(SaveListViewToXML(list, names, L"Threats", L"Threat", false, dir + L"threats.xml"));
}

}  // namespace
