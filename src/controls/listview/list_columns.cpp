/*
 * Works out which width each list column gets from the stored settings, the current widths and a
 * list of columns to reset once. LoadWidths runs per column through StoredWidth, then the one-time
 * reset, the rule for column 0 and the 16-bit check, in that order. Settings are reached only
 * through the two callbacks passed in.
 */
#include "controls/listview/list_columns.h"

#include "foundation/text_helpers.h"

namespace listview {

std::wstring ColumnWidthKey(const std::wstring& client, int column) {
  return client + L".Columns." + std::to_wstring(column) + L".Width";
}

std::wstring ColumnHandledKey(const std::wstring& client, int column) {
  return ColumnWidthKey(client, column) + L".Handled";
}

int32_t StoredWidth(const WidthSettings& settings, const std::wstring& client, int column,
                    int32_t current) {
  std::wstring text = settings.read(ColumnWidthKey(client, column), std::to_wstring(current));
  return basHelper2::ToInt32(basHelper2::Val(text)).value_or(current);
}

namespace {
std::vector<std::wstring> SplitCommas(const std::wstring& list) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(L',', start);
    // For the last part comma is npos, and substr cuts the oversized count to the end of the text:
    // "3,5" gives "3" and "5".
    parts.push_back(list.substr(start, comma - start));
    if (comma == std::wstring::npos) return parts;
    start = comma + 1;
  }
}
}  // namespace

LoadedWidths LoadWidths(const WidthSettings& settings, const std::wstring& client,
                        const std::vector<int32_t>& current, const std::wstring& additional) {
  LoadedWidths loaded;
  std::vector<std::wstring> listed;
  if (!additional.empty()) listed = SplitCommas(additional);
  for (size_t n = 0; n < current.size(); ++n) {
    const int column = static_cast<int>(n);
    int32_t width = StoredWidth(settings, client, column, current[n]);
    if (!listed.empty()) {
      const std::wstring handled_key = ColumnHandledKey(client, column);
      // With "3" listed, the first load gives column 3 its current width and writes the mark;
      // later loads find 1 and use the stored width, which the reset itself never overwrites.
      if (basHelper2::Val(settings.read(handled_key, L"")) != 1) {
        for (const std::wstring& entry : listed) {
          if (basHelper2::Val(entry) != column) continue;
          width = current[n];
          settings.write(handled_key, L"1");
          break;
        }
      }
    }
    if (column == 0 && width == 0) width = 100;
    // A width past 16 bits is passed over: that column keeps its width and
    // the others still load.
    std::optional<int16_t> applied = basHelper2::ToInt16(width);
    if (!applied) {
      loaded.failed = true;
      // A stored 40000 does not fit, so the current width is used, or 0 if that does not fit
      // either.
      applied = basHelper2::ToInt16(current[n]).value_or(0);
    }
    loaded.widths.push_back(*applied);
  }
  return loaded;
}

}  // namespace listview
