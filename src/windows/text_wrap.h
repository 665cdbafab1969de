// Breaking a text into lines that fit a width, for Chinese texts without
// spaces: a line ends before the character that would overflow, except that
// closing punctuation stays on the line it closes. Existing line breaks
// (CR LF or LF) are kept. Portable: the caller measures.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace text_wrap {

using Measure = std::function<int(std::wstring_view)>;

std::vector<std::wstring> WrapLines(std::wstring_view text, int width, const Measure& measure);
// The lines joined by CR LF.
std::wstring Wrap(std::wstring_view text, int width, const Measure& measure);

}  // namespace text_wrap
