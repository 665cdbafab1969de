#include <windows.h>

#include "foundation/text_helpers.h"

namespace basHelper2 {
namespace {

std::wstring LocaleText(LCTYPE what, const wchar_t* fallback) {
  wchar_t buf[16] = {};
  int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, what, buf, 16);
  return n > 1 ? std::wstring(buf, static_cast<size_t>(n - 1)) : std::wstring(fallback);
}

}  // namespace

// Read each time: the user may change the regional settings while the program runs.
void SystemNumberSeparators(std::wstring& decimal, std::wstring& group) {
  decimal = LocaleText(LOCALE_SDECIMAL, L".");
  group = LocaleText(LOCALE_STHOUSAND, L",");
}

}  // namespace basHelper2
