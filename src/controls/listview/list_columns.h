// The remembered column widths of the lists, without a window: the keys in
// the main settings file and the rules of loading them (stored width, the
// one-time reset of the additional columns, column 0 never hidden).
// Portable; the list helpers (list_helpers.h) apply them to a list.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace listview {

// "<client>.Columns.<n>.Width" and its ".Handled" companion.
std::wstring ColumnWidthKey(const std::wstring& client, int column);
std::wstring ColumnHandledKey(const std::wstring& client, int column);

// The settings as the width rules reach them: a read answers def for an
// absent key.
struct WidthSettings {
  std::function<std::wstring(const std::wstring& key, const std::wstring& def)> read;
  std::function<void(const std::wstring& key, const std::wstring& value)> write;
};

// One stored width: the leading number rounded half to even; the current
// width when none is stored or it is no 32-bit number.
int32_t StoredWidth(const WidthSettings& settings, const std::wstring& client, int column,
                    int32_t current);

struct LoadedWidths {
  std::vector<int16_t> widths;  // one per column
  bool failed = false;          // a stored width outside 16 bits was passed over
};
// The widths to apply to columns with these current widths. additional is a
// comma-separated list of column numbers that keep their current width once.
LoadedWidths LoadWidths(const WidthSettings& settings, const std::wstring& client,
                        const std::vector<int32_t>& current, const std::wstring& additional);

}  // namespace listview
