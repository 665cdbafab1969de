#include <windows.h>

#include "foundation/ini.h"

namespace ini_platform {
namespace {

// Null-terminated copies of the texts; nullptr for a null text.
struct CText {
  explicit CText(Text t) : present(t.has_value()), s(t ? std::string(*t) : std::string()) {}
  const char* get() const { return present ? s.c_str() : nullptr; }
  bool present;
  std::string s;
};

// The ANSI profile functions read the file name in the system's ANSI code page
// (section, key and value bytes pass through untouched as code page 936).
std::string FileNameForAnsiCall(std::wstring_view file) {
  std::wstring f(file);
  int n = WideCharToMultiByte(CP_ACP, 0, f.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, f.c_str(), -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

}  // namespace

uint32_t Read(std::wstring_view file, std::string_view section, Text key, Text def,
              std::string& buffer) {
  if (buffer.empty()) return 0;
  CText s(section), k(key), d(def);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (file.empty()) return GetProfileStringA(s.get(), k.get(), d.get(), buffer.data(), size);
  std::string f = FileNameForAnsiCall(file);
  return GetPrivateProfileStringA(s.get(), k.get(), d.get(), buffer.data(), size, f.c_str());
}

int32_t Write(std::wstring_view file, std::string_view section, Text key, Text value) {
  CText s(section), k(key), v(value);
  if (file.empty()) return WriteProfileStringA(s.get(), k.get(), v.get());
  std::string f = FileNameForAnsiCall(file);
  return WritePrivateProfileStringA(s.get(), k.get(), v.get(), f.c_str());
}

}  // namespace ini_platform
