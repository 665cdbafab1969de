/*
 * Carries out commands on a whole list view: marking rows, copying them as text, sorting, and
 * saving or loading column widths. The row commands walk the list by index, and copying first
 * gathers the marked text and then hands it to the clipboard routine. The width functions reach
 * the shared settings object through the callbacks built by Settings and leave the loading rules
 * to the listview functions. Width errors are caught and logged, so a failed load or save does not
 * stop the caller.
 */
#include <stdexcept>

#include "controls/listview/list_columns.h"
#include "controls/listview/list_helpers.h"
#include "controls/listview/listview.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "startup/command_line.h"

namespace basHelper {

namespace {
// The row count is read once before the loop, so apply must not add or remove rows.
void ForEachRow(controls::ucListView& list, void (*apply)(controls::ucListView&, int32_t, bool),
                bool value) {
  for (int32_t i = 0, n = list.Count(); i < n; ++i) apply(list, i, value);
}
void Check(controls::ucListView& list, int32_t i, bool on) { list.SetItemChecked(i, on); }
void Select(controls::ucListView& list, int32_t i, bool on) { list.SetItemSelected(i, on); }

// Builds the callbacks for the width rules. Both work on the one shared settings object, where the
// key and default are state set before the value is used, so each call sets its own key first.
listview::WidthSettings Settings() {
  listview::WidthSettings s;
  s.read = [](const std::wstring& key, const std::wstring& def) {
    cINI& ini = MainSettingsINI();
    ini.SetSystem(false);
    ini.SetKey(key);
    ini.SetDefault(def);
    std::wstring value = ini.Value();
    // Later readers of the shared object must not see this default.
    ini.SetDefault(L"");
    return value;
  };
  s.write = [](const std::wstring& key, const std::wstring& value) {
    cINI& ini = MainSettingsINI();
    ini.SetKey(key);
    ini.SetValue(value);
  };
  return s;
}
}  // namespace

void SetAllItemsChecked(controls::ucListView& list, bool checked) {
  ForEachRow(list, Check, checked);
}
void SetAllItemsSelected(controls::ucListView& list, bool selected) {
  ForEachRow(list, Select, selected);
}
void InvertItemChecks(controls::ucListView& list) {
  for (int32_t i = 0, n = list.Count(); i < n; ++i) list.SetItemChecked(i, !list.ItemChecked(i));
}
void InvertItemSelection(controls::ucListView& list) {
  for (int32_t i = 0, n = list.Count(); i < n; ++i) list.SetItemSelected(i, !list.ItemSelected(i));
}

void SetSelectedItemsChecked(controls::ucListView& list, bool checked) {
  for (int32_t i = 0, n = list.Count(); i < n; ++i)
    if (list.ItemSelected(i)) list.SetItemChecked(i, checked);
}

bool SetHighlightColors(bool flag, uint32_t& text_colour, uint32_t& back_colour) {
  if (!flag) return false;
  text_colour = RGB(255, 255, 255);
  back_colour = RGB(0, 0, 250);
  return true;
}

std::wstring ListViewMarkedText(controls::ucListView& list) {
  std::wstring text;
  // A list without columns still gives one text per row.
  const int columns = list.ColumnCount() > 0 ? list.ColumnCount() : 1;
  for (int32_t i = 0, n = list.Count(); i < n; ++i) {
    // A row both ticked and selected is copied once.
    if (!list.ItemChecked(i) && !list.ItemSelected(i)) continue;
    for (int c = 0; c < columns; ++c) {
      if (c) text += L",";
      text += list.SubItemText(i, c);
    }
    text += L"\r\n";
  }
  return text;
}

void CopyListViewToClipboard(controls::ucListView& list) {
  CopyTextToClipboard(ListViewMarkedText(list), list.hwnd());
}

void CopyTextToClipboard(const std::wstring& text, HWND owner) {
  bool done = false;
  // A clipboard opened without a window takes no data after emptying it.
  if (!owner) owner = GetActiveWindow();
  // Another program (a clipboard viewer answering a change) may hold the
  // clipboard for a moment.
  bool opened = false;
  // Up to 20 tries with 25 ms between them, so a clipboard that stays busy holds up this thread
  // for about half a second.
  for (int attempt = 0; attempt < 20 && !(opened = OpenClipboard(owner) != FALSE); ++attempt)
    Sleep(25);
  if (opened) {
    if (EmptyClipboard()) {
      // Pending messages run once (clipboard viewers answer the change).
      cpu_platform::PumpMessages();
      // The size is in bytes and includes the closing null that CF_UNICODETEXT requires: "abc"
      // takes (3 + 1) * 2 = 8.
      const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
      if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = GlobalLock(memory)) {
          memcpy(p, text.c_str(), bytes);
          GlobalUnlock(memory);
          // Once SetClipboardData succeeds the system owns the memory, so it is freed below only
          // when done is still false.
          done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        }
        if (!done) GlobalFree(memory);
      }
    }
    // Read before CloseClipboard, which could replace the last error.
    if (!done) errors::SetErrorFromHResult(static_cast<int32_t>(GetLastError()));
    CloseClipboard();
  } else {
    errors::SetErrorFromHResult(static_cast<int32_t>(GetLastError()));
  }
  if (done) return;
  std::wstring message = L"复制到剪贴板的过程中遇到错误：" + errors::Current().description;
  basCoreEngine::WriteErrorLog(L"(Clipboard.Copy)");
  MessageBoxW(nullptr, message.c_str(), basDefender::GetAppTitle().c_str(),
              MB_OK | MB_ICONINFORMATION);
}

// orders holds one entry per column: 1 ascending, -1 descending, 0 unsorted. It belongs to the
// caller and carries the state from one click to the next. Lists of one row or none return before
// anything changes, so such a click does not flip the order.
void SortListViewByColumn(controls::ucListView& list, std::vector<int32_t>& orders, int16_t column,
                          std::vector<int32_t>& types, bool toggle) {
  if (list.Count() <= 1) return;
  const int columns = list.ColumnCount();
  // A short order table ends the sort silently, as any failure here does.
  if (column < 0 || static_cast<int>(orders.size()) < columns ||
      static_cast<int>(types.size()) <= column || column >= columns)
    return;
  for (int16_t c = 0; c < columns; ++c) {
    if (c == column) continue;
    // Clearing the other columns makes a later click on one of them start ascending again.
    orders[static_cast<size_t>(c)] = 0;
    list.SetColumnIcon(c, -1);
  }
  int32_t& order = orders[static_cast<size_t>(column)];
  // Clicks on one column take its order from 0 to 1, then -1, then 1 again. Without toggle the
  // stored order and image stay, and the list is sorted again as it was.
  if (toggle) {
    if (order == 1) {
      order = -1;
      list.SetColumnIcon(column, 1);
    } else {
      order = 1;
      list.SetColumnIcon(column, 0);
    }
  }
  list.Sort(column, order, types[static_cast<size_t>(column)]);
}

void SaveListviewField(const std::wstring& client, int16_t column, int32_t width) {
  Settings().write(listview::ColumnWidthKey(client, column), std::to_wstring(width));
}

void SaveListviewFields(const std::wstring& client, controls::ucListView& list) {
  try {
    for (int16_t c = 0, n = list.ColumnCount(); c < n; ++c)
      SaveListviewField(client, c, list.ColumnWidth(c));
  } catch (...) {
    basCoreEngine::LogCaught(L"(SaveListviewFields)");
  }
}

int32_t GetListviewField(const std::wstring& client, controls::ucListView& list, int16_t column) {
  // Read outside the try block so that the catch can still return it.
  const int32_t current = list.ColumnWidth(column);
  try {
    return listview::StoredWidth(Settings(), client, column, current);
  } catch (...) {
    basCoreEngine::LogCaught(L"(GetListviewField)");
    return current;
  }
}

void LoadListviewFields(const std::wstring& client, controls::ucListView& list,
                        const std::wstring& additional_columns) {
  try {
    // The widths before loading serve twice: as the fallback for columns with nothing stored, and
    // below to see which columns really change.
    std::vector<int32_t> current;
    for (int16_t c = 0, n = list.ColumnCount(); c < n; ++c) current.push_back(list.ColumnWidth(c));
    listview::LoadedWidths loaded =
        listview::LoadWidths(Settings(), client, current, additional_columns);
    // A width the column has already costs the header a move and the list a
    // repaint for nothing.
    for (size_t c = 0; c < loaded.widths.size(); ++c)
      if (c >= current.size() || loaded.widths[c] != current[c])
        list.SetColumnWidth(static_cast<int16_t>(c), loaded.widths[c]);
    // Logged once per load however many columns were passed over, and after the usable widths have
    // been applied.
    if (loaded.failed) {
      errors::SetError(errors::kOverflow, L"溢出");
      basCoreEngine::WriteErrorLog(L"(LoadListviewFields)");
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(LoadListviewFields)");
  }
}

}  // namespace basHelper
