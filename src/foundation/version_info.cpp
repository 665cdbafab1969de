/*
 * Builds two fixed-format texts from numbers alone, without any platform call: a string-table key
 * and a version text.
 */
#include "foundation/version_info.h"

#include <cstdio>

namespace basFileVerInfo {

std::wstring TranslationKey(uint16_t language, uint16_t code_page) {
  const uint32_t key = (static_cast<uint32_t>(language) << 16) | code_page;
  // Eight digits and the terminating NUL, which a 32-bit key cannot exceed.
  wchar_t buf[9];
  std::swprintf(buf, 9, L"%08X", static_cast<unsigned>(key));
  return buf;
}

}  // namespace basFileVerInfo

namespace basHelper {

std::wstring FormatVersionText(uint32_t major, uint32_t minor, uint32_t revision) {
  return std::to_wstring(major) + L"." + (minor < 10 ? L"0" : L"") + std::to_wstring(minor) +
         L".0." + std::to_wstring(revision);
}

}  // namespace basHelper
