// Texts and paths written into a cmd batch file.
#pragma once
#include <string>
#include <string_view>

namespace basHelper2 {

// The text as cmd gives it back from a batch line: cmd expands "%" in every
// part of a batch line, inside quotes too, so each one is doubled.
inline std::wstring BatchText(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'%') out += L'%';
    out += c;
  }
  return out;
}

// A path in double quotes for a batch line.
inline std::wstring BatchQuoted(std::wstring_view path) { return L"\"" + BatchText(path) + L"\""; }

}  // namespace basHelper2
