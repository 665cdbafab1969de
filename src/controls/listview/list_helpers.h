// The list commands every list window shares (basHelper): ticks and
// selection of all rows, copying the marked rows, the export window, sorting
// by a clicked column and the remembered column widths in the main settings
// file (the shared accessor MainSettingsINI, in the section it holds).
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace controls {
class ucListView;
}

namespace basHelper {

void SetAllItemsChecked(controls::ucListView& list, bool checked);
void SetAllItemsSelected(controls::ucListView& list, bool selected);
void InvertItemChecks(controls::ucListView& list);
void InvertItemSelection(controls::ucListView& list);
// Sets the check mark of every selected row.
void SetSelectedItemsChecked(controls::ucListView& list, bool checked);
// Rows shown highlighted: with flag set, white text on RGB(0, 0, 250) and
// true; otherwise the colours stay and false.
bool SetHighlightColors(bool flag, uint32_t& text_colour, uint32_t& back_colour);

// Every ticked or selected row, its column texts joined by "," (no quoting),
// each line ended by CR LF; no title line.
std::wstring ListViewMarkedText(controls::ucListView& list);
// ListViewMarkedText on the clipboard.
void CopyListViewToClipboard(controls::ucListView& list);
// Puts the text on the clipboard as plain text; a failure shows
// "复制到剪贴板的过程中遇到错误：" with the error and logs "(Clipboard.Copy)".
// owner: the window that opens the clipboard (the active window when none).
void CopyTextToClipboard(const std::wstring& text, HWND owner = nullptr);

// Sorts by the clicked column (lists of more than one row): the other
// columns lose their order and header image; with toggle the column flips
// between ascending (header image 0) and descending (image 1).
void SortListViewByColumn(controls::ucListView& list, std::vector<int32_t>& orders, int16_t column,
                          std::vector<int32_t>& types, bool toggle);

// Column widths under "<client>.Columns.<n>.Width". Reading leaves the shared
// settings object's default empty; a stored width outside 16 bits is passed
// over (logged) and the other columns still load.
void SaveListviewField(const std::wstring& client, int16_t column, int32_t width);
void SaveListviewFields(const std::wstring& client, controls::ucListView& list);
int32_t GetListviewField(const std::wstring& client, controls::ucListView& list, int16_t column);
void LoadListviewFields(const std::wstring& client, controls::ucListView& list,
                        const std::wstring& additional_columns);

}  // namespace basHelper
