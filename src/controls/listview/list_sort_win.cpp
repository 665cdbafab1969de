/*
 * Sorts a list window's rows in place by handing the platform's sort message a comparison
 * callback. Order by item data compares the stored values directly. Otherwise SortListView reads
 * one key per row, lends each row its index as item data, sorts on the keys and restores the data.
 * That index is the only link between callback and keys, so these steps must keep their order.
 */
#include "controls/listview/list_sort.h"

// after windows.h
#include <commctrl.h>
#include <oleauto.h>

#include <vector>

#include "controls/listview/listview_sort.h"

namespace mListViewEx {

namespace {

struct SortContext {
  // Borrowed from SortListView's local vector, which outlives the sort because SendMessageW
  // returns only when sorting is done.
  const std::vector<listview::SortKey>* keys;
  int32_t order;
  int32_t type;
};

// Compares instead of subtracting, since a 64-bit difference cut to int could have the wrong sign.
int CALLBACK CompareData(LPARAM a, LPARAM b, LPARAM) { return a < b ? -1 : (a > b ? 1 : 0); }

// The rows carry their position before the sort as item data while it runs.
int CALLBACK CompareKeys(LPARAM a, LPARAM b, LPARAM context) {
  const auto& c = *reinterpret_cast<const SortContext*>(context);
  const auto& keys = *c.keys;
  return listview::SortAnswer(
      listview::CompareKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], c.type),
      c.order);
}

LPARAM ItemData(HWND list, int item) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  return it.lParam;
}

void SetItemData(HWND list, int item, LPARAM data) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  it.lParam = data;
  SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

std::wstring CellText(HWND list, int item, int column) {
  // 260 characters hold at least the 260 bytes that take part.
  wchar_t buffer[listview::kSortTextBytes + 2] = {};
  LVITEMW it{};
  it.iSubItem = column;
  it.pszText = buffer;
  it.cchTextMax = static_cast<int>(listview::kSortTextBytes + 1);
  // The row travels in wParam and the column in iSubItem. The buffer starts zeroed, so a cell that
  // yields nothing reads as an empty string.
  SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
  return buffer;
}

}  // namespace

std::optional<double> PlatformDate(const std::wstring& text) {
  DATE date = 0;
  BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  HRESULT hr = VarDateFromStr(b, LOCALE_USER_DEFAULT, 0, &date);
  // Freed before the result is tested, so the failure path does not leak the string.
  SysFreeString(b);
  if (FAILED(hr)) return std::nullopt;
  return date;
}

bool SortListView(HWND list, int16_t column, int32_t order, int32_t type) {
  if (!list || !listview::ValidSort(order, type)) return false;
  if (order == listview::kSortByData)
    return SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(&CompareData)) != 0;

  const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  std::vector<LPARAM> data(static_cast<size_t>(count));
  std::vector<listview::SortKey> keys(static_cast<size_t>(count));
  const listview::DateReader date = PlatformDate;
  for (int i = 0; i < count; ++i) {
    // Must be read before SetItemData below overwrites it with the row's index.
    data[static_cast<size_t>(i)] = ItemData(list, i);
    keys[static_cast<size_t>(i)] =
        listview::MakeSortKey(listview::SortCellText(CellText(list, i, column)), type, date);
    SetItemData(list, i, i);
  }
  SortContext context{&keys, order, type};
  const bool sorted = SendMessageW(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                                   reinterpret_cast<LPARAM>(&CompareKeys)) != 0;
  // Every row gets its own item data back, sorted or not.
  for (int i = 0; i < count; ++i) {
    // The value read is the row's index before the sort. With data 50, 60, 70 and a sorted order
    // of 2, 0, 1, the top row reads 2 and gets 70 back.
    const LPARAM origin = ItemData(list, i);
    if (origin >= 0 && origin < count) SetItemData(list, i, data[static_cast<size_t>(origin)]);
  }
  return sorted;
}

}  // namespace mListViewEx
