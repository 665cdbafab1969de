/*
 * Converts between UTF-16 text and UTF-8 bytes with ConvertINetString from mlang.dll. Both methods
 * pass a worst-case buffer size to Convert, which checks the outcome and trims the buffer to the
 * bytes written.
 */
#include <windows.h>

#include "foundation/error_log.h"
#include "update/utf8_conversion.h"

namespace {

constexpr DWORD kUtf16CodePage = 1200;
constexpr DWORD kUtf8CodePage = 65001;

// ConvertINetString of the multi-language library, loaded on first use.
using ConvertINetStringFn = HRESULT(WINAPI*)(DWORD* mode, DWORD source_code_page,
                                             DWORD target_code_page, const char* source,
                                             int* source_size, char* target, int* target_size);

ConvertINetStringFn Converter() {
  // Runs once. A failed load is remembered as null, so every later conversion raises the error
  // too; the library is never released, which keeps the pointer valid.
  static const ConvertINetStringFn fn = [] {
    HMODULE mlang = LoadLibraryW(L"mlang.dll");
    return mlang ? reinterpret_cast<ConvertINetStringFn>(
                       reinterpret_cast<void*>(GetProcAddress(mlang, "ConvertINetString")))
                 : nullptr;
  }();
  return fn;
}

// Converts source bytes into a buffer of capacity bytes; raises error 104 on failure.
std::vector<uint8_t> Convert(DWORD from, DWORD to, const void* source, size_t source_bytes,
                             size_t capacity) {
  std::vector<uint8_t> out(capacity);
  ConvertINetStringFn fn = Converter();
  DWORD mode = 0;
  int in_size = static_cast<int>(source_bytes);
  int out_size = static_cast<int>(capacity);
  // Only S_OK counts: S_FALSE, though a success code, raises the error as well.
  if (!fn || fn(&mode, from, to, static_cast<const char*>(source), &in_size,
                reinterpret_cast<char*>(out.data()), &out_size) != S_OK ||
      out_size < 0 || static_cast<size_t>(out_size) > capacity)
    errors::Raise(cUTF82::kConversionFailed, L"ConvertINetString");
  out.resize(static_cast<size_t>(out_size));
  return out;
}

}  // namespace

std::vector<uint8_t> cUTF82::StringToUTF8(std::wstring_view text) const {
  if (text.empty()) return {};
  // A UTF-16 unit needs at most 3 bytes; a surrogate pair needs 4 for its two units.
  return Convert(kUtf16CodePage, kUtf8CodePage, text.data(), text.size() * sizeof(wchar_t),
                 text.size() * 3);
}

std::wstring cUTF82::UTF8ToString(const std::vector<uint8_t>& bytes) const {
  if (bytes.empty()) return {};
  // Each UTF-8 byte yields at most one 2-byte unit.
  const std::vector<uint8_t> wide =
      Convert(kUtf8CodePage, kUtf16CodePage, bytes.data(), bytes.size(), bytes.size() * 2);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size() / sizeof(wchar_t));
}
