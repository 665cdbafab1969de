/*
 * Lets the system complete the path, then unfolds short names; a step that fails returns the best
 * form reached so far.
 */
#include <windows.h>

#include "foundation/full_path.h"

namespace os {

std::wstring FullPath(std::wstring_view path) {
  const std::wstring p(path);
  DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return p;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  // Success gives the length without the closing null, so n or more means the path did not fit.
  if (n == 0 || n >= full.size()) return p;
  full.resize(n);
  DWORD m = GetLongPathNameW(full.c_str(), nullptr, 0);
  if (m == 0) return full;  // missing: nothing to unfold
  std::wstring long_form(m, L'\0');
  m = GetLongPathNameW(full.c_str(), long_form.data(), m);
  if (m == 0 || m >= long_form.size()) return full;
  long_form.resize(m);
  return long_form;
}

}  // namespace os
