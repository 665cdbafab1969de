/*
 * Stores an owner-data list's rows and answers for their cells, icons, indents, insertion data and
 * state bits. Rows arrive complete or pending; a pending row holds the text it was given until a
 * cell read or write passes through Ready, which lets the filler complete it once. Icons, states
 * and the order by data use the row directly and so leave a pending row unfilled. Reads outside
 * the rows give defaults.
 */
#include "controls/listview/listview_rows.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <numeric>
#include <utility>

namespace listview {

namespace {
const std::wstring kNoText;

// The length test comes first, so cell[i] stays inside the cell in the loop. With partial,
// "Report" matches "rep"; without it the lengths must agree. An empty text matches any cell when
// partial.
bool SameIgnoringCase(const std::wstring& cell, const std::wstring& text, bool partial) {
  if (partial ? cell.size() < text.size() : cell.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::towlower(static_cast<wint_t>(cell[i])) != std::towlower(static_cast<wint_t>(text[i])))
      return false;
  return true;
}
}  // namespace

bool RowModel::Insert(int at, std::wstring text, int16_t indent, int16_t icon, intptr_t data) {
  if (at < 0) return false;
  Row row;
  row.cells.reserve(static_cast<size_t>(columns_));
  row.cells.push_back(std::move(text));
  row.icon = icon;
  row.indent = indent;
  row.data = data;
  return Place(at, std::move(row));
}

// The row's cells reach just to the given column, with empty texts before it: column 2 gives three
// cells. Ready widens them to the column count later.
bool RowModel::InsertPending(int at, int column, std::wstring text, int16_t icon, intptr_t data) {
  if (at < 0 || column < 0 || column > INT16_MAX) return false;
  Row row;
  row.icon = icon;
  row.cells.resize(static_cast<size_t>(column) + 1);
  row.cells[static_cast<size_t>(column)] = std::move(text);
  row.pending = true;
  row.data = data;
  return Place(at, std::move(row));
}

bool RowModel::AppendPending(int count, int16_t icon) {
  if (count < 0) return false;
  const size_t first = rows_.size();
  rows_.resize(first + static_cast<size_t>(count));
  for (size_t at = first; at < rows_.size(); ++at) {
    Row& r = rows_[at];
    r.icon = icon;
    r.pending = true;
    r.data = static_cast<intptr_t>(at);
  }
  return true;
}

// Const because reads such as Cell and Find complete rows, which is why rows_ is mutable. The mark
// is cleared before the filler runs, so a read of the same row from inside the filler does not
// start it again. The caller checks the row number first.
RowModel::Row& RowModel::Ready(int row) const {
  Row& r = rows_[static_cast<size_t>(row)];
  if (r.pending) {
    r.pending = false;
    r.cells.resize(std::max(static_cast<size_t>(columns_), r.cells.size()));
    if (filler_) filler_(r.data, r.cells);
  }
  return r;
}

bool RowModel::Place(int at, Row row) {
  if (at >= Count())
    rows_.push_back(std::move(row));
  else
    rows_.insert(rows_.begin() + at, std::move(row));
  return true;
}

void RowModel::AppendTextsOf(const RowModel& other, const std::vector<int>* columns) {
  const int count = other.Count();
  rows_.reserve(rows_.size() + static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Row row;
    if (columns) {
      row.cells.reserve(columns->size());
      for (int c : *columns) row.cells.push_back(other.Cell(i, c));
    } else {
      row.cells = other.Ready(i).cells;
    }
    row.data = Count();
    rows_.push_back(std::move(row));
  }
}

bool RowModel::Remove(int row) {
  if (!Valid(row)) return false;
  rows_.erase(rows_.begin() + row);
  return true;
}

const std::wstring& RowModel::Cell(int row, int column) const {
  if (!Valid(row) || column < 0) return kNoText;
  const auto& cells = Ready(row).cells;
  return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : kNoText;
}

void RowModel::SetCell(int row, int column, std::wstring text) {
  if (!Valid(row) || column < 0) return;
  auto& cells = Ready(row).cells;
  if (static_cast<size_t>(column) >= cells.size()) cells.resize(static_cast<size_t>(column) + 1);
  cells[static_cast<size_t>(column)] = std::move(text);
}

int16_t RowModel::Icon(int row, int column) const {
  if (!Valid(row) || column < 0) return -1;
  const Row& r = rows_[static_cast<size_t>(row)];
  if (column == 0) return r.icon;
  const size_t at = static_cast<size_t>(column) - 1;
  return r.sub_icons && at < r.sub_icons->size() ? (*r.sub_icons)[at] : -1;
}

void RowModel::SetIcon(int row, int column, int16_t icon) {
  if (!Valid(row) || column < 0) return;
  Row& r = rows_[static_cast<size_t>(row)];
  if (column == 0) {
    r.icon = icon;
    return;
  }
  const size_t at = static_cast<size_t>(column) - 1;
  if (!r.sub_icons) r.sub_icons = std::make_unique<std::vector<int16_t>>();
  if (at >= r.sub_icons->size()) r.sub_icons->resize(at + 1, -1);
  (*r.sub_icons)[at] = icon;
}

int16_t RowModel::Indent(int row) const {
  return Valid(row) ? rows_[static_cast<size_t>(row)].indent : 0;
}

void RowModel::SetIndent(int row, int16_t indent) {
  if (Valid(row)) rows_[static_cast<size_t>(row)].indent = indent;
}

intptr_t RowModel::Data(int row) const { return Valid(row) ? rows_[static_cast<size_t>(row)].data : 0; }

uint32_t RowModel::State(int row) const {
  return Valid(row) ? rows_[static_cast<size_t>(row)].state : 0;
}

// Bits outside kRowStateMask are dropped from the mask, so focus and selection do not get in here.
// With mask 0xF000 and state 0x2000 a row at 0x1004 becomes 0x2004.
void RowModel::SetState(int row, uint32_t state, uint32_t mask) {
  mask &= kRowStateMask;
  auto apply = [&](Row& r) { r.state = (r.state & ~mask) | (state & mask); };
  if (row == -1)
    for (Row& r : rows_) apply(r);
  else if (Valid(row))
    apply(rows_[static_cast<size_t>(row)]);
}

// The search begins at the row after start; a start below -1 or past the last row looks at nothing
// unless wrap is set. With 5 rows, start 2 checks rows 3 and 4, then with wrap 0, 1 and 2. Reading
// first cells completes pending rows on the way.
int RowModel::Find(const std::wstring& text, int start, bool partial, bool wrap) const {
  const int count = Count();
  if (count == 0) return -1;
  const int first = start < -1 || start >= count ? count : start + 1;
  for (int i = first; i < count; ++i)
    if (SameIgnoringCase(Cell(i, 0), text, partial)) return i;
  if (!wrap) return -1;
  for (int i = 0; i < first && i < count; ++i)
    if (SameIgnoringCase(Cell(i, 0), text, partial)) return i;
  return -1;
}

// Each row is moved out of its old place, so an old position must occur once. An order of another
// length changes nothing.
void RowModel::Reorder(const std::vector<int>& order) {
  if (order.size() != rows_.size()) return;
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (int old : order) sorted.push_back(std::move(rows_[static_cast<size_t>(old)]));
  rows_ = std::move(sorted);
}

std::vector<int> RowModel::OrderByData() const {
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    return rows_[static_cast<size_t>(a)].data < rows_[static_cast<size_t>(b)].data;
  });
  return order;
}

}  // namespace listview
