// The shell's "open" command for one file type or address scheme, for one test: the tests'
// recorder program, which writes each file it is given to a log of its own,
// so the test sees what the program really handed to the shell. Registered
// in the machine's classes of the test prefix (Wine's HKEY_CLASSES_ROOT
// reads no user classes); the type's own class comes back at the end.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "support/gui_support.h"
#include "support/test_support.h"

class ShellOpenRecorder {
 public:
  // A file type by its extension with the dot (".chm"), or an address
  // scheme ("https"), whose own open command is set aside for the test's.
  explicit ShellOpenRecorder(const std::wstring& type)
      : scheme_(type.empty() || type[0] != L'.'),
        extension_key_(std::wstring(kClasses) + type),
        class_name_(L"KorvantaTests.Recorded" + type),
        class_key_(kClasses + class_name_) {
    const std::wstring recorder = basHelper2::GetAppFolder() + L"windows_helpers\\shell_recorder.exe";
    EXPECT_NE(GetFileAttributesW(recorder.c_str()), INVALID_FILE_ATTRIBUTES) << "no recorder program";
    const std::wstring command = L"\"" + recorder + L"\" \"" + log_ + L"\" \"%1\"";
    if (scheme_) {
      // The scheme's key is its class: its command is replaced in place, the
      // old one kept beside it (and found there after a run that ended early).
      const std::wstring key = CommandKey();
      had_value_ = ReadValue(key, old_value_);
      if (had_value_ && old_value_.find(L"shell_recorder.exe") != std::wstring::npos)
        had_value_ = ReadValue(key, old_value_, kPrevious);
      if (had_value_) EXPECT_TRUE(WriteValue(key, old_value_, kPrevious));
      EXPECT_TRUE(WriteValue(key, command));
      return;
    }
    if (HKEY key = nullptr;
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, extension_key_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      had_key_ = true;
      RegCloseKey(key);
    }
    had_value_ = ReadValue(extension_key_, old_value_);
    // A run that ended early left the type with the recorder: the type's own
    // class waits beside it.
    if (had_value_ && old_value_ == class_name_) had_value_ = ReadValue(class_key_, old_value_, kPrevious);
    if (had_value_) EXPECT_TRUE(WriteValue(class_key_, old_value_, kPrevious));
    EXPECT_TRUE(WriteValue(class_key_ + L"\\shell\\open\\command", command));
    EXPECT_TRUE(WriteValue(extension_key_, class_name_));
  }
  ~ShellOpenRecorder() {
    if (scheme_) {
      const std::wstring key = CommandKey();
      if (had_value_) WriteValue(key, old_value_);
      else DeleteValue(key, nullptr);
      DeleteValue(key, kPrevious);
      return;
    }
    if (!had_key_) {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, extension_key_.c_str());
    } else if (had_value_) {
      WriteValue(extension_key_, old_value_);
    } else {
      DeleteValue(extension_key_, nullptr);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, class_key_.c_str());
  }
  ShellOpenRecorder(const ShellOpenRecorder&) = delete;
  ShellOpenRecorder& operator=(const ShellOpenRecorder&) = delete;

  // The files the recorder was started with so far, in the order it wrote them.
  std::vector<std::wstring> Opened() const {
    // Read shared: a recorder may be writing it (none started yet: no log).
    std::vector<std::wstring> opened;
    std::string bytes;
    HANDLE log = CreateFileW(log_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return opened;
    char buffer[4096];
    for (DWORD got = 0; ReadFile(log, buffer, sizeof buffer, &got, nullptr) && got > 0;)
      bytes.append(buffer, got);
    CloseHandle(log);
    const std::wstring all = text::FromUtf8(bytes);
    size_t start = 0;
    for (size_t end; (end = all.find(L'\n', start)) != std::wstring::npos; start = end + 1)
      opened.push_back(all.substr(start, end - start));
    return opened;
  }
  bool Has(const std::wstring& target) const {
    const std::vector<std::wstring> opened = Opened();
    return std::find(opened.begin(), opened.end(), target) != opened.end();
  }
  // Pumps the thread's messages until the recorder has written target.
  bool WaitOpened(const std::wstring& target, DWORD timeout_ms = 10000) const {
    return testing_support::PumpUntil([&] { return Has(target); }, timeout_ms);
  }

 private:
  static constexpr wchar_t kClasses[] = L"Software\\Classes\\";
  static constexpr wchar_t kPrevious[] = L"KorvantaTestsPrevious";

  std::wstring CommandKey() const { return extension_key_ + L"\\shell\\open\\command"; }

  static void DeleteValue(const std::wstring& subkey, const wchar_t* name) {
    if (HKEY key = nullptr;
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, name);
      RegCloseKey(key);
    }
  }
  static bool ReadValue(const std::wstring& subkey, std::wstring& value, const wchar_t* name = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    const bool found = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                                        &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    value = buffer;
    return found;
  }
  static bool WriteValue(const std::wstring& subkey, const std::wstring& value,
                         const wchar_t* name = nullptr) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      return false;
    const bool ok = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }

  testing_support::TempFolder folder_;
  const std::wstring log_ = folder_ / L"opened.log";
  const bool scheme_;
  const std::wstring extension_key_, class_name_, class_key_;
  bool had_key_ = false, had_value_ = false;
  std::wstring old_value_;
};
