// A private test key under HKEY_CURRENT_USER\Software\KorvantaTest, removed
// after each test, and raw registry access that does not go through cRegistry.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/reg_text.h"

namespace regtest {

inline std::wstring TestRootPath() { return L"Software\\KorvantaTest"; }

inline void RawSet(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                   const std::vector<uint8_t>& data) {
  HKEY k = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                           static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

inline void RawSetString(HKEY root, const std::wstring& path, const std::wstring& name, DWORD type,
                         const std::wstring& s) {
  auto d = regtext::DataOfText(s);
  d.push_back(0);
  d.push_back(0);
  RawSet(root, path, name, type, d);
}

inline void RawCreate(HKEY root, const std::wstring& path) {
  HKEY k = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  RegCloseKey(k);
}

inline bool RawKeyExists(HKEY root, const std::wstring& path) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Type and data of one value; type 0xFFFFFFFF when absent.
inline regtext::RawValue RawGet(HKEY root, const std::wstring& path, const std::wstring& name) {
  regtext::RawValue v{0xFFFFFFFFu, {}};
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(k, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    v.data.resize(size);
    RegQueryValueExW(k, name.c_str(), nullptr, &type, size ? v.data.data() : nullptr, &size);
    v.type = type;
  }
  RegCloseKey(k);
  return v;
}

// The whole tree as text lines: key paths (relative) and every value's name,
// type and bytes, sorted, so two trees compare exactly.
inline void DumpTree(HKEY root, const std::wstring& path, const std::wstring& rel,
                     std::vector<std::wstring>& out) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) {
    out.push_back(L"<missing " + rel + L">");
    return;
  }
  out.push_back(L"[" + rel + L"]");
  std::vector<wchar_t> buf(16384);
  wchar_t* name = buf.data();
  std::vector<BYTE> data(1 << 16);
  std::vector<std::wstring> subs;
  for (DWORD i = 0;; ++i) {
    DWORD nl = 16384, dl = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueW(k, i, name, &nl, nullptr, &type, data.data(), &dl) != ERROR_SUCCESS) break;
    std::wstring line =
        L"[" + rel + L"] " + std::wstring(name, nl) + L" type " + std::to_wstring(type) + L":";
    for (DWORD j = 0; j < dl; ++j) line += L" " + std::to_wstring(data[j]);
    out.push_back(line);
  }
  for (DWORD i = 0;; ++i) {
    DWORD nl = 16384;
    if (RegEnumKeyExW(k, i, name, &nl, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(name, nl);
  }
  RegCloseKey(k);
  for (const auto& s : subs) DumpTree(root, path + L"\\" + s, rel + L"\\" + s, out);
}

inline std::vector<std::wstring> Tree(HKEY root, const std::wstring& path) {
  std::vector<std::wstring> out;
  DumpTree(root, path, L"", out);
  std::sort(out.begin(), out.end());
  return out;
}

// Runs a program to its end (at most a minute); its exit code, or -1.
inline int RunAndWait(const std::wstring& command_line) {
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::wstring cmd = command_line;
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    // Said here: the callers see only -1, and a launch that fails now and
    // then is otherwise a riddle.
    ADD_FAILURE() << "could not start the tool (error " << GetLastError() << ")";
    return -1;
  }
  DWORD code = static_cast<DWORD>(-1);
  const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
  if (waited == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    ADD_FAILURE() << "the tool did not end within 60 s (wait " << waited << ")";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// Fixture: a fresh key HKEY_CURRENT_USER\Software\KorvantaTest\<test name>.
class TestKey : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = std::string(info->test_suite_name()) + "." + info->name();
    path_ = TestRootPath() + L"\\" + std::wstring(n.begin(), n.end()) + L"-" +
            std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    RawCreate(HKEY_CURRENT_USER, path_);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    // Leave no empty KorvantaTest behind (only when nothing else is in it).
    RegDeleteKeyW(HKEY_CURRENT_USER, TestRootPath().c_str());
  }
  std::wstring Sub(const std::wstring& rel) const { return path_ + L"\\" + rel; }
  std::wstring path_;
};

}  // namespace regtest
