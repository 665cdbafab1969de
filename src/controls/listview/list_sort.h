// mListViewEx: sorting a platform list window by one column, shared by every
// list view. Each row's key is read once (numbers and dates parsed once) and
// the list is sorted on the kept keys; the rules are listview_sort.h.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mListViewEx {

// Order 0 (item data), 1 or -1; type 0 to 3 (text, exact text, number,
// date). False for any other order or type, and then nothing is sorted.
bool SortListView(HWND list, int16_t column, int32_t order, int32_t type);

// The platform's date reading in the user's locale (days since 30 December
// 1899); nothing when the text is no date.
std::optional<double> PlatformDate(const std::wstring& text);

}  // namespace mListViewEx
