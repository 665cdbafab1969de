// Message and key templates with numbered placeholders ("%1", "%2", ...).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace basHelper {

// Every "%n" replaced by the n-th value (counting from 1) in one pass from the
// left: the whole digit run is the number ("%10" is the tenth value), and text
// put in is not searched again. Placeholders without a value stay.
std::wstring FormatText(std::wstring_view text, std::initializer_list<std::wstring_view> values);

}  // namespace basHelper
