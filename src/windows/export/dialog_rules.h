// Rules of the list search and export dialogs that need no window: the
// program-wide keyword, the column choice's entries, the separators and the
// name a saved file gets.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basHelper {

// The keyword of the last list search or export filter (empty at start),
// shared by the search dialog and the export dialog's filter.
std::wstring& SearchText();

// A column title as the search dialog's column choice lists it: cut before
// its first "(" ("大小 (KB)" gives "大小 "); a title without one stays whole.
std::wstring SearchColumnEntry(std::wstring_view title);

// The export dialog's separators by position in its list (0 ",", 1 ";", 2 Tab).
std::wstring_view ExportSeparator(int32_t index);

// The export save dialog's filter and the extension of a file type
// (FilterIndex from 1: 1 "txt", 2 "xls", 3 "xml"; any other: none).
extern const wchar_t kExportFilter[];
std::wstring_view ExportExtension(int32_t filter_index);

// The chosen file name with the file type's extension added when the name
// part (after the last "\" or "/") holds no "." ("C:\x.y\a" gets ".txt").
std::wstring ExportFileName(std::wstring_view chosen, int32_t filter_index);

// The row find next starts after: the last match, or -1 (the first row) when
// there was none or the list no longer holds that row.
int32_t SearchStartAfter(int32_t last_match, int32_t rows);

}  // namespace basHelper
