// The rows of an owner-data list: the control keeps every cell, icon,
// indent and check state here and the list window asks for what it shows.
// Filling it costs no window message, so a list of many thousand rows is
// filled as fast as the table behind it is read. Portable.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace listview {

// Texts kept end to end in one buffer: a window's snapshot of many thousand
// short texts (record ids, paths) behind its pending rows costs two
// allocations, not one per row.
class TextPool {
 public:
  void Reserve(size_t texts, size_t chars) {
    ends_.reserve(texts);
    chars_.reserve(chars);
  }
  void Add(std::wstring_view text) {
    chars_.append(text);
    ends_.push_back(chars_.size());
  }
  size_t Count() const { return ends_.size(); }
  // Text i; empty outside the texts added.
  std::wstring_view At(size_t i) const {
    if (i >= ends_.size()) return {};
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::wstring_view(chars_).substr(begin, ends_[i] - begin);
  }

 private:
  std::wstring chars_;
  std::vector<size_t> ends_;
};

// The state bits the rows keep (the window keeps focus and selection).
constexpr uint32_t kStateImageMask = 0xF000;
constexpr uint32_t kStateGhosted = 0x0004;
constexpr uint32_t kRowStateMask = 0xFFFFF000 | kStateGhosted;

class RowModel {
 public:
  // Completes a row added pending: its cells (sized to the columns, the one
  // cell given at the add set), its insertion data. Called at the row's first read.
  using Filler = std::function<void(intptr_t data, std::vector<std::wstring>& cells)>;

  int Count() const { return static_cast<int>(rows_.size()); }
  bool Valid(int row) const { return row >= 0 && row < Count(); }
  // A new row at position at (past the end: appended); false for a negative position.
  bool Insert(int at, std::wstring text, int16_t indent, int16_t icon, intptr_t data);
  // A row whose other cells the filler gives when it is first read.
  bool InsertPending(int at, int column, std::wstring text, int16_t icon, intptr_t data);
  // count rows after the last, each of whose cells the filler gives when it
  // is first read, their insertion data their positions: one allocation for
  // all of them. False for a negative count.
  bool AppendPending(int count, int16_t icon);
  void SetFiller(Filler filler) { filler_ = std::move(filler); }
  const Filler& RowFiller() const { return filler_; }
  // The columns a new row makes room for (one allocation per row).
  void SetColumns(int columns) { columns_ = columns > 1 ? columns : 1; }
  // Appends a row for each of other's rows holding its texts (a pending row
  // completed first), without icons, indents or states; each row's
  // insertion data is its new position. With columns, a row holds only the
  // cells of those columns of other, in their order.
  void AppendTextsOf(const RowModel& other, const std::vector<int>* columns = nullptr);
  bool Remove(int row);
  void Clear() { rows_.clear(); }
  void Reserve(int count) { rows_.reserve(static_cast<size_t>(count > 0 ? count : 0)); }

  // Cells: empty, icon -1 and indent 0 outside the rows and columns set.
  const std::wstring& Cell(int row, int column) const;
  void SetCell(int row, int column, std::wstring text);
  int16_t Icon(int row, int column) const;
  void SetIcon(int row, int column, int16_t icon);
  int16_t Indent(int row) const;
  void SetIndent(int row, int16_t indent);
  intptr_t Data(int row) const;
  // The kept state bits (kRowStateMask); row -1 sets every row.
  uint32_t State(int row) const;
  void SetState(int row, uint32_t state, uint32_t mask);

  // The first row after start (-1: from the top) whose first cell equals
  // text, ignoring case, or starts with it (partial); wrap goes on from the
  // top. -1 when none.
  int Find(const std::wstring& text, int start, bool partial, bool wrap) const;

  // Puts the rows in the order given (order[new position] = old position,
  // a permutation of every row).
  void Reorder(const std::vector<int>& order);
  // The rows' order by their insertion data, equal data in their order.
  std::vector<int> OrderByData() const;

 private:
  // Small, as a list of many thousand pending rows is one allocation of
  // them: a pending row keeps its one given cell in cells (sized to it).
  struct Row {
    std::vector<std::wstring> cells;
    std::unique_ptr<std::vector<int16_t>> sub_icons;  // from column 1; only once one is set
    intptr_t data = 0;
    uint32_t state = 0;
    int16_t icon = -1;
    int16_t indent = 0;
    bool pending = false;
  };
  bool Place(int at, Row row);
  // The row with its cells complete.
  Row& Ready(int row) const;
  mutable std::vector<Row> rows_;
  Filler filler_;
  int columns_ = 1;
};

}  // namespace listview
