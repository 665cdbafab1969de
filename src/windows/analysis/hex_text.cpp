#include "windows/analysis/hex_text.h"

#include <algorithm>
#include <string_view>

#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace analysis_text {
namespace {

// Only the visible ASCII characters stand as themselves: a control code
// or DEL would be drawn by the text box as a box or not at all.
bool Printable(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

}  // namespace

std::wstring GetPreviewText(const uint8_t* bytes, size_t size) {
  try {
    if (!bytes || size == 0) return L"";
    const std::wstring text = text::FromAnsi(
        std::string_view(reinterpret_cast<const char*>(bytes), std::min(size, kPreviewBytes)));
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
      if (c == L'\0')
        out += L"{0}";
      else
        out += c;
    }
    return out;
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.Preview)");
    return L"";
  }
}

std::wstring GetHexText(const uint8_t* bytes, size_t size) {
  static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  try {
    if (!bytes) return L"";
    const size_t n = std::min(size, kHexDumpBytes);
    std::wstring out;
    // Three characters a byte, one more for its character column and two per line break.
    out.reserve(n * 4 + (n / 16) * 2);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
      out += L' ';
      if (i % 16 == 15) {
        for (size_t j = i - 15; j <= i; ++j)
          out += Printable(bytes[j]) ? static_cast<wchar_t>(bytes[j]) : L'.';
        out += L"\r\n";
      }
    }
    return out;
  } catch (...) {
    basCoreEngine::LogCaught(L"(PH.Hex)");
    return L"";
  }
}

}  // namespace analysis_text
