// Shared by the self-registration and browser tests: the test libraries, and
// the registry through Wine's own tools (reg.exe import / export / query,
// regedit /S) as the independent side.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/reg_text.h"
#include "foundation/registry_win_test.h"
#include "support/test_support.h"

namespace explorer_test {

// A test library built beside the test program.
inline std::wstring RegDll(const std::wstring& name) {
  const char* build = std::getenv("KORVANTA_BUILD");
  if (!build) return {};
  return testing_support::FromHostPath(std::string(build) + "/tests/inspection_reg_dlls/") + name;
}

// Text of a file written by a Wine tool: UTF-16LE with its mark, else ANSI.
inline std::wstring ToolText(const std::wstring& path) {
  std::vector<uint8_t> bytes = testing_support::ReadAll(path);
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    bytes.erase(bytes.begin(), bytes.begin() + 2);
    return regtext::TextOfData(bytes);
  }
  return std::wstring(bytes.begin(), bytes.end());
}

// Imports .reg text (written as UTF-16LE, so any name survives) with reg.exe.
inline int ImportReg(const testing_support::TempFolder& dir, const std::wstring& body) {
  const std::wstring file = dir / L"fixture.reg";
  std::wstring text = L"Windows Registry Editor Version 5.00\r\n\r\n" + body;
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  std::vector<uint8_t> data = regtext::DataOfText(text);
  bytes.insert(bytes.end(), data.begin(), data.end());
  testing_support::WriteAll(file, bytes);
  return regtest::RunAndWait(L"reg.exe import \"" + file + L"\"");
}

// reg.exe export of one key into a file; its text, or "<missing>" when the
// tool found no such key.
inline std::wstring ExportKey(const testing_support::TempFolder& dir, const std::wstring& key) {
  const std::wstring file = dir / L"export.reg";
  DeleteFileW(file.c_str());
  if (regtest::RunAndWait(L"reg.exe export \"" + key + L"\" \"" + file + L"\" /y") != 0)
    return L"<missing>";
  return ToolText(file);
}

// What reg.exe query prints for one value (or a whole key when name is empty);
// empty when the tool reports failure.
inline std::wstring Query(const testing_support::TempFolder& dir, const std::wstring& key,
                          const std::wstring& name) {
  const std::wstring file = dir / L"query.txt";
  DeleteFileW(file.c_str());
  std::wstring command = L"cmd.exe /c reg.exe query \"" + key + L"\"";
  if (!name.empty()) command += L" /v \"" + name + L"\"";
  command += L" > \"" + file + L"\"";
  if (regtest::RunAndWait(command) != 0) return L"";
  return ToolText(file);
}

// Removes a key with its tree ("HKEY_..." or "HKLM\..." and so on), straight
// through the platform: clean-up needs no oracle.
inline void DeleteKey(const std::wstring& key) {
  struct Root {
    const wchar_t* name;
    HKEY root;
  } roots[] = {{L"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},   {L"HKCR\\", HKEY_CLASSES_ROOT},
               {L"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},   {L"HKCU\\", HKEY_CURRENT_USER},
               {L"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE}, {L"HKLM\\", HKEY_LOCAL_MACHINE}};
  for (const Root& r : roots) {
    const std::wstring prefix = r.name;
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    const std::wstring path = key.substr(prefix.size());
    if (!path.empty()) RegDeleteTreeW(r.root, path.c_str());
    RegDeleteKeyW(r.root, path.c_str());
    return;
  }
}

inline int RestoreWithRegedit(const std::wstring& backup) {
  return regtest::RunAndWait(L"regedit.exe /S \"" + backup + L"\"");
}

}  // namespace explorer_test
