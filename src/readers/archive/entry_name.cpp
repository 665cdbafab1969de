#include "readers/archive/entry_name.h"

#include <vector>

#include "foundation/text_codec.h"

namespace basEntryName {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::vector<std::wstring> SplitComponents(std::wstring_view s) {
  std::vector<std::wstring> parts;
  std::wstring cur;
  for (wchar_t c : s) {
    if (IsSeparator(c)) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

bool IsReservedDeviceName(const std::wstring& component) {
  std::wstring base = component.substr(0, component.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  base = text::Upper(base);
  static const wchar_t* const kNames[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (auto n : kNames)
    if (base == n) return true;
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
      base[3] >= L'0' && base[3] <= L'9')
    return true;
  return false;
}

// Strips a drive ("C:"), UNC ("\\server\share") or device ("\\?\", "\\.\")
// prefix; what follows is treated as relative.
std::wstring_view StripPrefix(std::wstring_view s) {
  for (;;) {
    if (s.size() >= 4 && IsSeparator(s[0]) && IsSeparator(s[1]) && (s[2] == L'?' || s[2] == L'.') &&
        IsSeparator(s[3])) {
      s.remove_prefix(4);
      continue;
    }
    if (s.size() >= 2 && IsSeparator(s[0]) && IsSeparator(s[1])) {
      // UNC: drop the server and share components.
      s.remove_prefix(2);
      for (int skip = 0; skip < 2; ++skip) {
        size_t p = 0;
        while (p < s.size() && !IsSeparator(s[p])) ++p;
        s.remove_prefix(p);
        while (!s.empty() && IsSeparator(s[0])) s.remove_prefix(1);
      }
      continue;
    }
    if (s.size() >= 2 && s[1] == L':' && ((s[0] | 0x20) >= L'a' && (s[0] | 0x20) <= L'z')) {
      s.remove_prefix(2);
      continue;
    }
    if (!s.empty() && IsSeparator(s[0])) {
      s.remove_prefix(1);
      continue;
    }
    return s;
  }
}

std::wstring CleanComponent(std::wstring c) {
  for (wchar_t& ch : c) {
    if (ch < 32 || ch == L'<' || ch == L'>' || ch == L':' || ch == L'"' || ch == L'|' ||
        ch == L'?' || ch == L'*')
      ch = L'_';
  }
  // Windows drops trailing dots and blanks, so ".. " would climb a level.
  while (!c.empty() && (c.back() == L'.' || c.back() == L' ')) c.pop_back();
  if (!c.empty() && IsReservedDeviceName(c)) c.insert(0, 1, L'_');
  return c;
}

// Lexical folding of "." and ".."; false when ".." would climb above the start.
bool Fold(std::wstring_view path, std::vector<std::wstring>& out) {
  out.clear();
  for (auto& c : SplitComponents(path)) {
    if (c.empty() || c == L".") continue;
    if (c == L"..") {
      if (out.empty()) return false;
      out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return true;
}

}  // namespace

std::wstring SanitiseEntryName(std::wstring_view name) {
  std::wstring result;
  for (auto& raw : SplitComponents(StripPrefix(name))) {
    // A component such as "C:" in the middle of a name is no prefix; the colon
    // is mapped like any other invalid character.
    std::wstring c = CleanComponent(raw);
    if (c.empty() || c == L"." || c == L"..") continue;
    if (!result.empty()) result += L'\\';
    result += c;
  }
  return result;
}

bool IsBelowFolder(std::wstring_view path, std::wstring_view folder) {
  std::vector<std::wstring> p, f;
  if (!Fold(path, p) || !Fold(folder, f)) return false;
  // A leading "\\" or drive is kept as the first component by Fold's split, so
  // comparing components also compares roots.
  bool p_rooted = !path.empty() && IsSeparator(path[0]);
  bool f_rooted = !folder.empty() && IsSeparator(folder[0]);
  if (p_rooted != f_rooted) return false;
  if (p.size() <= f.size()) return false;
  for (size_t i = 0; i < f.size(); ++i)
    if (!text::EqualsNoCase(p[i], f[i])) return false;
  return true;
}

std::wstring TargetPath(std::wstring_view folder, std::wstring_view name) {
  std::wstring clean = SanitiseEntryName(name);
  if (clean.empty() || folder.empty()) return {};
  std::wstring path(folder);
  if (!IsSeparator(path.back())) path += L'\\';
  path += clean;
  if (!IsBelowFolder(path, folder)) return {};
  return path;
}

}  // namespace basEntryName
