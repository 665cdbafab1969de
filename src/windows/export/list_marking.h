// The find rule of the list windows and the "tick every match" marking.
//
// A cell matches a keyword when, both lower-cased, the cell fits the pattern
// "*" + keyword + "*" (the program's one matcher, basPathPattern: "?", "*",
// "#", "[list]", "[!list]"; an unclosed "[" stands for itself, a falling
// range matches nothing), or, for a whole-cell search, equals the keyword.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/path_pattern.h"
#include "windows/export/list_rows.h"

namespace basHelper {

class cKeywordMatcher {
 public:
  cKeywordMatcher(std::wstring_view keyword, bool whole_cell);
  bool Matches(std::wstring_view cell) const;
  // Any column of the row from the first (column < 0), or that one column.
  bool RowMatches(const IListRows& list, int32_t row, int32_t column = -1) const;

 private:
  bool whole_;
  std::wstring lower_keyword_;
  basPathPattern::CompiledPattern pattern_;
  bool plain_;
  bool unfolded_;                // plain, and no cell character folds to one of the keyword's
  wchar_t first_other_;          // the other character that folds to the keyword's first
  wchar_t last_other_;           // and to its last (themselves when none)
  mutable std::wstring folded_;  // a cell lower-cased for a pattern; one matcher per thread

  // Whether the plain keyword stands in the text, compared by lower case
  // (kFold) or as it stands. A list's cells are short, so a library search
  // would spend more on its calls than on the cell.
  template <bool kFold>
  bool Contains(std::wstring_view text) const;
};

// The first row after `after` (-1: from the first row) whose cell matches;
// column_choice 0 tests every column, n >= 1 column n - 1. -1 when none.
int32_t FindNextMatchingRow(const IListRows& list, int32_t after, int32_t column_choice,
                            std::wstring_view keyword, bool whole_cell);

// Ticks and selects every row with the keyword in any column (partial rule);
// unticks the others and leaves their selection. A tick that is already
// right is left alone, so only changed rows report a change.
void MarkMatchingItems(IListRows& list, std::wstring_view keyword);

}  // namespace basHelper
