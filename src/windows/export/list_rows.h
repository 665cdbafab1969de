// The rows of a list as the list commands see them (export, marking, find):
// the list-view control implements it with its own members of the same names,
// and tests and tools give a plain table.
#pragma once
#include <cstdint>
#include <string>

class IListRows {
 public:
  virtual ~IListRows() = default;
  virtual int32_t Count() const = 0;
  virtual int16_t ColumnCount() const = 0;
  virtual std::wstring ColumnText(int16_t column) const = 0;
  // Column 0 is the row's own text.
  virtual std::wstring SubItemText(int32_t item, int32_t column) const = 0;
  virtual bool ItemChecked(int32_t item) const = 0;
  virtual bool ItemSelected(int32_t item) const = 0;
  virtual void SetItemChecked(int32_t item, bool checked) = 0;
  virtual void SetItemSelected(int32_t item, bool selected) = 0;
};
