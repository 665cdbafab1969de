// Text conversions at file and format boundaries. Text lives in memory as
// std::wstring; ANSI bytes are always code page 936, named explicitly, never
// the system's current code page.
#pragma once
#include <string>
#include <string_view>

namespace text {

constexpr unsigned kAnsiCodePage = 936;

// Unicode -> code page 936 bytes; characters 936 cannot hold become '?'.
std::string ToAnsi(std::wstring_view s);
// Code page 936 bytes -> Unicode; bytes 936 cannot map become '?'.
std::wstring FromAnsi(std::string_view s);

// UTF-8 (portable, no platform call).
std::string ToUtf8(std::wstring_view s);
std::wstring FromUtf8(std::string_view s);

// Upper/lower case without regard to locale: ASCII plus the Latin-1, Greek
// and Cyrillic letters the platform's case-insensitive compare folds too.
wchar_t LowerChar(wchar_t c);
wchar_t UpperChar(wchar_t c);
std::wstring Lower(std::wstring_view s);
std::wstring Upper(std::wstring_view s);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
// 0-based index of needle in hay at or after start, ignoring case; npos when absent.
size_t FindNoCase(std::wstring_view hay, std::wstring_view needle, size_t start = 0);
bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix);
bool EndsWithNoCase(std::wstring_view s, std::wstring_view suffix);

}  // namespace text
