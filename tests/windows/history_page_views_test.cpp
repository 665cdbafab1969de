// The history page's views read the store written by the program's own
// writer: each view its kind only, rows oldest first with the tabled columns.
#include "windows/history/history_views.h"

#include <gtest/gtest.h>

#include "history_page_fixture.h"
#include "support/test_support.h"

namespace {

using history_page::Row;

// Collects a view's rows through the reader's callback and, when asked, passes out how many
// entries were read. The two checks run on every call, so a missing store, a view number out of
// range and a skipped entry must also end with no failure reported and the store closed.
std::vector<Row> Rows(int view, int32_t* read = nullptr) {
  std::vector<Row> rows;
  history_page::ReadOutcome out =
      history_page::ReadHistoryView(view, [&](Row&& r) { rows.push_back(std::move(r)); });
  if (read) *read = out.entries_read;
  EXPECT_FALSE(out.failed);
  EXPECT_FALSE(basHistories::IsHistoryOpen()) << "the fill closes the store";
  return rows;
}

// Views 0 and 1 both draw on entries of kind 0: view 0 gives one row per detail, view 1 one row
// per entry. View 2 shows kind 3 and view 3 kind 2, while the kind 1 entry at position 2 appears
// in none.
TEST(HistoryPageViews, EachViewListsItsKindOldestFirst) {
  history_fixture::Store store;
  ASSERT_TRUE(store.Write(history_fixture::SampleEntries()));
  struct Case {
    int view;
    int32_t entries_read;
    std::vector<Row> rows;
  };
  // The closing numbers are zero-based store positions. In view 0 the last two cells are the
  // entry's position and the detail's position within it, so "1", "1" is the second detail of
  // entry 1. Source code 7 has no name and leaves its cell blank.
  const Case cases[] = {
      {0, 2,
       {{L"Trojan.Bind.Agent.a", L"C:\\病毒\\a.exe", L"已删除", L"2008-6-12 12:50:00", L"手工扫描", L"1", L"0"},
        {L"Worm.Threat.Net.b", L"C:\\病毒\\b.exe", L"已删除", L"2008-6-12 12:50:00", L"实时保护", L"1", L"1"},
        {L"Virus.Odd", L"D:\\x.dll", L"已删除", L"2008-6-12 12:50:00", L"", L"4", L"0"}}},
      {1, 2,
       {{L"扫描结束", L"10", L"2", L"1", L"2008-6-9 10:00:00", L"2008-6-9 10:05:00", L"1"},
        {L"还原被隔离的文件", L"9", L"1", L"0", L"2008-6-10 10:00:00", L"2008-6-10 10:00:09", L"4"}}},
      {2, 1, {{L"开始：每日更新", L"2008-6-10 09:00:00", L"2008-6-10 09:01:00", L"更新完成", L"3"}}},
      {3, 2,
       {{L"卫犀(Korvanta)启动", L"2008-6-9 08:00:00", L"", L"0"},
        {L"卫犀(Korvanta)关闭", L"", L"2008-6-10 18:00:00", L"5"}}},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that a count never filled in cannot pass for a real one.
    int32_t read = -1;
    EXPECT_EQ(Rows(c.view, &read), c.rows) << "view " << c.view;
    EXPECT_EQ(read, c.entries_read) << "view " << c.view << " reads only entries of its kind";
    for (const Row& r : c.rows)
      EXPECT_EQ(r.size(), history_page::Views()[static_cast<size_t>(c.view)].columns.size());
  }
  EXPECT_TRUE(Rows(-1).empty());
  EXPECT_TRUE(Rows(4).empty());
}

TEST(HistoryPageViews, ColumnTablesAndNames) {
  const auto& v = history_page::Views();
  EXPECT_STREQ(v[0].name, L"威胁历史记录");
  EXPECT_STREQ(v[1].name, L"扫描历史记录");
  EXPECT_STREQ(v[2].name, L"日程计划");
  EXPECT_STREQ(v[3].name, L"系统日志");
  // Hidden index columns are 0 wide; only the three counts sort as numbers.
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_STREQ(v[i].columns.back().title, L"索引");
    EXPECT_EQ(v[i].columns.back().width, 0);
    // The counts need the numeric sort because as text "10" would come before "9".
    for (size_t c = 0; c < v[i].columns.size(); ++c)
      EXPECT_EQ(v[i].columns[c].sort_type,
                i == 1 && c >= 1 && c <= 3 ? history_page::kSortNumber : history_page::kSortText)
          << i << "/" << c;
  }
  // View 0 hides a second column, which holds the entry's position, beside the detail index in the
  // last one.
  EXPECT_STREQ(v[0].columns[5].title, L"数据");
  EXPECT_EQ(v[0].columns[5].width, 0);
  const std::pair<int32_t, const wchar_t*> sources[] = {
      {0, L"手工扫描"}, {1, L"实时保护"}, {2, L"系统"}, {3, L"日程计划"}, {4, L""}, {-1, L""}};
  for (const auto& [code, text] : sources) EXPECT_EQ(history_page::SourceName(code), text) << code;
  EXPECT_EQ(history_page::CountedTitle(L"威胁", 3), L"威胁 (共3)");
}

TEST(HistoryPageViews, MissingStoreAndUnreadableEntry) {
  history_fixture::Store store;
  EXPECT_TRUE(Rows(1).empty()) << "no file: an empty list";
  ASSERT_TRUE(store.Write(history_fixture::SampleEntries()));
  // Spoil the first scan entry's bytes: it is skipped, the next one still listed.
  basHistories::OpenHistories();
  // Position 1 in store order is the first scan entry; its offset has to be taken while the store
  // is open.
  const int32_t offset = basHistories::HistoryHeader().Index[1].Offset;
  basHistories::CloseHistories();
  std::vector<uint8_t> bytes = testing_support::ReadAll(basHistories::GetHistoryFilePath());
  // Overwriting in place keeps the file's length, so the offsets of the later entries still hold.
  for (size_t i = 0; i < 6; ++i) bytes[static_cast<size_t>(offset) + i] = 0xFF;
  testing_support::WriteAll(basHistories::GetHistoryFilePath(), bytes);
  basHistories::ResetHistories();
  std::vector<Row> rows = Rows(1);
  // Stops the test here on a wrong count, as the lines below index the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], L"还原被隔离的文件");
  // The surviving row keeps its store position 4; skipping an entry does not renumber the rest.
  EXPECT_EQ(rows[0][6], L"4");
}

}  // namespace
