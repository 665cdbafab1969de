#include "foundation/format_text.h"

#include <vector>

namespace basHelper {

std::wstring FormatText(std::wstring_view text, std::initializer_list<std::wstring_view> values) {
  const std::vector<std::wstring_view> list(values);
  std::wstring out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const wchar_t c = text[at];
    size_t digits_end = at + 1;
    while (digits_end < text.size() && text[digits_end] >= L'0' && text[digits_end] <= L'9')
      ++digits_end;
    if (c != L'%' || digits_end == at + 1) {
      out += c;
      ++at;
      continue;
    }
    // The whole digit run names the value ("%10" is the tenth, never the first
    // and a 0); text put in is not looked at again.
    const std::wstring_view number = text.substr(at + 1, digits_end - at - 1);
    size_t index = 0;
    bool known = number.size() <= 9 && number[0] != L'0';
    if (known)
      for (wchar_t d : number) index = index * 10 + static_cast<size_t>(d - L'0');
    if (known && index >= 1 && index <= list.size())
      out += list[index - 1];
    else
      out.append(text.substr(at, digits_end - at));
    at = digits_end;
  }
  return out;
}

}  // namespace basHelper
