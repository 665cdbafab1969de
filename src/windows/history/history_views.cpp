/*
 * Defines what the four history views show and turns store entries into rows of text.
 * ReadHistoryEntries opens the store, hands over the entries of the view's kind one at a time and
 * closes it again. The row functions work on an entry alone and need no open store. A view's
 * number is its position in Views() and also the case in EntryRow, so the two must change
 * together.
 */
#include "windows/history/history_views.h"

#include "foundation/error_log.h"

namespace history_page {

namespace {
constexpr wchar_t kLoadTag[] = L"(History.Load)";
}

// Views 0 and 1 read the same kind of entry: the first shows a row per detail line, the second a
// row per entry. The columns must stand in the order in which DetailRow and EntryRow return their
// cells. Columns of width 0 carry the slot and line numbers out of sight. Counts sort as numbers,
// since as text "10" would come before "9".
const std::array<ViewSpec, kViewCount>& Views() {
  static const std::array<ViewSpec, kViewCount> views{{
      {L"威胁历史记录",
       0,
       true,
       {{L"威胁", 200, kSortText},
        {L"对象", 200, kSortText},
        {L"处理结果", 160, kSortText},
        {L"发现日期", 160, kSortText},
        {L"扫描方式", 100, kSortText},
        {L"数据", 0, kSortText},
        {L"索引", 0, kSortText}}},
      {L"扫描历史记录",
       0,
       false,
       {{L"标题", 200, kSortText},
        {L"扫描文件", 80, kSortNumber},
        {L"感染文件", 80, kSortNumber},
        {L"移除文件", 80, kSortNumber},
        {L"开始时间", 160, kSortText},
        {L"结束时间", 160, kSortText},
        {L"索引", 0, kSortText}}},
      {L"日程计划",
       3,
       false,
       {{L"日程计划", 200, kSortText},
        {L"开始时间", 160, kSortText},
        {L"结束时间", 160, kSortText},
        {L"结果", 160, kSortText},
        {L"索引", 0, kSortText}}},
      {L"系统日志",
       2,
       false,
       {{L"标题", 200, kSortText},
        {L"开始时间", 160, kSortText},
        {L"结束时间", 160, kSortText},
        {L"索引", 0, kSortText}}},
  }};
  return views;
}

std::wstring SourceName(int32_t source) {
  switch (source) {
    case 0: return L"手工扫描";
    case 1: return L"实时保护";
    case 2: return L"系统";
    case 3: return L"日程计划";
    // An unknown source number gives an empty cell.
    default: return L"";
  }
}

size_t EntryRowCount(int view, const HistoryEntryRecord& e) {
  // An entry without details gives no row in the threat view.
  if (view == 0) return e.Details.size();
  return view > 0 && view < kViewCount ? 1 : 0;
}

Row DetailRow(int32_t slot, const HistoryDetailRecord& d, size_t n) {
  return {d.ThreatName, d.Path, d.StatusText, d.FoundTime, SourceName(d.ScanMethod),
          std::to_wstring(slot), std::to_wstring(n)};
}

Row EntryRow(int view, int32_t slot, const HistoryEntryRecord& e, size_t n) {
  const std::wstring i = std::to_wstring(slot);
  switch (view) {
    case 0:
      // A line number past the details gives a row without cells.
      return n < e.Details.size() ? DetailRow(slot, e.Details[n], n) : Row{};
    case 1:
      return {e.Title,
              std::to_wstring(e.ScannedFiles),
              std::to_wstring(e.ThreatCount),
              std::to_wstring(e.Cleaned),
              e.StartTime,
              e.EndTime,
              i};
    case 2:
      return {e.Title, e.StartTime, e.EndTime, e.ResultText, i};
    case 3:
      return {e.Title, e.StartTime, e.EndTime, i};
    default:
      return {};
  }
}

void AppendEntryRows(int view, int32_t slot, const HistoryEntryRecord& e, std::vector<Row>& rows) {
  const size_t count = EntryRowCount(view, e);
  for (size_t n = 0; n < count; ++n) rows.push_back(EntryRow(view, slot, e, n));
}

std::wstring CountedTitle(const std::wstring& base, size_t rows) {
  return base + L" (共" + std::to_wstring(rows) + L")";
}

// Exceptions, including those thrown by take, end the reading, are logged and set failed; entries
// already handed over stay with the caller.
ReadOutcome ReadHistoryEntries(
    int view, const std::function<void(int32_t slot, HistoryEntryRecord&&)>& take) {
  ReadOutcome out;
  if (view < 0 || view >= kViewCount) return out;
  const ViewSpec& spec = Views()[static_cast<size_t>(view)];
  try {
    basHistories::OpenHistories();
    if (basHistories::IsHistoryOpen()) {
      // The header was read afresh by the open; copy the kinds before reading.
      const HistoryFileHeader& h = basHistories::HistoryHeader();
      const int32_t count = h.EntryCount;
      for (int32_t i = 0; i < count; ++i) {
        // The kind is checked in the header's index, so entries of other kinds are not loaded.
        if (basHistories::HistoryHeader().Index[static_cast<size_t>(i)].Kind != spec.kind) continue;
        HistoryEntryRecord e;
        // An entry that cannot be read is skipped and not counted; the rest still follow.
        if (!basHistories::GetHistoryEntry(i, e)) continue;
        ++out.entries_read;
        // The slot is the position among all entries: with kinds 0, 3, 0, view 1 gets slots 0 and
        // 2.
        take(i, std::move(e));
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(kLoadTag);
    out.failed = true;
  }
  // Runs after success, failure and an unopened store alike; only a bad view number returns
  // earlier, before the open.
  basHistories::CloseHistories();
  return out;
}

ReadOutcome ReadHistoryView(int view, const std::function<void(Row&&)>& add) {
  std::vector<Row> rows;
  return ReadHistoryEntries(view, [&](int32_t slot, HistoryEntryRecord&& e) {
    // The buffer is reused for each entry, and its rows were moved out by the previous round.
    rows.clear();
    AppendEntryRows(view, slot, e, rows);
    for (Row& r : rows) add(std::move(r));
  });
}

}  // namespace history_page
