// A fresh base folder with its data and configuration folders, fixed system
// folders and settings, and every store module emptied, for one test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/store_environment.h"
#include "actions/threat_collection.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/store_files.h"
#include "support/test_support.h"

namespace store_test {

// Answers that do not depend on the machine. The log limit is a plain field, so a test can change
// it before the store asks.
class FixedSettings : public basStoreEnvironment::IUserStoreSettings {
 public:
  int32_t log_max = 500;
  int32_t SystemLogMax() const override { return log_max; }
  std::wstring TempPath() const override { return L"C:\\WINDOWS\\TEMP\\~KTU\\"; }
};

// Every folder here ends in a backslash except Program, so code under test that joins names to
// these paths meets both forms.
inline basStoreEnvironment::SystemFolders SampleFolders() {
  basStoreEnvironment::SystemFolders f;
  f.Windows = L"C:\\WINDOWS\\";
  f.System = L"C:\\WINDOWS\\system32\\";
  f.Profile = L"C:\\Documents and Settings\\张三\\";
  f.Profiles = L"C:\\Documents and Settings\\";
  f.Program = L"C:\\Program Files\\Korvanta";
  f.UserName = L"张三";
  f.ComputerName = L"KV-PC";
  return f;
}

class StoreTest : public ::testing::Test {
 protected:
  // The base folder is set first because the data and configuration folders are looked up from it.
  // The resets then drop whatever an earlier test in the same process left in memory. A derived
  // fixture that overrides this has to call it before its own setup.
  void SetUp() override {
    SetBaseFolder(temp_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    basStoreEnvironment::SetUserStoreSettings(&settings_);
    basStoreEnvironment::SetSystemFoldersSource(SampleFolders);
    basExcludeFiles::ResetExcludeFiles();
    basHistories::ResetHistories();
    basCoreEngine::ResetFoundThreats();
    basStoreFiles::Reset();
  }
  // The settings pointer refers to a member of this fixture, so it is withdrawn before the fixture
  // is destroyed.
  void TearDown() override {
    basStoreFiles::Reset();
    basHistories::ResetHistories();
    basStoreEnvironment::SetUserStoreSettings(nullptr);
    basStoreEnvironment::SetSystemFoldersSource(nullptr);
  }
  std::vector<uint8_t> Read(const std::wstring& path) { return testing_support::ReadAll(path); }
  void Write(const std::wstring& path, const std::vector<uint8_t>& b) {
    testing_support::WriteAll(path, b);
  }

  testing_support::TempFolder temp_;
  FixedSettings settings_;
};

}  // namespace store_test
