/*
 * Grows each line one character at a time and asks the caller's measure whether the next one still
 * fits. WrapLines cuts the text into paragraphs and WrapParagraph appends their lines to one
 * shared list, which Wrap joins.
 */
#include "windows/text_wrap.h"

namespace text_wrap {
namespace {

bool ClosesLine(wchar_t c) {
  static constexpr std::wstring_view kClosing = L"，。！？、；：）」』》,.!?;:)]";
  return kClosing.find(c) != std::wstring_view::npos;
}

void WrapParagraph(std::wstring_view text, int width, const Measure& measure,
                   std::vector<std::wstring>& out) {
  std::wstring line;
  for (wchar_t c : text) {
    // An empty line takes whatever comes, so a width below one character still makes progress. At
    // one unit per character and width 3, "abcd." becomes "abc" and "d.", while "abc." stays
    // whole.
    if (!line.empty() && !ClosesLine(c) && measure(line + c) > width) {
      out.push_back(line);
      line.clear();
    }
    line += c;
  }
  // Pushed even when empty, which keeps blank lines.
  out.push_back(line);
}

}  // namespace

std::vector<std::wstring> WrapLines(std::wstring_view text, int width, const Measure& measure) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find(L'\n', start);
    std::wstring_view paragraph = text.substr(start, end == std::wstring_view::npos
                                                         ? std::wstring_view::npos
                                                         : end - start);
    if (!paragraph.empty() && paragraph.back() == L'\r') paragraph.remove_suffix(1);
    WrapParagraph(paragraph, width, measure, lines);
    if (end == std::wstring_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::wstring Wrap(std::wstring_view text, int width, const Measure& measure) {
  std::wstring joined;
  bool first = true;
  for (const std::wstring& line : WrapLines(text, width, measure)) {
    if (!first) joined += L"\r\n";
    joined += line;
    first = false;
  }
  return joined;
}

}  // namespace text_wrap
