/*
 * Writes GUIDs as fixed-width upper-case text and can strip chosen characters from a new one.
 */
#include "foundation/guid.h"

namespace basGUID {

std::wstring GUIDToString(const Guid& g) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring s = L"{";
  auto hex = [&](uint64_t v, int digits) {
    // Goes from the highest digit down and keeps leading zeros, so 0x00AB in Data2 gives "00AB".
    for (int i = digits - 1; i >= 0; --i) s += kDigits[(v >> (4 * i)) & 15];
  };
  hex(g.Data1, 8);
  s += L'-';
  hex(g.Data2, 4);
  s += L'-';
  hex(g.Data3, 4);
  s += L'-';
  hex(g.Data4[0], 2);
  hex(g.Data4[1], 2);
  s += L'-';
  for (int i = 2; i < 8; ++i) hex(g.Data4[i], 2);
  s += L'}';
  return s;
}

std::wstring NewGUIDString(std::wstring_view remove) {
  std::wstring s = GUIDToString(NewGUID());
  if (!remove.empty())
    std::erase_if(s, [&](wchar_t c) { return remove.find(c) != std::wstring_view::npos; });
  return s;
}

}  // namespace basGUID
