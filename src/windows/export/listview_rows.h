// The list-view control as the rows of the list commands (Win32 only): each
// member passes to the control's member of the same name.
#pragma once
#include "controls/listview/listview.h"
#include "windows/export/list_rows.h"

class cListViewRows : public IListRows {
 public:
  explicit cListViewRows(controls::ucListView& list) : list_(list) {}
  int32_t Count() const override { return list_.Count(); }
  int16_t ColumnCount() const override { return list_.ColumnCount(); }
  std::wstring ColumnText(int16_t column) const override { return list_.ColumnText(column); }
  std::wstring SubItemText(int32_t item, int32_t column) const override {
    return list_.SubItemText(item, column);
  }
  bool ItemChecked(int32_t item) const override { return list_.ItemChecked(item); }
  bool ItemSelected(int32_t item) const override { return list_.ItemSelected(item); }
  void SetItemChecked(int32_t item, bool checked) override { list_.SetItemChecked(item, checked); }
  void SetItemSelected(int32_t item, bool selected) override {
    list_.SetItemSelected(item, selected);
  }

 private:
  controls::ucListView& list_;
};
