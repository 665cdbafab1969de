/*
 * Converts between wide strings and UTF-8 by hand, and folds letter case through fixed code ranges
 * without asking the locale. The two UTF-8 functions work on code points and join or split
 * surrogate pairs where wchar_t has two bytes. The case-blind compares rest on LowerChar, which
 * maps one character to one character, so lengths never change and positions found stay valid in
 * the original text. Nothing here keeps state between calls.
 */
#include "foundation/text_codec.h"

namespace text {

std::string ToUtf8(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = static_cast<uint32_t>(s[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
        uint32_t lo = static_cast<uint32_t>(s[i + 1]);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // Each half carries ten bits above U+10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
          // 0x1F600.
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          ++i;
        }
      }
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Stays U+FFFD unless a byte or a whole sequence decodes, so bad input leaves a visible mark.
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 1;
      } else {
        // The shift keeps just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. E4 BD A0 starts as 4, becomes 0x13D, then 0x4F60.
        uint32_t v = b & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          unsigned char cb = static_cast<unsigned char>(s[i + k]);
          if ((cb & 0xC0) != 0x80) { ok = false; break; }
          v = (v << 6) | (cb & 0x3F);
        }
        // A broken sequence consumes its first byte alone, so a valid character right after it is
        // still read.
        if (ok) c = v; else len = 1;
      }
    }
    i += len;
    if constexpr (sizeof(wchar_t) == 2) {
      if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        continue;
      }
    }
    out += static_cast<wchar_t>(c);
  }
  return out;
}

wchar_t LowerChar(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c < 0xC0) return c;
  // The exclusions are the multiplication sign 0xD7 and the gap at 0x3A2 in the Greek capitals;
  // neither has a lower-case partner 32 places on.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return static_cast<wchar_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<wchar_t>(c + 80);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<wchar_t>(c + 32);  // full-width A-Z
  return c;
}

wchar_t UpperChar(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 32);
  if (c < 0xE0) return c;
  // The division sign 0xF7 and the final sigma 0x3C2 stay as they are; subtracting 32 from the
  // sigma would land on the gap 0x3A2.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return static_cast<wchar_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<wchar_t>(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<wchar_t>(c - 32);
  return c;
}

std::wstring Lower(std::wstring_view s) {
  std::wstring r(s);
  for (auto& c : r) c = LowerChar(c);
  return r;
}

std::wstring Upper(std::wstring_view s) {
  std::wstring r(s);
  for (auto& c : r) c = UpperChar(c);
  return r;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

size_t FindNoCase(std::wstring_view hay, std::wstring_view needle, size_t start) {
  // An empty needle matches at start itself, up to and including the end of hay.
  if (needle.empty()) return start <= hay.size() ? start : std::wstring_view::npos;
  if (hay.size() < needle.size()) return std::wstring_view::npos;
  wchar_t first = LowerChar(needle[0]);
  for (size_t i = start; i + needle.size() <= hay.size(); ++i) {
    if (LowerChar(hay[i]) != first) continue;
    size_t k = 1;
    while (k < needle.size() && LowerChar(hay[i + k]) == LowerChar(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::wstring_view::npos;
}

bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
  // The size test must come first: it keeps a short text from being compared with a longer prefix.
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::wstring_view s, std::wstring_view suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace text
