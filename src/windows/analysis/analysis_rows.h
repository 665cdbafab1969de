// What the suspicious-file analysis page decides apart from its window: the
// file list's columns, its counted title, the duplicate test of an added
// path, the highlight rule of a row's risk, the kind a row hands to the user
// threat list and which rows a report takes. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace analysis_page {

// Columns of the file list; the kind is hidden.
enum Column : int16_t { kColFile = 0, kColRisk, kColResult, kColKind, kColumnCount };

struct ColumnSpec {
  const wchar_t* title;
  int16_t width;     // pixels at 96 DPI; 0 hidden
  int32_t sort_type; // the list's sort kinds (0 text, case ignored; 2 number)
};
const std::vector<ColumnSpec>& Columns();

// "文件 (" + rows + ")".
std::wstring FileColumnTitle(size_t rows);

// The path with the blanks around it taken off.
std::wstring TrimmedPath(const std::wstring& path);

// The paths listed, by their lower-case form: a path given again in any
// letter case is known.
class ListedPaths {
 public:
  bool Contains(const std::wstring& path) const;
  void Add(const std::wstring& path);
  void Assign(const std::vector<std::wstring>& paths);
  size_t Size() const { return lower_.size(); }

 private:
  std::unordered_set<std::wstring> lower_;
};

// Whether a row is drawn white on blue: a threshold of 1 or more that the
// row's risk (its text read as a number) reaches.
bool Highlighted(int32_t threshold, const std::wstring& risk_text);

// The kind in a row's hidden column read as a number (empty: 0, let the
// user threat list decide).
int32_t KindOf(const std::wstring& cell);

// The rows a report takes, first to last: the ticked ones and the one given
// (-1: none).
std::vector<int32_t> RowsToReport(const std::vector<bool>& ticked, int32_t given);

// The detail text after a failed analysis.
std::wstring ReadErrorText(const std::wstring& description);

}  // namespace analysis_page
