/*
 * Holds the analysis page's rules as plain functions on text and numbers, so they need no window.
 * ListedPaths folds case both when storing and when asking.
 */
#include "windows/analysis/analysis_rows.h"

#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace analysis_page {

const std::vector<ColumnSpec>& Columns() {
  // Must keep the order of the Column enum.
  static const std::vector<ColumnSpec> columns = {
      {L"文件", 280, 0},
      {L"风险", 60, 2},
      {L"分析结果", 200, 0},
      {L"类型", 0, 0},
  };
  return columns;
}

std::wstring FileColumnTitle(size_t rows) { return L"文件 (" + std::to_wstring(rows) + L")"; }

std::wstring TrimmedPath(const std::wstring& path) {
  // Only the space character counts, so tabs stay. For "  a b " first is 2 and the last is 4,
  // which gives 3 characters, "a b".
  const size_t first = path.find_first_not_of(L' ');
  if (first == std::wstring::npos) return L"";
  return path.substr(first, path.find_last_not_of(L' ') - first + 1);
}

bool ListedPaths::Contains(const std::wstring& path) const {
  return lower_.count(text::Lower(path)) != 0;
}

void ListedPaths::Add(const std::wstring& path) { lower_.insert(text::Lower(path)); }

void ListedPaths::Assign(const std::vector<std::wstring>& paths) {
  lower_.clear();
  for (const std::wstring& p : paths) Add(p);
}

bool Highlighted(int32_t threshold, const std::wstring& risk_text) {
  if (threshold < 1) return false;
  return basHelper2::Val(risk_text) >= static_cast<double>(threshold);
}

int32_t KindOf(const std::wstring& cell) { return basHelper2::ValInt32(cell).value_or(0); }

std::vector<int32_t> RowsToReport(const std::vector<bool>& ticked, int32_t given) {
  std::vector<int32_t> rows;
  // Ticks on rows 0 and 3 with 2 given yield 0, 2, 3; a row both ticked and given appears once.
  for (size_t i = 0; i < ticked.size(); ++i)
    if (ticked[i] || static_cast<int32_t>(i) == given) rows.push_back(static_cast<int32_t>(i));
  return rows;
}

std::wstring ReadErrorText(const std::wstring& description) {
  return L"遇到错误，可能是该文件无法读取：" + description;
}

}  // namespace analysis_page
