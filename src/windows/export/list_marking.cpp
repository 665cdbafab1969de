#include "windows/export/list_marking.h"

#include <algorithm>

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
      unfolded_(plain_ && std::all_of(lower_keyword_.begin(), lower_keyword_.end(),
                                      FoldsOnlyFromItself)) {}

bool cKeywordMatcher::Matches(std::wstring_view cell) const {
  if (unfolded_ && !whole_) return cell.find(lower_keyword_) != std::wstring_view::npos;
  // basPathPattern::LowerPath's fold, into one buffer for every cell.
  folded_.resize(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) folded_[i] = Fold(cell[i]);
  const std::wstring& folded = folded_;
  if (whole_) return folded == lower_keyword_;
  // Without pattern characters "*keyword*" is a plain search.
  if (plain_) return folded.find(lower_keyword_) != std::wstring::npos;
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
