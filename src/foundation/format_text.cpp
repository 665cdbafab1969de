#include "foundation/format_text.h"

namespace basHelper {

std::wstring FormatText(std::wstring_view text, std::initializer_list<std::wstring_view> values) {
  std::wstring out(text);
  int number = 0;
  for (std::wstring_view value : values) {
    const std::wstring mark = L"%" + std::to_wstring(++number);
    std::wstring next;
    size_t from = 0;
    for (size_t at; (at = out.find(mark, from)) != std::wstring::npos; from = at + mark.size()) {
      next.append(out, from, at - from);
      next += value;
    }
    next.append(out, from, std::wstring::npos);
    out.swap(next);
  }
  return out;
}

}  // namespace basHelper
