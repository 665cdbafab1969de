/*
 * Drives the engine's start-up and shut-down against global state: the file type table, the NTFS
 * drive table, the registered release steps and the detection caches. The fixture swaps in a
 * temporary base folder and a made-up drive probe before each test and takes them back afterwards,
 * so that one test's leftovers don't reach the next. Some tests start the engine and look at its
 * tables; others shut it down and check what was released, in which order, and what stays.
 */
#include "detection/engine_lifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detection/extension_plugin.h"
#include "detection/file_type.h"
#include "detection/harm_sites.h"
#include "detection/known_clean.h"
#include "detection/ntfs_drives.h"
#include "detection/threat_db_cache.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"
#include "threat_db_test_util.h"

using namespace basCoreEngine;
using testing_support::TempFolder;

namespace {

// Reports one fixed drive with named streams whatever the host has, so the answer for C:\x does
// not depend on the machine.
class OneFixedDrive : public NTFSDriveProbe {
 public:
  std::vector<std::wstring> GetDiskDrives() override { return {L"C:\\"}; }
  int32_t GetDriveTypeEx(const std::wstring&) override { return kDriveTypeFixed; }
  bool SupportsNamedStreams(const std::wstring&) override { return true; }
};

class EngineLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseFolder(dir_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    FileTypeSignatures() = FileTypeSignatureTable();
    SetNTFSDriveProbe(std::make_unique<OneFixedDrive>());
    DropNTFSDriveTable();
  }
  void TearDown() override {
    // The steps registered by a test capture its local variables by reference; left in place, a
    // later shut-down would call them with dangling references.
    for (int i = 0; i < static_cast<int>(EngineReleaseStep::kCount); ++i)
      SetEngineReleaseStep(static_cast<EngineReleaseStep>(i), nullptr);
    SetNTFSDriveProbe(nullptr);
    DropNTFSDriveTable();
    FileTypeSignatures() = FileTypeSignatureTable();
    SetDebugMode(false);
    SetBaseFolder(L"");
  }
  TempFolder dir_;
};

TEST_F(EngineLifecycleTest, StartBuildsTheDriveTableAndLoadsTheSignatures) {
  InitEngineTables();
  EXPECT_TRUE(IsNTFSDriveTableBuilt());
  EXPECT_TRUE(AreFileTypesLoaded());
  EXPECT_TRUE(os::FileExists(GetFileTypeSignaturesPath()));
  EXPECT_TRUE(IsNTFSDrive(L"C:\\x"));
}

TEST_F(EngineLifecycleTest, StartSurvivesADamagedSignatureFile) {
  // The length of 10 keeps the zero byte inside the text. The first two bytes, 1D 00, announce a
  // title of 29 bytes, but only the 8 of "Korvanta" follow.
  testing_support::WriteAll(GetFileTypeSignaturesPath(), std::string("\x1D\x00Korvanta", 10));
  InitEngineTables();
  EXPECT_TRUE(AreFileTypesLoaded());
}

TEST_F(EngineLifecycleTest, ShutDownRunsTheOwnersStepsInOrderAndKeepsTheFileTypes) {
  InitEngineTables();
  std::vector<std::string> order;
  auto step = [&order](EngineReleaseStep s, std::string name) {
    SetEngineReleaseStep(s, [&order, name] { order.push_back(name); });
  };
  // Registered before the pending-files step, yet expected after it: the shut-down sets the order,
  // not the registration.
  step(EngineReleaseStep::kThreatItems, "threats");
  step(EngineReleaseStep::kSystemObjects, "handles");
  // The first step fails; the rest still run and the failure is logged.
  SetEngineReleaseStep(EngineReleaseStep::kPendingFiles, [&order] {
    order.push_back("pending");
    errors::Raise(errors::kDeviceIO, L"release failed");
  });
  SetEngineReleaseStep(EngineReleaseStep::kTemporaryExcludes, [&order] {
    // By now the drive table is gone.
    order.push_back(IsNTFSDriveTableBuilt() ? "excludes-before-drop" : "excludes");
  });
  SetDebugMode(true);
  ShutdownEngine();
  EXPECT_EQ(order, (std::vector<std::string>{"pending", "threats", "handles", "excludes"}));
  EXPECT_FALSE(IsNTFSDriveTableBuilt());
  EXPECT_TRUE(AreFileTypesLoaded());
  auto log = os::ReadFile(ErrorLogPath());
  ASSERT_TRUE(log);
  EXPECT_NE(std::string(log->begin(), log->end()).find("(Engine.Shutdown)"), std::string::npos);
}

// The detection core's own state, opened for real, is released without any
// step registered: record arrays, compiled and known-clean caches, the
// clean-hash temp list and the harmful-site cache.
TEST_F(EngineLifecycleTest, ShutDownReleasesTheCoresOwnCaches) {
  dbtest::DbFolder db;
  dbtest::InstallFixtureDb(db, "lookup_db");
  dbtest::CompileAndOpen();
  CoreRecords.Reset();
  PatternRecords.Reset();
  UpdateRecords.Reset();
  LoadHashCaches();
  // Without these preconditions the checks after the shut-down would also pass for caches that had
  // never been opened.
  ASSERT_TRUE(UserTempCacheOpen());
  ASSERT_TRUE(os::FileExists(GetUserTempCachePath()));
  testing_support::WriteAll(GetHarmSiteListPath(), PackHarmSiteList(L"bad.example\r\n"));
  BuildHarmSiteCache();
  LoadHarmSiteCache();
  ASSERT_TRUE(HarmSiteCacheOpen());
  ASSERT_TRUE(DBCachesOpen());

  ShutdownEngine();
  EXPECT_FALSE(DBCachesOpen());
  EXPECT_FALSE(UserTempCacheOpen());
  EXPECT_FALSE(os::FileExists(GetUserTempCachePath()));
  EXPECT_FALSE(HarmSiteCacheOpen());
  // The host was on the list, so a false answer shows that a closed cache matches nothing.
  EXPECT_FALSE(IsHarmSite(L"http://bad.example/"));
  EXPECT_FALSE(CoreRecords.IsAllocated());
  EXPECT_FALSE(PatternRecords.IsAllocated());
  EXPECT_TRUE(UpdateRecords.IsAllocated());  // left as it is
}

// Nothing was started here, and the second call finds everything already released; both must
// simply return.
TEST_F(EngineLifecycleTest, ShutDownWithNothingSetAndTwice) {
  ShutdownEngine();
  ShutdownEngine();
  EXPECT_EQ(GetScanExtension(26), nullptr);
}

}  // namespace
