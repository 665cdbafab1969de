// Message and key templates with numbered placeholders ("%1", "%2", ...).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace basHelper {

// Every "%n" replaced by the n-th value (counting from 1), exact case, one value
// after the other on the result so far: "%1" goes before "%10" is looked at, and
// a placeholder inside an earlier value is replaced in its turn. Placeholders
// without a value stay.
std::wstring FormatText(std::wstring_view text, std::initializer_list<std::wstring_view> values);

}  // namespace basHelper
