/*
 * Turns a list's cell texts into keys and orders row numbers by them: the caller cuts each cell
 * with SortCellText, makes one key per row with MakeSortKey, and SortedRows then compares the
 * keys. ValidSort comes first, since the other functions do not check the order or the type.
 */
#include "controls/listview/listview_sort.h"

#include <algorithm>
#include <numeric>

#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace listview {

bool ValidSort(int32_t order, int32_t type) {
  if (order == kSortByData) return true;
  if (order != kSortAscending && order != kSortDescending) return false;
  return type >= kSortText && type <= kSortDate;
}

std::wstring SortCellText(std::wstring_view cell) {
  std::string bytes = text::ToAnsi(cell);
  if (bytes.size() <= kSortTextBytes) return std::wstring(cell);
  bytes.resize(kSortTextBytes);
  return text::FromAnsi(bytes);
}

SortKey MakeSortKey(const std::wstring& cell, int32_t type, const DateReader& date) {
  SortKey key;
  switch (type) {
    case kSortText:
      key.text = text::Lower(cell);
      break;
    case kSortExact:
      key.text = cell;
      break;
    case kSortNumber:
      key.number = cell.empty() ? 0 : basHelper2::Val(cell);
      break;
    case kSortDate:
      if (date)
        if (std::optional<double> day = date(cell)) key.number = *day;
      break;
  }
  return key;
}

int CompareKeys(const SortKey& a, const SortKey& b, int32_t type) {
  if (type == kSortNumber || type == kSortDate)
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  int c = a.text.compare(b.text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<int> SortedRows(const std::vector<SortKey>& keys, int32_t order, int32_t type) {
  std::vector<int> rows(keys.size());
  std::iota(rows.begin(), rows.end(), 0);
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
    // Turning the answer, and not reversing the finished result, keeps equal rows in their old
    // order when descending: the numbers 5, 5, 9 give rows 2, 0, 1.
    return SortAnswer(CompareKeys(keys[a], keys[b], type), order) < 0;
  });
  return rows;
}

}  // namespace listview
