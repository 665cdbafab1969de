// File-name masks as the shell matches them: "*" any run of characters, "?"
// exactly one character, letters compared without regard to case. One mask text
// may hold several masks separated by ";" (blanks before each are skipped), and
// "*.*" matches every name, dot or not.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace basMaskMatch {

// True when the name matches the mask text (PathMatchSpec rules).
bool MatchSpec(std::wstring_view name, std::wstring_view mask);

// Splits a user's mask text into a list: trimmed, then split at the first
// separator it holds among "; ", ";", ", ", ",", " " (in that order of
// preference). An empty text gives one empty mask; empty items stay.
std::vector<std::wstring> ParseMaskList(std::wstring_view masks);

// True when the name matches one of the non-empty masks of the list.
bool MatchesAny(std::wstring_view name, const std::vector<std::wstring>& masks);

}  // namespace basMaskMatch
