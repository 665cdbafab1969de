#include <windows.h>

#include "foundation/ini.h"
#include "foundation/ini_profile.h"

namespace ini_platform {
namespace {

// Null-terminated copies of the texts; nullptr for a null text.
struct CText {
  explicit CText(Text t) : present(t.has_value()), s(t ? std::string(*t) : std::string()) {}
  const char* get() const { return present ? s.c_str() : nullptr; }
  bool present;
  std::string s;
};

}  // namespace

// A settings file goes through the portable reader and writer, which open it
// by its wide path and keep its bytes in code page 936; the ANSI profile calls
// would take the path in the system's code page. Only WIN.INI, which has no
// path of ours, is the platform's.
uint32_t Read(std::wstring_view file, std::string_view section, Text key, Text def,
              std::string& buffer) {
  if (buffer.empty()) return 0;
  if (!file.empty()) return ini_profile::GetString(file, section, key, def, buffer);
  CText s(section), k(key), d(def);
  return GetProfileStringA(s.get(), k.get(), d.get(), buffer.data(),
                           static_cast<DWORD>(buffer.size()));
}

int32_t Write(std::wstring_view file, std::string_view section, Text key, Text value) {
  if (!file.empty()) return ini_profile::WriteString(file, section, key, value) ? 1 : 0;
  CText s(section), k(key), v(value);
  return WriteProfileStringA(s.get(), k.get(), v.get());
}

}  // namespace ini_platform
