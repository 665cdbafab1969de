// cUTF82: text to UTF-8 bytes and back through the multi-language library's
// ConvertINetString (Win32 only). A failed conversion raises error 104
// (errors::KorvantaError) to the caller.
#pragma once
#include <cstdint>
#include <string_view>
#include <string>
#include <vector>

class cUTF82 {
 public:
  static constexpr int32_t kConversionFailed = 104;

  std::wstring UTF8ToString(const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> StringToUTF8(std::wstring_view text) const;
};
