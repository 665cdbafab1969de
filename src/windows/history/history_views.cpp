#include "windows/history/history_views.h"

#include "foundation/error_log.h"

namespace history_page {

namespace {
constexpr wchar_t kLoadTag[] = L"(History.Load)";
}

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
    default: return L"";
  }
}

void AppendEntryRows(int view, int32_t slot, const HistoryEntryRecord& e, std::vector<Row>& rows) {
  const std::wstring i = std::to_wstring(slot);
  switch (view) {
    case 0:
      for (size_t j = 0; j < e.Details.size(); ++j) {
        const HistoryDetailRecord& d = e.Details[j];
        rows.push_back({d.ThreatName, d.Path, d.StatusText, d.FoundTime, SourceName(d.ScanMethod),
                        i, std::to_wstring(j)});
      }
      break;
    case 1:
      rows.push_back({e.Title, std::to_wstring(e.ScannedFiles), std::to_wstring(e.ThreatCount),
                      std::to_wstring(e.Cleaned), e.StartTime, e.EndTime, i});
      break;
    case 2:
      rows.push_back({e.Title, e.StartTime, e.EndTime, e.ResultText, i});
      break;
    case 3:
      rows.push_back({e.Title, e.StartTime, e.EndTime, i});
      break;
    default:
      break;
  }
}

std::wstring CountedTitle(const std::wstring& base, size_t rows) {
  return base + L" (共" + std::to_wstring(rows) + L")";
}

ReadOutcome ReadHistoryView(int view, const std::function<void(Row&&)>& add) {
  ReadOutcome out;
  if (view < 0 || view >= kViewCount) return out;
  const ViewSpec& spec = Views()[static_cast<size_t>(view)];
  try {
    basHistories::OpenHistories();
    if (basHistories::IsHistoryOpen()) {
      // The header was read afresh by the open; copy the kinds before reading.
      const HistoryFileHeader& h = basHistories::HistoryHeader();
      const int32_t count = h.EntryCount;
      std::vector<Row> rows;
      for (int32_t i = 0; i < count; ++i) {
        if (basHistories::HistoryHeader().Index[static_cast<size_t>(i)].Kind != spec.kind) continue;
        HistoryEntryRecord e;
        if (!basHistories::GetHistoryEntry(i, e)) continue;
        ++out.entries_read;
        rows.clear();
        AppendEntryRows(view, i, e, rows);
        for (Row& r : rows) add(std::move(r));
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(kLoadTag);
    out.failed = true;
  }
  basHistories::CloseHistories();
  return out;
}

}  // namespace history_page
