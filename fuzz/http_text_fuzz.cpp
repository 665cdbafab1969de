// The HTTP client's URL and text helpers over arbitrary text: URL splitting,
// both percent-encodings (checked by decoding them back), the searches and the
// query splitting. Bytes above 0x7F become a few characters that matter here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "update/http_base.h"

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Undoes the encoding: "%XX" gives a byte, "+" a space (mode 1), other
// characters themselves. Traps on anything the encoder must not produce.
std::string Decode(const std::wstring& encoded, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const wchar_t c = encoded[i];
    if (c == L'%') {
      if (i + 2 >= encoded.size()) __builtin_trap();
      const int hi = HexValue(encoded[i + 1]), lo = HexValue(encoded[i + 2]);
      if (hi < 0 || lo < 0) __builtin_trap();
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == L'+' && plus_is_space) {
      out += ' ';
    } else {
      if (!cHTTPBase::IsSafeCharacter(static_cast<uint32_t>(c))) __builtin_trap();
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const wchar_t kHigh[] = {L'中', L'é', L'€', L'\0', L'?', L'&', L'=', L':'};
  std::wstring text;
  for (size_t i = 0; i < size; ++i)
    text += data[i] < 0x80 ? static_cast<wchar_t>(data[i]) : kHigh[data[i] % 8];

  int32_t port = 0;
  std::wstring host, folder, path, query;
  if (cHTTPBase::ParseURL(text, port, host, folder, path, query)) {
    if (path.empty() || path[0] != L'/') __builtin_trap();
    if (!host.empty() && host.find(L'.') == std::wstring::npos) __builtin_trap();
    if (!host.empty() && path.find(L'?') != std::wstring::npos) __builtin_trap();
  } else if (text.find(L'/') != std::wstring::npos && text.find(L':') == std::wstring::npos) {
    __builtin_trap();  // only a missing "/" or a port beyond 32 bits fails
  }

  if (Decode(cHTTPBase::URLEncode(text, 2), false) != text::ToUtf8(text)) __builtin_trap();
  if (Decode(cHTTPBase::URLEncode(text, 1), true) != text::ToAnsi(text)) __builtin_trap();

  const int32_t start = size > 0 ? data[0] % 8 : 0;
  const std::wstring target = text.substr(text.size() / 2, 2);
  const int32_t at = cHTTPBase::Trace(start, text, target);
  if (at != 0 && (at <= start || static_cast<size_t>(at) > text.size())) __builtin_trap();
  if (!cHTTPBase::StartsWith(text, text.substr(0, text.size() / 3))) __builtin_trap();

  std::vector<std::optional<cKeyValue>> parts;
  if (cHTTPBase::ParseKeyValues(text, parts) && !text.empty()) {
    size_t amps = 0;
    for (wchar_t c : text) amps += c == L'&';
    if (parts.size() != amps + 1) __builtin_trap();
  }
  (void)cHTTPBase::TrimText(text);
  return 0;
}
