/*
 * Does the scanner's deletions and link tests on POSIX, turning backslash paths into UTF-8 paths
 * with forward slashes before they reach the file system.
 */
#include "scanner/road/threat_scanner.h"

namespace scanner_platform {

// No shell on POSIX: shortcuts stay unresolved unless a resolver is set.
std::function<bool(const std::wstring&, std::wstring&)> MakeShortcutResolver() { return {}; }

}  // namespace scanner_platform

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "foundation/text_codec.h"

namespace scanner_platform {

void DeleteTree(const std::wstring& path) {
  std::wstring p = path;
  for (auto& c : p)
    if (c == L'\\') c = L'/';
  std::error_code ec;
  const std::wstring all = L"/*.*";
  if (p.size() > all.size() && p.compare(p.size() - all.size(), all.size(), all) == 0) {
    std::filesystem::path folder(text::ToUtf8(p.substr(0, p.size() - all.size())));
    for (auto& e : std::filesystem::directory_iterator(folder, ec))
      std::filesystem::remove_all(e.path(), ec);
    return;
  }
  // An empty path or "/" alone is refused, since remove_all would take whatever it is given.
  if (p.empty() || p == L"/") return;
  std::filesystem::remove_all(std::filesystem::path(text::ToUtf8(p)), ec);
}

// Trailing slashes are cut first, because lstat on "link/" would follow the link instead of
// describing it.
bool IsLink(const std::wstring& path) {
  std::wstring p = path;
  for (auto& c : p)
    if (c == L'\\') c = L'/';
  while (p.size() > 1 && p.back() == L'/') p.pop_back();
  struct stat st {};
  return lstat(text::ToUtf8(p).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace scanner_platform
