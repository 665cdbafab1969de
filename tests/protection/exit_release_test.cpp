// The engine's shut-down drops what the other subsystems hold for the run:
// the files held for behaviour defence, the threats found and the temporary
// exclusions. Each owner hands its release over on first use, so the exit
// needs no list of them.
#include <gtest/gtest.h>

#include <memory>

#include "actions/exclusions.h"
#include "actions/threat_collection.h"
#include "detection/engine_lifecycle.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "protection/defence_rules.h"
#include "protection/pending_files.h"
#include "support/test_support.h"

namespace {

TEST(ExitRelease, ShutDownDropsHeldFilesThreatsAndTemporaryExclusions) {
  testing_support::TempFolder dir;
  SetBaseFolder(dir.path());
  os::MakeFolders(DataFolder());

  auto held = std::make_shared<cPendingFile>();
  held->File = L"C:\\held\\a.exe";
  ASSERT_TRUE(basProvocativeDefence::PendingDefences().Add(held));
  std::weak_ptr<cPendingFile> held_seen = held;
  held.reset();

  auto threat = std::make_shared<cThreatItem>();
  threat->File = L"C:\\found\\b.exe";
  ASSERT_TRUE(basCoreEngine::FoundThreats().Add(L"0:c:\\found\\b.exe", threat));
  std::weak_ptr<cThreatItem> threat_seen = threat;
  threat.reset();

  basTemporaryExcludeFiles::AddTemporaryExclude(L"C:\\skip\\c.exe");
  ASSERT_FALSE(held_seen.expired());
  ASSERT_FALSE(threat_seen.expired());

  basCoreEngine::ShutdownEngine();
  EXPECT_TRUE(held_seen.expired());
  EXPECT_TRUE(threat_seen.expired());
  EXPECT_EQ(basProvocativeDefence::PendingDefences().Count(), 0);
  EXPECT_EQ(basCoreEngine::FoundThreats().Count(), 0);
  EXPECT_EQ(basTemporaryExcludeFiles::TemporaryExcludeCount(), 0);
  EXPECT_EQ(basTemporaryExcludeFiles::FindTemporaryExclude(L"C:\\skip\\c.exe"), -1);
  SetBaseFolder(L"");
}

}  // namespace
