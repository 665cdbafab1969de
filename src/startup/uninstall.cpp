#include "startup/uninstall.h"

#include "foundation/batch_text.h"

namespace basDefender {

std::wstring UninstallBatchText(std::wstring_view programPath, std::wstring_view system_folder) {
  const std::wstring program = basHelper2::BatchQuoted(programPath);
  const std::wstring tries = std::to_wstring(kUninstallBatchTries);
  std::wstring text;
  for (const std::wstring& line : {
           std::wstring(L"@echo off"),
           std::wstring(L"set n=0"),
           std::wstring(L":pp"),
           L"DEL /q/f " + program,
           L"if not exist " + program + L" goto done",
           std::wstring(L"set /a n+=1"),
           L"if %n% GEQ " + tries + L" goto done",
           // One second: ping waits a second between its two echoes.
           basHelper2::BatchQuoted(std::wstring(system_folder) + L"ping.exe") + L" -n 2 127.0.0.1 > nul",
           std::wstring(L"goto pp"),
           std::wstring(L":done"),
           std::wstring(L"del \"%~f0\""),
       })
    text += line + L"\r\n";
  return text;
}

bool IsClearableDataFolder(std::wstring_view folder) {
  std::wstring f(folder);
  while (!f.empty() && (f.back() == L'\\' || f.back() == L'/' || f.back() == L' ')) f.pop_back();
  size_t start = f.find_first_not_of(L' ');
  if (start == std::wstring::npos) return false;
  f = f.substr(start);
  // "C:" and the like.
  if (f.size() <= 2 && (f.size() < 2 || f[1] == L':')) return false;
  // "\\server\share": a share's root is as much a root as a drive's.
  if (f.size() > 2 && (f[0] == L'\\' || f[0] == L'/') && (f[1] == L'\\' || f[1] == L'/')) {
    size_t server_end = f.find_first_of(L"\\/", 2);
    if (server_end == std::wstring::npos) return false;
    if (f.find_first_of(L"\\/", server_end + 1) == std::wstring::npos) return false;
  }
  // A relative name would be taken from wherever the process happens to be.
  const bool has_drive = f.size() >= 3 && f[1] == L':' && (f[2] == L'\\' || f[2] == L'/');
  const bool is_unc = f.size() > 2 && (f[0] == L'\\' || f[0] == L'/');
  return has_drive || is_unc;
}

std::wstring WithTrailingBackslash(std::wstring_view folder) {
  std::wstring f(folder);
  while (!f.empty() && f.back() == L'\\') f.pop_back();
  return f + L'\\';
}

}  // namespace basDefender
