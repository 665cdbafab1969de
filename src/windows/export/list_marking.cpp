#include "windows/export/list_marking.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "foundation/text_codec.h"

namespace basHelper {
namespace {

// text::LowerChar, with the letters it leaves alone (ASCII other than A-Z, and
// everything from 0x430 below the full-width letters, Chinese included)
// answered here: the marking folds every cell of a list.
inline wchar_t Fold(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  if (c >= 0x430 && c < 0xFF21) return c;
  return text::LowerChar(c);
}

// True when no character folds to c other than c itself: a keyword of such
// characters is found in a cell as it stands (Chinese words, digits, marks).
inline bool FoldsOnlyFromItself(wchar_t c) {
  if (c < 0x80) return c < L'a' || c > L'z';
  return c >= 0x3000 && c < 0xFF00;
}

}  // namespace

cKeywordMatcher::cKeywordMatcher(std::wstring_view keyword, bool whole_cell)
    : whole_(whole_cell),
      lower_keyword_(basPathPattern::LowerPath(keyword)),
      pattern_(L"*" + std::wstring(keyword) + L"*"),
      plain_(lower_keyword_.find_first_of(L"*?#[") == std::wstring::npos),
      unfolded_(plain_ &&
                std::all_of(lower_keyword_.begin(), lower_keyword_.end(), FoldsOnlyFromItself)) {}

// Places where a window starts whose first and last characters are the
// keyword's are found 16 bytes of characters at a time (one vector compare
// each where the processor has them); only those are compared whole.
bool cKeywordMatcher::Contains(std::wstring_view text) const {
  const size_t n = lower_keyword_.size();
  if (n == 0) return true;
  if (text.size() < n) return false;
  const wchar_t* k = lower_keyword_.data();
  const wchar_t* t = text.data();
  const size_t starts = text.size() - n + 1;
  auto whole_at = [&](size_t i) { return std::equal(k + 1, k + n, t + i + 1); };

  using Lane = std::conditional_t<sizeof(wchar_t) == 2, uint16_t, uint32_t>;
  static_assert(sizeof(Lane) == sizeof(wchar_t));
  constexpr size_t kLanes = 16 / sizeof(Lane);
  typedef Lane Block __attribute__((vector_size(kLanes * sizeof(Lane))));
  if (starts < kLanes) {
    for (size_t i = 0; i < starts; ++i)
      if (t[i] == k[0] && t[i + n - 1] == k[n - 1] && whole_at(i)) return true;
    return false;
  }
  const Block first = Block{} + static_cast<Lane>(k[0]);
  const Block last = Block{} + static_cast<Lane>(k[n - 1]);
  // Vectors go out through a reference: returned by value they would change
  // the calling convention on processors without vector registers.
  using Mask = decltype(first == last);
  auto hits = [&](size_t i, Mask& hit) {
    Block head, tail;
    std::memcpy(&head, t + i, sizeof head);
    std::memcpy(&tail, t + i + n - 1, sizeof tail);
    hit = (head == first) & (tail == last);
  };
  auto any = [](const auto& hit) {
    uint64_t words[2];
    static_assert(sizeof hit == sizeof words);
    std::memcpy(words, &hit, sizeof words);
    return (words[0] | words[1]) != 0;
  };
  auto confirm = [&](size_t i, const auto& hit) {
    for (size_t j = 0; j < kLanes; ++j)
      if (hit[j] && whole_at(i + j)) return true;
    return false;
  };
  // Two blocks a step, then one, then a last one that overlaps the one before.
  size_t i = 0;
  Mask a, b;
  for (; i + 2 * kLanes <= starts; i += 2 * kLanes) {
    hits(i, a);
    hits(i + kLanes, b);
    if (any(a | b) && (confirm(i, a) || confirm(i + kLanes, b))) return true;
  }
  if (i + kLanes <= starts) {
    hits(i, a);
    if (any(a) && confirm(i, a)) return true;
    i += kLanes;
  }
  if (i < starts) {
    hits(starts - kLanes, a);
    if (any(a) && confirm(starts - kLanes, a)) return true;
  }
  return false;
}

bool cKeywordMatcher::Matches(std::wstring_view cell) const {
  if (unfolded_ && !whole_) return Contains(cell);
  // basPathPattern::LowerPath's fold, into one buffer for every cell.
  folded_.resize(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) folded_[i] = Fold(cell[i]);
  const std::wstring& folded = folded_;
  if (whole_) return folded == lower_keyword_;
  // Without pattern characters "*keyword*" is a plain search.
  if (plain_) return Contains(folded);
  return pattern_.Matches(folded);
}

bool cKeywordMatcher::RowMatches(const IListRows& list, int32_t row, int32_t column) const {
  if (column >= 0) return Matches(list.SubItemText(row, column));
  const int16_t columns = list.ColumnCount();
  for (int16_t i = 0; i < columns; ++i)
    if (Matches(list.SubItemText(row, i))) return true;
  return false;
}

int32_t FindNextMatchingRow(const IListRows& list, int32_t after, int32_t column_choice,
                            std::wstring_view keyword, bool whole_cell) {
  const int32_t rows = list.Count();
  if (column_choice < 0 || column_choice > list.ColumnCount()) return -1;
  const cKeywordMatcher matcher(keyword, whole_cell);
  for (int32_t r = std::max(after + 1, 0); r < rows; ++r)
    if (matcher.RowMatches(list, r, column_choice - 1)) return r;
  return -1;
}

void MarkMatchingItems(IListRows& list, std::wstring_view keyword) {
  const cKeywordMatcher matcher(keyword, false);
  const int32_t rows = list.Count();
  for (int32_t r = 0; r < rows; ++r) {
    const bool matched = matcher.RowMatches(list, r);
    if (list.ItemChecked(r) != matched) list.SetItemChecked(r, matched);
    if (matched && !list.ItemSelected(r)) list.SetItemSelected(r, true);
  }
}

}  // namespace basHelper
