/*
 * Turns a stored cabinet name into a relative path and joins it to the extraction folder.
 * TargetPath first has SanitiseEntryName strip prefixes and clean each component, then has
 * IsBelowFolder check the joined result on its own, by folding and comparing components. An empty
 * string is the refusal at both levels, so callers must test for it before using the path.
 */
#include "readers/cab/cab_entry_name.h"

#include <vector>

#include "foundation/text_codec.h"

namespace basCabEntryName {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Empty components are never stored, so leading, doubled and trailing separators vanish here and
// callers need not handle them.
std::vector<std::wstring> SplitComponents(std::wstring_view path) {
  std::vector<std::wstring> parts;
  std::wstring cur;
  for (wchar_t c : path) {
    if (IsSeparator(c)) {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

bool IsDriveSpec(std::wstring_view part) {
  return part.size() == 2 && part[1] == L':' &&
         ((part[0] >= L'A' && part[0] <= L'Z') || (part[0] >= L'a' && part[0] <= L'z'));
}

// Only the part before the first dot counts, less its trailing blanks: "nul .txt" is tested as
// "NUL" and matches.
bool IsReservedDeviceName(std::wstring_view part) {
  std::wstring base = text::Upper(part.substr(0, part.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const wchar_t* const kFixed[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (auto* f : kFixed)
    if (base == f) return true;
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
      base[3] >= L'0' && base[3] <= L'9')
    return true;
  return false;
}

std::wstring CleanComponent(std::wstring_view part) {
  std::wstring out;
  out.reserve(part.size());
  for (wchar_t c : part) {
    const bool invalid = c < 0x20 || c == L'<' || c == L'>' || c == L':' || c == L'"' ||
                         c == L'|' || c == L'?' || c == L'*';
    out.push_back(invalid ? L'_' : c);
  }
  // Windows strips trailing dots and blanks, which would turn "..." into "..".
  while (!out.empty() && (out.back() == L'.' || out.back() == L' ')) out.pop_back();
  // Tested after trimming, so that "CON. " is first cut to "CON" and then becomes "_CON".
  if (!out.empty() && IsReservedDeviceName(out)) out.insert(out.begin(), L'_');
  return out;
}

// Components of a path with "." dropped and ".." folding the one before it;
// false when ".." would climb above the start.
bool FoldComponents(std::wstring_view path, std::vector<std::wstring>& out) {
  out.clear();
  for (auto& part : SplitComponents(path)) {
    if (part == L".") continue;
    if (part == L"..") {
      if (out.empty()) return false;
      out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  return true;
}

}  // namespace

// ".." is dropped here, not folded: "\\?\C:\a\..\b.txt" loses its device prefix and drive and
// gives "a\b.txt".
std::wstring SanitiseEntryName(std::wstring_view name) {
  std::wstring_view rest = name;
  // Device and long-path prefixes ("\\?\", "\\.\") and UNC server and share.
  if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    rest.remove_prefix(2);
    if (rest.size() >= 2 && (rest[0] == L'?' || rest[0] == L'.') && IsSeparator(rest[1])) {
      rest.remove_prefix(2);
    } else {
      for (int skip = 0; skip < 2; ++skip) {  // server, then share
        while (!rest.empty() && IsSeparator(rest[0])) rest.remove_prefix(1);
        size_t sep = 0;
        while (sep < rest.size() && !IsSeparator(rest[sep])) ++sep;
        rest.remove_prefix(sep);
      }
    }
  }
  std::wstring out;
  bool first = true;
  for (auto& part : SplitComponents(rest)) {
    if (first && IsDriveSpec(part)) {
      first = false;
      continue;
    }
    // Must come before the ".." test below: "C:..\x" leaves ".." here, which is then dropped. Only
    // the first component can be a drive; a later "D:" becomes "D_" in CleanComponent.
    if (first && part.size() > 2 && IsDriveSpec(part.substr(0, 2))) part.erase(0, 2);  // "C:x"
    first = false;
    if (part == L"." || part == L"..") continue;
    std::wstring clean = CleanComponent(part);
    if (clean.empty()) continue;
    if (!out.empty()) out.push_back(L'\\');
    out += clean;
  }
  return out;
}

bool IsBelowFolder(std::wstring_view path, std::wstring_view folder) {
  std::vector<std::wstring> p, f;
  if (!FoldComponents(path, p) || !FoldComponents(folder, f)) return false;
  // A rooted folder needs a rooted path and the other way round.
  const bool path_rooted = !path.empty() && IsSeparator(path[0]);
  const bool folder_rooted = !folder.empty() && IsSeparator(folder[0]);
  if (path_rooted != folder_rooted) return false;
  // Equal length would at best be the folder itself, which is not below it; this also keeps p[i]
  // in range in the loop.
  if (p.size() <= f.size()) return false;
  // Whole components are compared, so "C:\outer\x" is not taken to be below "C:\out" as a plain
  // text prefix test would.
  for (size_t i = 0; i < f.size(); ++i)
    if (!text::EqualsNoCase(p[i], f[i])) return false;
  return true;
}

std::wstring TargetPath(std::wstring_view folder, std::wstring_view name) {
  const std::wstring clean = SanitiseEntryName(name);
  if (clean.empty()) return {};
  std::wstring target(folder);
  // An empty folder gets no separator, since a leading one would make the relative target rooted.
  if (!target.empty() && !IsSeparator(target.back())) target.push_back(L'\\');
  target += clean;
  if (!IsBelowFolder(target, folder)) return {};
  return target;
}

}  // namespace basCabEntryName
