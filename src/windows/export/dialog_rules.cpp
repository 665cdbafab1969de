/*
 * Holds the shared search keyword and computes column entries, separators, file names and search
 * starts from plain values, without touching a window.
 */
#include "windows/export/dialog_rules.h"

namespace basHelper {

// Callers get the static string itself, so assigning through the reference changes the keyword for
// everyone.
std::wstring& SearchText() {
  static std::wstring keyword;
  return keyword;
}

std::wstring SearchColumnEntry(std::wstring_view title) {
  return std::wstring(title.substr(0, title.find(L'(')));
}

std::wstring_view ExportSeparator(int32_t index) {
  switch (index) {
    case 1:
      return L";";
    case 2:
      return L"\t";
    default:
      return L",";
  }
}

const wchar_t kExportFilter[] =
    L"文本文件(*.txt)|*.txt|电子表格文件(*.xls)|*.xls|XML文件(*.xml)|*.xml|所有文件(*.*)|*.*";

std::wstring_view ExportExtension(int32_t filter_index) {
  switch (filter_index) {
    case 1:
      return L"txt";
    case 2:
      return L"xls";
    case 3:
      return L"xml";
    default:
      return L"";
  }
}

// For "D:/v1.2/list" and type 2, start is 8, no dot follows, and ".xls" is added. A path ending in
// a slash stays unchanged.
std::wstring ExportFileName(std::wstring_view chosen, int32_t filter_index) {
  std::wstring name(chosen);
  const size_t slash = name.find_last_of(L"\\/");
  const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const std::wstring_view extension = ExportExtension(filter_index);
  if (!extension.empty() && start < name.size() &&
      name.find(L'.', start) == std::wstring::npos)
    name += L"." + std::wstring(extension);
  return name;
}

// With 5 rows, 4 is kept and 5 gives -1.
int32_t SearchStartAfter(int32_t last_match, int32_t rows) {
  return (last_match < 0 || last_match >= rows) ? -1 : last_match;
}

}  // namespace basHelper
