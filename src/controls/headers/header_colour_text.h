// Colours the banners take as text: the decimal number of a colour
// (0x00BBGGRR), e.g. "255" for red. Portable.
#pragma once
#include <cstdint>
#include <string_view>

namespace controls {

// The colour a decimal text names: blanks around it are allowed, a fraction
// rounds to the nearest integer (halves to even). Any other text raises a type
// mismatch (13); a number outside 32 bits raises overflow (6).
uint32_t ColourFromDecimalText(std::wstring_view text);

}  // namespace controls
