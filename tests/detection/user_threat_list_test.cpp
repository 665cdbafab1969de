#include "detection/user_threat_list.h"

#include "detection/known_clean.h"
#include "foundation/store_files.h"

#define SCTEST_FIXTURE_DIR "detection"
#include "../scanner/road_test_util.h"

namespace {

TEST(UserThreatListTest, AddUpdateRemoveAndReload) {
  sctest::EngineFolder folder;
  using namespace basUserThreatDB;
  std::wstring a = folder / L"a.exe", copy = folder / L"copy.exe", b = folder / L"b.exe";
  testing_support::WriteAll(a, std::string("first file"));
  testing_support::WriteAll(copy, std::string("first file"));
  testing_support::WriteAll(b, std::string("second file"));
  EXPECT_TRUE(AddOrUpdateUserThreat(a, 2));
  EXPECT_TRUE(AddOrUpdateUserThreat(b, 1));
  // A copy elsewhere updates the entry's path and keeps its kind.
  EXPECT_TRUE(AddOrUpdateUserThreat(copy, 1));
  ASSERT_EQ(UserThreats.EntryCount, 2);
  EXPECT_EQ(UserThreats.Entries[0].FilePath, copy);
  EXPECT_EQ(UserThreats.Entries[0].Kind, 2);
  EXPECT_TRUE(IsMD5Text(UserThreats.Entries[0].MD5));
  // A file without an MD5 (missing) is refused.
  EXPECT_FALSE(AddOrUpdateUserThreat(folder / L"missing.exe", 1));
  EXPECT_EQ(UserThreats.EntryCount, 2);
  // Read back in the same order.
  auto saved = UserThreats;
  UserThreats = UserThreatListRecord();
  HasUserThreats = false;
  LoadUserThreatDB();
  ASSERT_EQ(UserThreats.EntryCount, 2);
  EXPECT_TRUE(HasUserThreats);
  EXPECT_EQ(UserThreats.Title, L"Korvanta User Threat DB");
  EXPECT_EQ(UserThreats.Version, L"3.0");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(UserThreats.Entries[i].FilePath, saved.Entries[i].FilePath);
    EXPECT_EQ(UserThreats.Entries[i].MD5, saved.Entries[i].MD5);
    EXPECT_EQ(UserThreats.Entries[i].Kind, saved.Entries[i].Kind);
  }
  std::wstring md5 = saved.Entries[1].MD5;
  int32_t kind = 0;
  EXPECT_EQ(FindUserThreatByMD5(md5, kind), 1);
  EXPECT_EQ(kind, 1);
  std::wstring upper = text::Upper(md5);
  EXPECT_EQ(FindUserThreatByMD5(upper, kind), -1);  // letter case counts
  // Removing: a file not listed changes nothing; the last entry empties the list.
  RemoveUserThreat(folder / L"missing.exe");
  EXPECT_EQ(UserThreats.EntryCount, 2);
  RemoveUserThreat(a);
  RemoveUserThreat(b);
  EXPECT_EQ(UserThreats.EntryCount, 0);
  EXPECT_TRUE(UserThreats.Entries.empty());
  SaveUserThreatDB();
  EXPECT_FALSE(HasUserThreats);
  LoadUserThreatDB();
  EXPECT_EQ(UserThreats.EntryCount, 0);
}

TEST(UserThreatListTest, DamagedFileKeepsWhatWasRead) {
  sctest::EngineFolder folder;
  using namespace basUserThreatDB;
  UserThreats.Entries = {{L"x", 1, L"0123456789abcdef0123456789abcdef"}};
  UserThreats.EntryCount = 5;  // claims more than it holds
  auto bytes = SerializeUserThreatList(UserThreats);
  testing_support::WriteAll(GetUserThreatDBPath(), bytes);
  LoadUserThreatDB();
  std::wstring md5 = L"0123456789abcdef0123456789abcdef";
  int32_t kind = 0;
  EXPECT_EQ(FindUserThreatByMD5(md5, kind), 0);
  bytes.resize(bytes.size() / 2);
  testing_support::WriteAll(GetUserThreatDBPath(), bytes);
  LoadUserThreatDB();  // logged, no crash
  // The damaged list is kept aside, as the user stores keep theirs, before a
  // save writes a new one; a second damaged list moves the first one up.
  const std::wstring bad = basUserStore::BadFilePath(GetUserThreatDBPath());
  EXPECT_FALSE(os::FileExists(GetUserThreatDBPath()));
  EXPECT_EQ(testing_support::ReadAll(bad), bytes);
  EXPECT_TRUE(SaveUserThreatDB());
  EXPECT_TRUE(os::FileExists(GetUserThreatDBPath()));
  EXPECT_EQ(testing_support::ReadAll(bad), bytes);
  const std::vector<uint8_t> second = {1, 2, 3};
  testing_support::WriteAll(GetUserThreatDBPath(), second);
  LoadUserThreatDB();
  EXPECT_EQ(testing_support::ReadAll(bad), second);
  EXPECT_EQ(testing_support::ReadAll(basUserStore::BadFilePath(GetUserThreatDBPath(), 1)), bytes);
}

// A file scanned clean has its mark in the user cache; putting it on the
// list takes the mark away at once.
TEST(UserThreatListTest, AddingAFileTakesItsCleanMarkAway) {
  sctest::EngineFolder folder;
  using namespace basUserThreatDB;
  const std::wstring a = folder / L"a.exe", b = folder / L"b.exe";
  testing_support::WriteAll(a, std::string("first file"));
  testing_support::WriteAll(b, std::string("second file"));
  std::wstring md5a, md5b;
  int32_t kind = 0;
  FindUserThreatByFile(a, md5a, kind);
  FindUserThreatByFile(b, md5b, kind);
  basCoreEngine::LoadHashCaches();
  basCoreEngine::AddCleanHash(md5a);
  basCoreEngine::AddCleanHash(md5b);
  basCoreEngine::BuildUserCache(0, false);
  ASSERT_TRUE(basCoreEngine::InUserCache(md5a));
  EXPECT_TRUE(AddOrUpdateUserThreat(a, 1));
  EXPECT_FALSE(basCoreEngine::InUserCache(md5a));
  EXPECT_TRUE(basCoreEngine::InUserCache(md5b));
}

// A list that was not read at its load (held by another program) is never
// saved over until a later load reads it.
TEST(UserThreatListTest, AListNotReadIsNotSavedOver) {
  sctest::EngineFolder folder;
  using namespace basUserThreatDB;
  UserThreats = UserThreatListRecord();
  UserThreats.Entries = {{L"x", 1, L"0123456789abcdef0123456789abcdef"}};
  UserThreats.EntryCount = 1;
  ASSERT_TRUE(SaveUserThreatDB());
  const std::vector<uint8_t> saved = testing_support::ReadAll(GetUserThreatDBPath());
  basStoreFiles::MarkUnread(GetUserThreatDBPath());
  UserThreats = UserThreatListRecord();
  EXPECT_FALSE(SaveUserThreatDB());
  EXPECT_EQ(testing_support::ReadAll(GetUserThreatDBPath()), saved);
  LoadUserThreatDB();
  EXPECT_EQ(UserThreats.EntryCount, 1);
  EXPECT_TRUE(SaveUserThreatDB());
  basStoreFiles::Reset();
}

}  // namespace
