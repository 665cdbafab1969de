/*
 * Converts between the text forms that service settings take: CR LF lines, NUL-separated lists and
 * account names with or without a domain. The functions work on their arguments alone;
 * SetDependencies also replaces both stored forms together, so they stay in step.
 */
#include "inspection/service_info.h"

namespace {

std::wstring_view TrimBlanks(std::wstring_view s) {
  size_t a = s.find_first_not_of(L' ');
  if (a == std::wstring_view::npos) return {};
  size_t b = s.find_last_not_of(L' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

void cServiceInfo::SetDependencies(std::wstring_view strDependencies) {
  dependencies_ = strDependencies;
  dependency_items_.clear();
  size_t start = 0;
  // For "A", CR LF, " B" the items end at 1 and 5; start then becomes 7, past size 5, and the loop
  // stops.
  while (start <= strDependencies.size()) {
    size_t end = strDependencies.find(L"\r\n", start);
    if (end == std::wstring_view::npos) end = strDependencies.size();
    std::wstring_view item = TrimBlanks(strDependencies.substr(start, end - start));
    if (!item.empty()) dependency_items_.emplace_back(item);
    start = end + 2;
  }
}

namespace services {

std::wstring ListedStartName(std::wstring_view start_name, std::wstring_view computer_name) {
  if (start_name.substr(0, 2) != L".\\") return std::wstring(start_name);
  // Dropping just the dot keeps the backslash: ".\joe" on PC1 becomes "PC1\joe".
  return std::wstring(computer_name) + std::wstring(start_name.substr(1));
}

std::wstring InstallAccount(std::wstring_view account, std::wstring_view logon_domain) {
  if (text::EqualsNoCase(account, L"LocalSystem") || account.find(L'\\') != std::wstring_view::npos)
    return std::wstring(account);
  std::wstring domain = logon_domain.empty() ? L"." : std::wstring(logon_domain);
  return domain + L"\\" + std::wstring(account);
}

std::wstring DependencyList(const std::vector<std::wstring>& names) {
  std::wstring list;
  // "A" and "B" give A, NUL, B, NUL, NUL. An empty name would close the list early for its reader.
  for (const auto& name : names) {
    list += name;
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  return list;
}

std::vector<std::wstring> SplitNulList(const wchar_t* list, size_t max_chars) {
  std::vector<std::wstring> out;
  if (!list) return out;
  size_t i = 0;
  // The bound is tested before the character is read, so a list without its end is not overrun.
  while (i < max_chars && list[i] != L'\0') {
    size_t start = i;
    while (i < max_chars && list[i] != L'\0') ++i;
    out.emplace_back(list + start, i - start);
    ++i;  // past the NUL
  }
  return out;
}

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
  std::wstring joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += L"\r\n";
    joined += lines[i];
  }
  return joined;
}

}  // namespace services
