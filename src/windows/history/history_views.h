// The history page's four views of the history store: their names, the kind
// of entry each reads, their column tables, and the list rows an entry gives.
// The store is read once per fill, and an entry only when its kind (from the
// index) fits the view. Portable.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actions/history_store.h"

namespace history_page {

// Compare types of the columns (the list's sort types): text ignoring case
// and numbers.
inline constexpr int32_t kSortText = 0;
inline constexpr int32_t kSortNumber = 2;

struct ColumnSpec {
  const wchar_t* title;
  int16_t width;  // pixels; 0 hidden
  int32_t sort_type;
};

struct ViewSpec {
  const wchar_t* name;
  int32_t kind;        // the HistoryEntryRecord kind the view reads
  bool detail_rows;    // a row per detail line rather than per entry
  std::vector<ColumnSpec> columns;
};

inline constexpr int kViewCount = 4;
const std::array<ViewSpec, kViewCount>& Views();

// The detail's source as the "扫描方式" column shows it (empty when unknown).
std::wstring SourceName(int32_t source);

using Row = std::vector<std::wstring>;

// The rows entry (at index slot of the store) gives in the view, appended to rows.
void AppendEntryRows(int view, int32_t slot, const HistoryEntryRecord& entry,
                     std::vector<Row>& rows);
// How many rows the entry gives in the view, and row n of them (what
// AppendEntryRows appends), for a list that makes its rows when shown.
size_t EntryRowCount(int view, const HistoryEntryRecord& entry);
Row EntryRow(int view, int32_t slot, const HistoryEntryRecord& entry, size_t n);
// The row of detail line n of the entry at slot, in a view of a row per
// detail line (what EntryRow gives there), for a list that keeps only the
// lines' texts.
Row DetailRow(int32_t slot, const HistoryDetailRecord& detail, size_t n);

// The first column's title after a fill: "威胁 (共3)".
std::wstring CountedTitle(const std::wstring& base, size_t rows);

struct ReadOutcome {
  int32_t entries_read = 0;  // entries decoded from the file
  bool failed = false;       // an error stopped the reading (logged "(History.Load)")
};

// Opens the store, hands every row of the view to add, oldest entry first,
// and closes the store. A view outside 0 to 3, or a missing file, gives no
// row. An entry that cannot be read is skipped.
ReadOutcome ReadHistoryView(int view, const std::function<void(Row&&)>& add);
// The same reading, handing over each entry of the view with its slot.
ReadOutcome ReadHistoryEntries(int view,
                               const std::function<void(int32_t slot, HistoryEntryRecord&&)>& take);

}  // namespace history_page
