#include "windows/export/list_marking.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/text_codec.h"

namespace basHelper {
namespace {

// text::LowerChar, with the letters it leaves alone (ASCII other than A-Z, and
// everything from 0x430 below the full-width letters, Chinese included)
// answered here: the marking folds every character it compares.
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

// The other character that lower-cases to c, or c when there is none: the
// case fold pairs each changed character with exactly one other.
wchar_t OtherCase(wchar_t c) {
  const wchar_t upper = text::UpperChar(c);
  return upper != c && Fold(upper) == c ? upper : c;
}

}  // namespace

cKeywordMatcher::cKeywordMatcher(std::wstring_view keyword, bool whole_cell)
    : whole_(whole_cell),
      lower_keyword_(basPathPattern::LowerPath(keyword)),
      pattern_(L"*" + std::wstring(keyword) + L"*"),
      plain_(lower_keyword_.find_first_of(L"*?#[") == std::wstring::npos),
      unfolded_(plain_ &&
                std::all_of(lower_keyword_.begin(), lower_keyword_.end(), FoldsOnlyFromItself)),
      first_other_(lower_keyword_.empty() ? 0 : OtherCase(lower_keyword_.front())),
      last_other_(lower_keyword_.empty() ? 0 : OtherCase(lower_keyword_.back())) {}

namespace {

// Whether the keyword's characters between its first and last stand at t on.
template <bool kFold>
inline bool InnerMatches(const wchar_t* t, const wchar_t* k, size_t n) {
  for (size_t j = 1; j + 1 < n; ++j)
    if ((kFold ? Fold(t[j]) : t[j]) != k[j]) return false;
  return true;
}

#if defined(__SSE2__)
constexpr size_t kLanes = 16 / sizeof(wchar_t);

inline __m128i Spread(wchar_t c) {
  if constexpr (sizeof(wchar_t) == 2) return _mm_set1_epi16(static_cast<short>(c));
  return _mm_set1_epi32(static_cast<int>(c));
}
inline __m128i Equal(__m128i a, __m128i b) {
  if constexpr (sizeof(wchar_t) == 2) return _mm_cmpeq_epi16(a, b);
  return _mm_cmpeq_epi32(a, b);
}
struct Ends {
  __m128i first, first_other, last, last_other;
};

// One bit per place of the block at head (the lowest byte bit of its
// character) where the first character and the one at tail can be the
// keyword's first and last.
template <bool kFold>
inline uint32_t BlockHits(const wchar_t* head, const wchar_t* tail, const Ends& e) {
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head));
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
  __m128i first = Equal(h, e.first), last = Equal(t, e.last);
  if constexpr (kFold) {
    first = _mm_or_si128(first, Equal(h, e.first_other));
    last = _mm_or_si128(last, Equal(t, e.last_other));
  }
  constexpr uint32_t kLaneBits = sizeof(wchar_t) == 2 ? 0x5555u : 0x1111u;
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(first, last))) & kLaneBits;
}
#endif

}  // namespace

// Places where a window starts whose first and last characters can be the
// keyword's are found 16 bytes of characters at a time where the processor
// has vectors; only those places are compared whole. With kFold characters
// are compared by their lower case and the ends by both characters that fold
// to them, so a cell is never lower-cased as a whole.
template <bool kFold>
bool cKeywordMatcher::Contains(std::wstring_view text) const {
  const size_t n = lower_keyword_.size();
  if (n == 0) return true;
  if (text.size() < n) return false;
  const wchar_t* k = lower_keyword_.data();
  const wchar_t* t = text.data();
  const size_t starts = text.size() - n + 1;
#if defined(__SSE2__)
  if (starts >= kLanes) {
    const Ends ends{Spread(k[0]), Spread(first_other_), Spread(k[n - 1]), Spread(last_other_)};
    // The places of the set bits of a mask whose bit 0 stands for place i.
    auto confirm = [&](size_t i, uint32_t hits) {
      for (; hits; hits &= hits - 1)
        if (InnerMatches<kFold>(t + i + static_cast<size_t>(__builtin_ctz(hits)) / sizeof(wchar_t),
                                k, n))
          return true;
      return false;
    };
    // Two blocks a step, then one, then a last one that overlaps the one before.
    size_t i = 0;
    for (; i + 2 * kLanes <= starts; i += 2 * kLanes) {
      const uint32_t hits = BlockHits<kFold>(t + i, t + i + n - 1, ends) |
                            BlockHits<kFold>(t + i + kLanes, t + i + kLanes + n - 1, ends) << 16;
      if (hits && confirm(i, hits)) return true;
    }
    if (i + kLanes <= starts) {
      const uint32_t hits = BlockHits<kFold>(t + i, t + i + n - 1, ends);
      if (hits && confirm(i, hits)) return true;
      i += kLanes;
    }
    if (i < starts) {
      const size_t at = starts - kLanes;
      const uint32_t hits = BlockHits<kFold>(t + at, t + at + n - 1, ends);
      if (hits && confirm(at, hits)) return true;
    }
    return false;
  }
#endif
  auto is = [](wchar_t c, wchar_t one, wchar_t other) { return c == one || (kFold && c == other); };
  for (size_t i = 0; i < starts; ++i)
    if (is(t[i], k[0], first_other_) && is(t[i + n - 1], k[n - 1], last_other_) &&
        InnerMatches<kFold>(t + i, k, n))
      return true;
  return false;
}

bool cKeywordMatcher::Matches(std::wstring_view cell) const {
  if (plain_ && !whole_) return unfolded_ ? Contains<false>(cell) : Contains<true>(cell);
  const size_t n = lower_keyword_.size();
  if (whole_)
    return cell.size() == n &&
           std::equal(cell.begin(), cell.end(), lower_keyword_.begin(),
                      [](wchar_t c, wchar_t k) { return Fold(c) == k; });
  // basPathPattern::LowerPath's fold, into one buffer for every cell.
  folded_.resize(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) folded_[i] = Fold(cell[i]);
  return pattern_.Matches(folded_);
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
  // A row's next cell is read before its current one is searched: a list that
  // keeps its texts in memory then fetches one while the other is searched. A
  // row that matches before its last column leaves that one read unused. The
  // two cells take turns in two places, each text made where it stays.
  struct Cell {
    std::wstring text;
    Cell(const IListRows& list, int32_t row, int32_t column)
        : text(list.SubItemText(row, column)) {}
  };
  std::optional<Cell> cells[2];
  for (int32_t r = 0; r < rows; ++r) {
    const int16_t columns = list.ColumnCount();
    bool matched = false;
    if (columns > 0) cells[0].emplace(list, r, 0);
    for (int16_t c = 0; c < columns && !matched; ++c) {
      if (c + 1 < columns) cells[(c + 1) & 1].emplace(list, r, c + 1);
      matched = matcher.Matches(cells[c & 1]->text);
    }
    if (list.ItemChecked(r) != matched) list.SetItemChecked(r, matched);
    if (matched && !list.ItemSelected(r)) list.SetItemSelected(r, true);
  }
}

}  // namespace basHelper
