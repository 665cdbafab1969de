/*
 * Converts between wide strings and code page 936 through iconv. Both directions share one pair of
 * descriptors behind one mutex, since a descriptor carries conversion state and must not be used
 * by two threads at once. Text goes through one character at a time, so a failure costs a single
 * '?' and the rest still converts.
 */
#include <iconv.h>

#include <cerrno>
#include <mutex>

#include "foundation/text_codec.h"

namespace text {
namespace {

// glibc's CP936 table is the same GBK mapping the platform uses for 936.
struct Converter {
  iconv_t to_ansi = iconv_open("CP936", "WCHAR_T");
  iconv_t from_ansi = iconv_open("WCHAR_T", "CP936");
  std::mutex lock;
};

Converter& Conv() {
  // Built on the first call, which the language makes thread-safe.
  static Converter c;
  return c;
}

}  // namespace

std::string ToAnsi(std::wstring_view s) {
  std::string out;
  auto& c = Conv();
  std::lock_guard<std::mutex> g(c.lock);
  // A call without buffers puts the descriptor back in its initial state.
  iconv(c.to_ansi, nullptr, nullptr, nullptr, nullptr);
  for (size_t i = 0; i < s.size(); ++i) {
    wchar_t ch = s[i];
    char buf[8];
    char* in = reinterpret_cast<char*>(&ch);
    size_t inleft = sizeof(wchar_t);
    char* o = buf;
    size_t oleft = sizeof(buf);
    if (iconv(c.to_ansi, &in, &inleft, &o, &oleft) == static_cast<size_t>(-1)) {
      // Clears what the failed character may have left behind before the next one.
      iconv(c.to_ansi, nullptr, nullptr, nullptr, nullptr);
      out += '?';
    } else {
      out.append(buf, static_cast<size_t>(o - buf));
    }
  }
  return out;
}

std::wstring FromAnsi(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  auto& c = Conv();
  std::lock_guard<std::mutex> g(c.lock);
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    // Lead byte: try the pair; an invalid or cut pair gives one '?'.
    size_t len = (b >= 0x81 && b <= 0xFE && i + 1 < s.size()) ? 2 : 1;
    wchar_t wc = 0;
    char* in = const_cast<char*>(s.data() + i);
    size_t inleft = len;
    char* o = reinterpret_cast<char*>(&wc);
    size_t oleft = sizeof(wchar_t);
    iconv(c.from_ansi, nullptr, nullptr, nullptr, nullptr);
    // The pair counts only when both bytes were consumed. A rejected pair is skipped whole, while
    // a lead byte at the very end has length 1 and skips just itself.
    if (len == 2 && iconv(c.from_ansi, &in, &inleft, &o, &oleft) != static_cast<size_t>(-1) &&
        inleft == 0) {
      out += wc;
      i += 2;
    } else if (b == 0x80) {
      out += L'\x20AC';  // 936 maps 0x80 to the euro sign
      ++i;
    } else {
      out += L'?';
      i += len;
    }
  }
  return out;
}

}  // namespace text
