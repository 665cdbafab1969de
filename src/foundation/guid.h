// basGUID: new GUIDs and their text forms. Reports failures to its caller
// (errors::KorvantaError).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace basGUID {

// The 16-byte GUID structure in its platform layout.
struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
};

// Braced 38-character form with upper-case digits:
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::wstring GUIDToString(const Guid& guid);
// A new GUID from the platform's generator.
Guid NewGUID();
// A new GUID's braced form with every character of `remove` taken out: "{}"
// gives the 36-character dashed form, "{}-" 32 hexadecimal digits.
std::wstring NewGUIDString(std::wstring_view remove);

}  // namespace basGUID
