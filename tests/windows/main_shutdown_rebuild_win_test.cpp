// The exit's step after a pending update's batch started, with the real load
// pass over the test database: a harm-site list the update put in place
// reaches its cache, alone or with a rebuild asked; without either flag
// nothing is built; the threat caches are closed either way.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#define SCTEST_FIXTURE_DIR "windows"
#include "detection/database_load.h"
#include "detection/harm_sites.h"
#include "detection/threat_db_cache.h"
#include "scanner/road_test_util.h"
#include "support/test_support.h"
#include "update/update_install.h"
#include "windows/main/main_shutdown_win.h"

namespace {

void WriteList(const std::wstring& text) {
  testing_support::WriteAll(basCoreEngine::GetHarmSiteListPath(), basCoreEngine::PackHarmSiteList(text));
}

TEST(MainShutdownRebuild, AHarmSiteListTheUpdateReplacedReachesItsCache) {
  struct Restore {
    ~Restore() {
      UpdateRebuildDBAtExit = false;
      UpdateHarmSitesReplaced = false;
      basCoreEngine::CloseHarmSiteCache();
    }
  } restore;
  struct Case {
    bool rebuild, harm_sites, new_list;
  };
  for (const Case& c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, false},
                        Case{true, true, true}}) {
    SCOPED_TRACE(testing::Message() << "rebuild " << c.rebuild << ", harm sites " << c.harm_sites);
    sctest::EngineFolder folder;
    sctest::CopyDatabase(DataFolder());
    // The running program's start: the cache compiled from the list then.
    WriteList(L"old.test\r\n");
    ASSERT_TRUE(basCoreEngine::LoadThreatDBs(false, false));
    ASSERT_TRUE(basCoreEngine::IsHarmSite(L"http://old.test/"));
    // The update moved the new list into place and set its flags.
    WriteList(L"new.test\r\n");
    UpdateRebuildDBAtExit = c.rebuild;
    UpdateHarmSitesReplaced = c.harm_sites;
    MainShutdown::RebuildCachesAfterUpdate();
    EXPECT_FALSE(basCoreEngine::DBCachesOpen());
    // What the next start reads.
    basCoreEngine::LoadHarmSiteCache();
    EXPECT_EQ(basCoreEngine::IsHarmSite(L"http://new.test/"), c.new_list);
    EXPECT_EQ(basCoreEngine::IsHarmSite(L"http://old.test/"), !c.new_list);
    basCoreEngine::CloseHarmSiteCache();
  }
}

}  // namespace
