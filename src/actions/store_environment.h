// What the user stores need from the rest of the program: two general
// settings, the system folders and the user and computer names. Start-up
// points these at the settings accessor and the program-wide path values;
// until then (and in tests) the defaults below answer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace basStoreEnvironment {

// The general settings the stores read.
class IUserStoreSettings {
 public:
  virtual ~IUserStoreSettings() = default;
  // Most entries the history keeps (0 to 5000; default 500).
  virtual int32_t SystemLogMax() const = 0;
  // The scanner's temporary unpacking folder, as the setting holds it.
  virtual std::wstring TempPath() const = 0;
  // The quarantine folder ("QuarantinePath"), with its trailing backslash.
  virtual std::wstring QuarantinePath() const;
};

// nullptr restores the defaults (500; the temporary folder + "~KTU\").
void SetUserStoreSettings(const IUserStoreSettings* settings);
const IUserStoreSettings& UserStoreSettings();

struct SystemFolders {
  std::wstring Windows;   // trailing backslash
  std::wstring System;    // trailing backslash
  std::wstring Profile;   // the user's profile folder, trailing backslash
  std::wstring Profiles;  // its parent folder, trailing backslash (empty on the 9x family)
  std::wstring Program;   // the program folder, no trailing backslash
  std::wstring UserName;
  std::wstring ComputerName;
};

// Replaces where the folders come from (an empty function restores the
// default, which reads the environment).
void SetSystemFoldersSource(std::function<SystemFolders()> source);
SystemFolders CurrentSystemFolders();

}  // namespace basStoreEnvironment
