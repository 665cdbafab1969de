// The list sort's rules that need no window: which orders and compare types
// exist, the key each cell text gives (text, case-folded text, number or
// date) and the answer of one comparison. Portable; mListViewEx applies them
// to the platform list (listview_sort_win.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace listview {

// ListSortOrderCode.
constexpr int32_t kSortByData = 0;  // order of insertion (item data ascending)
constexpr int32_t kSortAscending = 1;
constexpr int32_t kSortDescending = -1;
// ListSortTypeCode.
constexpr int32_t kSortText = 0;    // case ignored
constexpr int32_t kSortExact = 1;   // by character code
constexpr int32_t kSortNumber = 2;  // the leading-number reading
constexpr int32_t kSortDate = 3;    // the platform's date reading

// At most this many ANSI bytes of a cell take part in a comparison.
constexpr size_t kSortTextBytes = 260;

// Order 0 with any type; order 1 or -1 with types 0 to 3.
bool ValidSort(int32_t order, int32_t type);

// A cell as the comparison sees it: its first 260 code page 936 bytes.
std::wstring SortCellText(std::wstring_view cell);

// The platform's date reading of a text (days since 30 December 1899);
// nothing when the text is no date.
using DateReader = std::function<std::optional<double>(const std::wstring&)>;

struct SortKey {
  std::wstring text;  // types 0 (lower-cased) and 1
  double number = 0;  // types 2 and 3
};
// The key of one cell (already cut by SortCellText). An unreadable date is
// day 0, 30 December 1899.
SortKey MakeSortKey(const std::wstring& cell, int32_t type, const DateReader& date);

// -1, 0 or 1 as a's key is below, equal to or above b's.
int CompareKeys(const SortKey& a, const SortKey& b, int32_t type);
// The answer the list gets: the comparison turned by the order (1 or -1).
inline int SortAnswer(int compare, int32_t order) { return compare * (order < 0 ? -1 : 1); }

// Rows 0..n-1 in the order the keys give (equal keys keep their order).
std::vector<int> SortedRows(const std::vector<SortKey>& keys, int32_t order, int32_t type);

}  // namespace listview
