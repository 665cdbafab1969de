// The rows of the system-changes window: what a change line becomes (name,
// value, the seven column texts), which listed row a new change updates, and
// the window's banner state. Portable; the window (frm_system_changes_win.cpp)
// only mirrors these into its list.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace system_changes {

enum Column : int32_t {
  kColName = 0,
  kColLocation = 1,
  kColValue = 2,
  kColIndex = 3,
  kColKind = 4,
  kColKey = 5,
  kColKey2 = 6,
  kColumnCount = 7,
};

struct ColumnSpec {
  const wchar_t* title;
  int32_t width;  // pixels; 0 hides the column
};
const std::vector<ColumnSpec>& Columns();

// Column 0's title once rows were added: "名称 共(n)".
std::wstring NameTitle(size_t rows);

// A change's name and value. Kinds 0 to 2: the value line's name and data;
// kind 3: the file's name, and the file (a shortcut's target through
// resolve, which changes the path it is given and answers whether it did).
struct NameValue {
  std::wstring name, value;
};
NameValue ChangeNameValue(int32_t kind, const std::wstring& line,
                          const std::function<bool(std::wstring&)>& resolve = {});

// The seven column texts of a row; an empty value shows as "(无)".
std::vector<std::wstring> RowTexts(int32_t kind, int32_t index, const std::wstring& name,
                                   const std::wstring& value);

// Whether a listed row stands for a new change: the row's own kind decides;
// kinds 0 and 3 match index and name, kinds 1 and 2 the name alone (case
// ignored).
bool RowMatches(const std::vector<std::wstring>& row, int32_t index, const std::wstring& name);

// The banner's line and its colour ("0" black, "255" red) by the row count.
struct BannerState {
  std::wstring text, colour;
};
BannerState Banner(int32_t rows);

}  // namespace system_changes
