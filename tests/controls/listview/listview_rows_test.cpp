// The owner-data row store: cells, icons and states by position, pending
// rows completed at their first read, search, reordering and copying the
// texts of another store.
#include "controls/listview/listview_rows.h"

#include <gtest/gtest.h>

namespace {
using listview::RowModel;

// Insert takes position, text, indent, icon and data. Putting "a" in at 0 pushes "b" to row 1,
// where the cell, icon and state calls then find it; removing row 0 brings it back to 0 with all
// it carries.
TEST(ListViewRows, CellsIconsAndStatesStayWithTheirRowsThroughInsertsAndRemovals) {
  RowModel rows;
  rows.SetColumns(3);
  ASSERT_TRUE(rows.Insert(0, L"b", 1, 4, 0));
  ASSERT_TRUE(rows.Insert(0, L"a", 0, -1, 1));
  ASSERT_TRUE(rows.Insert(9, L"c", 0, 2, 2));  // past the end: appended
  EXPECT_FALSE(rows.Insert(-1, L"x", 0, 0, 3));
  rows.SetCell(1, 2, L"b2");
  rows.SetIcon(1, 2, 7);
  // The arguments are row, value and mask, and bits outside the mask stay. 0x2000 and 0x0004 add
  // up to 0x2004, while the focus bit 0x1 is not stored.
  rows.SetState(1, 0x2000, 0xF000);
  rows.SetState(1, 0x0004, 0x0004);
  rows.SetState(1, 0x1, 0x1);  // focus and selection are the window's
  EXPECT_EQ(rows.Cell(1, 0), L"b");
  EXPECT_EQ(rows.Cell(1, 1), L"");
  EXPECT_EQ(rows.Cell(1, 2), L"b2");
  EXPECT_EQ(rows.Icon(1, 0), 4);
  EXPECT_EQ(rows.Icon(1, 1), -1);
  EXPECT_EQ(rows.Icon(1, 2), 7);
  EXPECT_EQ(rows.Indent(1), 1);
  EXPECT_EQ(rows.State(1), 0x2004u);
  ASSERT_TRUE(rows.Remove(0));
  EXPECT_FALSE(rows.Remove(5));
  EXPECT_EQ(rows.Cell(0, 2), L"b2");
  EXPECT_EQ(rows.State(0), 0x2004u);
  // Reading outside the rows gives an empty text or icon -1, not an error.
  EXPECT_EQ(rows.Cell(7, 0), L"");
  EXPECT_EQ(rows.Icon(-1, 0), -1);
  // Row -1 writes to each row, still under the mask: 0x2004 becomes 0x1004, keeping its low bits,
  // and 0 becomes 0x1000.
  rows.SetState(-1, 0x1000, 0xF000);
  EXPECT_EQ(rows.State(0), 0x1004u);
  EXPECT_EQ(rows.State(1), 0x1000u);
}

TEST(ListViewRows, FindIgnoresCaseTakesPrefixesAndWrapsOnlyWhenAsked) {
  RowModel rows;
  for (const wchar_t* t : {L"Alpha", L"beta", L"ALPHABET", L"gamma"}) rows.Insert(rows.Count(), t, 0, -1, 0);
  // The arguments are text, the row to start after, prefix and wrap. Starting after row 0 skips
  // "Alpha", and "ALPHABET" is found only as a prefix match.
  EXPECT_EQ(rows.Find(L"alpha", -1, false, false), 0);
  EXPECT_EQ(rows.Find(L"alpha", 0, false, false), -1);
  EXPECT_EQ(rows.Find(L"alpha", 0, true, false), 2);
  EXPECT_EQ(rows.Find(L"alpha", 2, true, false), -1);
  EXPECT_EQ(rows.Find(L"alpha", 2, true, true), 0);
  // A start past the end, 7 of 4 rows, still wraps to the top. The empty model on the next line
  // must end its search even when told to wrap.
  EXPECT_EQ(rows.Find(L"BETA", 7, false, true), 1);
  EXPECT_EQ(RowModel().Find(L"a", -1, true, true), -1);
}

TEST(ListViewRows, PendingRowsAreFilledOnceAtTheirFirstReadAndReorderKeepsThem) {
  RowModel rows;
  rows.SetColumns(3);
  int calls = 0;
  rows.SetFiller([&](intptr_t data, std::vector<std::wstring>& cells) {
    ++calls;
    // A failed ASSERT returns from the lambda only, not from the test.
    ASSERT_EQ(cells.size(), 3u);
    cells[0] = L"row" + std::to_wstring(data) + L":" + cells[2];
  });
  // The data, 10 to 12, differs from the positions, 0 to 2, so the texts show which of the two the
  // filler was given.
  for (int i = 0; i < 3; ++i) rows.InsertPending(i, 2, L"id" + std::to_wstring(i), 5, 10 + i);
  EXPECT_EQ(calls, 0);
  // Each entry names the old row that moves to that position, so new row 0 is old row 2, with data
  // 12.
  rows.Reorder({2, 0, 1});
  EXPECT_EQ(rows.Cell(0, 0), L"row12:id2");
  EXPECT_EQ(rows.Cell(0, 2), L"id2");
  EXPECT_EQ(calls, 1);
  // The row is filled before the cell is written; filled later, the filler could write over the
  // new text.
  rows.SetCell(1, 1, L"set");
  EXPECT_EQ(rows.Cell(1, 0), L"row10:id0") << "a cell set first completes the row";
  EXPECT_EQ(rows.Cell(1, 1), L"set");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rows.Icon(2, 0), 5);
  // By position the data is now 12, 10, 11, so rising data is found at rows 1, 2 and 0. Passed to
  // Reorder, this list would bring back the first order.
  EXPECT_EQ(rows.OrderByData(), (std::vector<int>{1, 2, 0}));
}

TEST(ListViewRows, RowsAppendedPendingAtOnceGetTheirPositionsAndFollowTheRowsBefore) {
  RowModel rows;
  rows.SetColumns(2);
  rows.SetFiller([](intptr_t data, std::vector<std::wstring>& cells) {
    ASSERT_EQ(cells.size(), 2u);
    if (cells[0].empty()) cells[0] = L"row" + std::to_wstring(data);
    cells[1] = std::to_wstring(data * 10);
  });
  ASSERT_TRUE(rows.Insert(0, L"first", 0, 1, 0));
  // Appended rows get their position as data, here 1 to 3, since one row is already there. A
  // negative count is refused; zero is accepted and adds nothing.
  ASSERT_TRUE(rows.AppendPending(3, 4));
  EXPECT_FALSE(rows.AppendPending(-1, 4));
  ASSERT_TRUE(rows.AppendPending(0, 4));
  ASSERT_EQ(rows.Count(), 4);
  EXPECT_EQ(rows.Cell(0, 0), L"first") << "a row added whole is not filled";
  EXPECT_EQ(rows.Cell(3, 0), L"row3");
  EXPECT_EQ(rows.Cell(3, 1), L"30");
  EXPECT_EQ(rows.Icon(2, 0), 4);
  EXPECT_EQ(rows.Data(1), 1);
  rows.SetState(2, 0x2000, 0xF000);
  rows.Reorder({3, 2, 1, 0});
  EXPECT_EQ(rows.Cell(0, 0), L"row3");
  EXPECT_EQ(rows.Cell(1, 0), L"row2");
  EXPECT_EQ(rows.State(1), 0x2000u);
  // "row1" exists only once the filler has run, so the search has to complete pending rows as it
  // reads them.
  EXPECT_EQ(rows.Find(L"row1", -1, false, false), 2);
}

TEST(ListViewRows, TextPoolGivesBackEachTextAddedAndNothingOutside) {
  listview::TextPool pool;
  EXPECT_TRUE(pool.At(0).empty());
  // The empty text in the middle must still take up an index, or the texts after it would be
  // returned one place too early.
  const std::vector<std::wstring> texts = {L"C:\\样本\\a.exe", L"", L"{0001}", std::wstring(300, L'x')};
  pool.Reserve(2, 4);  // less than needed: the pool grows
  for (const std::wstring& t : texts) pool.Add(t);
  ASSERT_EQ(pool.Count(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(pool.At(i), texts[i]) << i;
  EXPECT_TRUE(pool.At(texts.size()).empty());
}

// The export dialog's copy: texts only (a pending source row completed by
// the source's filler), appended after the rows there, in the new order.
TEST(ListViewRows, AppendTextsOfCopiesTextsOnlyAndCompletesPendingRows) {
  RowModel source;
  source.SetColumns(2);
  source.SetFiller([](intptr_t data, std::vector<std::wstring>& cells) {
    cells[0] = L"filled" + std::to_wstring(data);
  });
  ASSERT_TRUE(source.Insert(0, L"plain", 3, 4, 7));
  source.SetCell(0, 1, L"second");
  source.SetIcon(0, 1, 9);
  source.SetState(0, 0x2004, 0xF004);
  ASSERT_TRUE(source.InsertPending(1, 1, L"id", 5, 42));
  RowModel copy;
  copy.SetColumns(2);
  // One row already in the copy shifts the new ones to 1 and 2. Their data must be those
  // positions, and not the source's 7 and 42.
  ASSERT_TRUE(copy.Insert(0, L"before", 0, 1, 99));
  copy.AppendTextsOf(source);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Cell(1, 0), L"plain");
  EXPECT_EQ(copy.Cell(1, 1), L"second");
  EXPECT_EQ(copy.Cell(2, 0), L"filled42");
  EXPECT_EQ(copy.Cell(2, 1), L"id");
  for (int row : {1, 2}) {
    EXPECT_EQ(copy.Icon(row, 0), -1);
    EXPECT_EQ(copy.Icon(row, 1), -1);
    EXPECT_EQ(copy.Indent(row), 0);
    EXPECT_EQ(copy.State(row), 0u);
    EXPECT_EQ(copy.Data(row), row);
  }
  copy.SetCell(1, 0, L"changed");
  EXPECT_EQ(source.Cell(0, 0), L"plain") << "the copy is the copy's own";
  EXPECT_EQ(source.Icon(0, 1), 9);
  EXPECT_EQ(source.State(0), 0x2004u);
  // Appending a store to itself must copy only the three rows there at the start, although the
  // store grows meanwhile. Rows 4 and 5 repeat rows 1 and 2.
  copy.AppendTextsOf(copy);
  ASSERT_EQ(copy.Count(), 6);
  EXPECT_EQ(copy.Cell(4, 0), L"changed");
  EXPECT_EQ(copy.Cell(5, 0), L"filled42");
}

}  // namespace
