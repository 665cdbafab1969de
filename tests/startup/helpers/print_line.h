// The helpers' output: one line of text as UTF-8 on standard output, flushed
// so that the test reading it sees it at once.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

inline void PrintLine(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), size, nullptr, nullptr);
  std::fputs(bytes.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
