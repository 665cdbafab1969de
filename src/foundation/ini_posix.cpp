#include "foundation/ini.h"
#include "foundation/ini_profile.h"

namespace ini_platform {

// There is no WIN.INI here: reads give the default, writes fail.
uint32_t Read(std::wstring_view file, std::string_view section, Text key, Text def,
              std::string& buffer) {
  if (file.empty()) return ini_profile::GetString(L"", section, std::string_view(), def, buffer);
  return ini_profile::GetString(file, section, key, def, buffer);
}

int32_t Write(std::wstring_view file, std::string_view section, Text key, Text value) {
  if (file.empty()) return 0;
  return ini_profile::WriteString(file, section, key, value) ? 1 : 0;
}

}  // namespace ini_platform
