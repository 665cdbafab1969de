#include "readers/iso/entry_name_local.h"

#include <vector>

namespace readers_local {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t SafeChar(wchar_t c) {
  if (c < 32) return L'_';
  switch (c) {
    case L'<':
    case L'>':
    case L':':
    case L'"':
    case L'|':
    case L'?':
    case L'*':
      return L'_';
    default:
      return c;
  }
}

}  // namespace

std::wstring SanitizeEntryName(std::wstring_view name) {
  // "C:..." and "\\server\share\..." prefixes: the drive letter and colon go; the
  // UNC server and share are ordinary components after the leading separators
  // are dropped, which keeps them inside the folder.
  if (name.size() >= 2 && name[1] == L':' &&
      ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'))) {
    name.remove_prefix(2);
  }
  std::vector<std::wstring> parts;
  std::wstring current;
  auto flush = [&] {
    // Win32 strips trailing dots and blanks, so "...", ". ." and the like would
    // name the folder itself or its parent.
    if (current.find_first_not_of(L". ") != std::wstring::npos) parts.push_back(current);
    current.clear();
  };
  for (wchar_t c : name) {
    if (IsSeparator(c)) {
      flush();
    } else {
      current.push_back(SafeChar(c));
    }
  }
  flush();
  std::wstring out;
  for (const auto& p : parts) {
    if (!out.empty()) out.push_back(L'\\');
    out += p;
  }
  return out;
}

}  // namespace readers_local
