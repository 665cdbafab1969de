/*
 * Converts between wide strings and code page 936 with the Windows API, in two calls: the first
 * measures, the second fills a string of that size. Lengths are passed explicitly, so NULs inside
 * the text are converted too.
 */
#include <windows.h>

#include "foundation/text_codec.h"

namespace text {

std::string ToAnsi(std::wstring_view s) {
  // The API treats a length of 0 as an error, so empty text returns early.
  if (s.empty()) return {};
  int n = WideCharToMultiByte(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring FromAnsi(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kAnsiCodePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

}  // namespace text
