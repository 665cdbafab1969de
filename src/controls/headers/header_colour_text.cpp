/*
 * Turns decimal text into a colour in three steps: trim blanks and tabs, check each character,
 * then convert and test the range.
 */
#include "controls/headers/header_colour_text.h"

#include <cmath>
#include <cwchar>
#include <string>

#include "foundation/error_log.h"

namespace controls {

uint32_t ColourFromDecimalText(std::wstring_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == L' ' || text[a] == L'\t')) ++a;
  while (b > a && (text[b - 1] == L' ' || text[b - 1] == L'\t')) --b;
  const std::wstring digits(text.substr(a, b - a));
  bool number = !digits.empty();
  bool seen_digit = false, seen_point = false;
  for (size_t i = 0; i < digits.size() && number; ++i) {
    const wchar_t c = digits[i];
    if (c >= L'0' && c <= L'9') {
      seen_digit = true;
    } else if (c == L'.' && !seen_point) {
      // One point and a leading sign are allowed, so "1e3" and "0x10" fail before wcstod could
      // accept them.
      seen_point = true;
    } else if (!((c == L'-' || c == L'+') && i == 0)) {
      number = false;
    }
  }
  // Refuses "-" and ".", which pass the loop without a digit.
  if (!number || !seen_digit) errors::Raise(errors::kTypeMismatch, L"Type mismatch");
  const double value = std::nearbyint(std::wcstod(digits.c_str(), nullptr));
  if (value < -2147483648.0 || value > 2147483647.0) errors::Raise(errors::kOverflow, L"Overflow");
  // Negative numbers keep their bit pattern: -2147483633 becomes 0x8000000F.
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

}  // namespace controls
