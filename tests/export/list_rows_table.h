// A list for the export tests: rows of cells with tick and selection, and the
// rows whose tick was set, in order (the list view reports a changed tick as
// one item-check event).
#pragma once
#include <string>
#include <vector>

#include "windows/export/list_rows.h"

struct TableRow {
  std::vector<std::wstring> cells;
  bool checked = false;
  bool selected = false;
};

class TableRows : public IListRows {
 public:
  TableRows(std::vector<std::wstring> titles, std::vector<TableRow> rows)
      : titles_(std::move(titles)), rows_(std::move(rows)) {}
  int32_t Count() const override { return static_cast<int32_t>(rows_.size()); }
  int16_t ColumnCount() const override { return static_cast<int16_t>(titles_.size()); }
  std::wstring ColumnText(int16_t column) const override { return titles_.at(column); }
  std::wstring SubItemText(int32_t item, int32_t column) const override {
    return rows_.at(item).cells.at(column);
  }
  bool ItemChecked(int32_t item) const override { return rows_.at(item).checked; }
  bool ItemSelected(int32_t item) const override { return rows_.at(item).selected; }
  void SetItemChecked(int32_t item, bool checked) override {
    check_events.push_back(item);  // every call, to see that only changes are made
    rows_.at(item).checked = checked;
  }
  void SetItemSelected(int32_t item, bool selected) override { rows_.at(item).selected = selected; }

  std::vector<int32_t> check_events;

 private:
  std::vector<std::wstring> titles_;
  std::vector<TableRow> rows_;
};
