/*
 * Decides whether a file name fits a user's mask text, ignoring case. ParseMaskList turns typed
 * text into a list, MatchesAny offers its non-empty entries to MatchSpec, and MatchSpec cuts an
 * entry at semicolons and hands the pieces to MatchOne. No state is kept between calls.
 */
#include "foundation/mask_match.h"

#include "foundation/text_codec.h"

namespace basMaskMatch {
namespace {

bool SameChar(wchar_t a, wchar_t b) { return a == b || text::UpperChar(a) == text::UpperChar(b); }

// One mask without ";". Greedy with a single back-track point for the last "*":
// linear in practice and never exponential, whatever the mask.
bool MatchOne(std::wstring_view name, std::wstring_view mask) {
  size_t n = 0, m = 0;
  // star is the mask index of the latest "*", and resume the name index where the text after it
  // was last tried. For "aab" against "*ab" the first try fails at n = 1, so resume becomes 1 and
  // the second try matches.
  size_t star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == L'*') {
      star = m++;
      resume = n;
    } else if (m < mask.size() && (mask[m] == L'?' || SameChar(mask[m], name[n]))) {
      ++m;
      ++n;
    } else if (star != std::wstring_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == L'*') ++m;
  return m == mask.size();
}

std::wstring_view Trim(std::wstring_view s) {
  size_t b = s.find_first_not_of(L' ');
  if (b == std::wstring_view::npos) return {};
  size_t e = s.find_last_not_of(L' ');
  return s.substr(b, e - b + 1);
}

}  // namespace

bool MatchSpec(std::wstring_view name, std::wstring_view mask) {
  // MatchOne would demand a dot here, so a name such as README passes only through this shortcut.
  if (mask == L"*.*") return true;
  size_t pos = 0;
  while (pos < mask.size()) {
    while (pos < mask.size() && mask[pos] == L' ') ++pos;
    size_t end = mask.find(L';', pos);
    if (end == std::wstring_view::npos) end = mask.size();
    if (MatchOne(name, mask.substr(pos, end - pos))) return true;
    pos = end + 1;
  }
  return false;
}

std::vector<std::wstring> ParseMaskList(std::wstring_view masks) {
  std::wstring_view t = Trim(masks);
  if (t.empty()) return {std::wstring()};
  std::wstring s(t);
  // Only the first separator found is used: "a; b;c" gives "a" and "b;c", and MatchSpec later
  // splits the second at its semicolon.
  for (std::wstring_view sep : {L"; ", L";", L", ", L",", L" "}) {
    if (s.find(sep) == std::wstring::npos) continue;
    std::wstring joined;
    size_t pos = 0;
    for (size_t at; (at = s.find(sep, pos)) != std::wstring::npos; pos = at + sep.size()) {
      joined.append(s, pos, at - pos);
      joined += L'|';
    }
    joined.append(s, pos, std::wstring::npos);
    s = std::move(joined);
    break;
  }
  std::vector<std::wstring> out;
  size_t pos = 0;
  for (size_t at; (at = s.find(L'|', pos)) != std::wstring::npos; pos = at + 1)
    out.emplace_back(s, pos, at - pos);
  out.emplace_back(s, pos, std::wstring::npos);
  return out;
}

bool MatchesAny(std::wstring_view name, const std::vector<std::wstring>& masks) {
  for (const auto& m : masks)
    if (!m.empty() && MatchSpec(name, m)) return true;
  return false;
}

}  // namespace basMaskMatch
