/*
 * Tests loading, storing and checking the threat database registry, the list of groups with their
 * cache and source files. On disk the names are bare and enciphered. Loading deciphers them, puts
 * the config folder before cache names and the data folder before source names, and leaves the
 * result in the global ThreatDBRegistry. A missing or unreadable file is replaced by the defaults,
 * and groups with unacceptable names are dropped. Most tests write a file, load it and look at the
 * global record; some also parse the file again to see what was stored.
 */
#include "detection/threat_db_registry.h"

#include "threat_db_test_util.h"

namespace {

using basThreatDBCacheFile::ThreatDBRegistry;
using dbtest::DbFolder;

// Names parsed directly from the file are still hex text, as only loading deciphers them. This
// applies the registry's own key to one of them.
std::wstring Decipher(const std::wstring& hex) {
  return Help().DecryptText(hex, basKeys::CipherKey(basKeys::KeyId::kThreatDBRegistryKey));
}

TEST(ThreatDBRegistryTest, MissingFileGetsTheDefaultRegistry) {
  DbFolder f;
  // No file exists yet, so the load has to fill the record and also write the file that is read
  // back below.
  basThreatDBCacheFile::LoadThreatDBRegistry();
  const auto& r = ThreatDBRegistry;
  ASSERT_EQ(r.GroupCount, 5);
  EXPECT_EQ(r.Title, L"Korvanta Threat DB Base");
  EXPECT_EQ(r.Version, L"1.11");
  // In memory the names are full paths: caches lie in the config folder and sources in the data
  // folder.
  EXPECT_EQ(r.Groups[1].CacheFile, ConfigFolder() + L"KorvantaCore1.kcf");
  EXPECT_EQ(r.Groups[1].Sources[0].File, DataFolder() + L"KorvantaCore.ktf");
  EXPECT_EQ(r.Groups[1].Sources[0].Version, L"144500");
  EXPECT_EQ(r.Groups[3].Sources[1].Date, L"2008-8-4 15:50:30");
  EXPECT_EQ(r.Groups[4].GroupType, kThreatDBPattern);
  // The fix group keeps its empty cache name and empty version and date.
  EXPECT_TRUE(r.Groups[0].CacheFile.empty());
  EXPECT_TRUE(r.Groups[0].Sources[0].Version.empty());
  EXPECT_TRUE(r.Groups[0].Sources[0].Date.empty());

  // The file holds bare names, enciphered with the registry key.
  auto bytes = os::ReadFile(basThreatDBCacheFile::GetThreatDBRegistryPath());
  ASSERT_TRUE(bytes);
  // Parsed into a separate record, so the file's content is seen without the changes that loading
  // makes.
  ThreatDBRegistryRecord onDisk;
  ASSERT_TRUE(basThreatDBCacheFile::ParseThreatDBRegistry(ByteView(*bytes), onDisk));
  EXPECT_EQ(Decipher(onDisk.Groups[1].CacheFile), L"KorvantaCore1.kcf");
  EXPECT_EQ(Decipher(onDisk.Groups[3].Sources[1].Name), L"KorvantaUpdate1");
  // Each character becomes two hex digits and nothing is added, so 15 characters are stored as 30.
  EXPECT_EQ(onDisk.Groups[3].Sources[1].Name.size(), 2 * std::wstring(L"KorvantaUpdate1").size());
}

TEST(ThreatDBRegistryTest, DamagedFileIsReplacedByTheDefaults) {
  // Three kinds of damage: an empty file, one of four bytes and one of 300 equal bytes. The length
  // 4 is given because the text contains a zero byte.
  for (std::string garbage :
       {std::string(), std::string("\x05\x00KV", 4), std::string(300, '\xff')}) {
    DbFolder f;
    testing_support::WriteAll(basThreatDBCacheFile::GetThreatDBRegistryPath(), garbage);
    basThreatDBCacheFile::LoadThreatDBRegistry();
    EXPECT_EQ(ThreatDBRegistry.GroupCount, 5);
    // The defaults in memory are not enough. The file must have been rewritten in a form that
    // parses, or the next load would meet the same damage.
    auto bytes = os::ReadFile(basThreatDBCacheFile::GetThreatDBRegistryPath());
    ASSERT_TRUE(bytes);
    ThreatDBRegistryRecord onDisk;
    EXPECT_TRUE(basThreatDBCacheFile::ParseThreatDBRegistry(ByteView(*bytes), onDisk));
  }
}

// Writes a registry of one group per cache name / source file name and loads it.
void LoadWithNames(const std::vector<std::pair<std::wstring, std::wstring>>& names) {
  ThreatDBRegistryRecord r = basThreatDBCacheFile::DefaultThreatDBRegistry(L"2026-1-1");
  // Keeps the default's first group, the fix list, so the groups made from names start at index 1.
  r.Groups.resize(1);
  for (const auto& [cache, file] : names) {
    ThreatDBGroupRecord g;
    g.GroupType = kThreatDBCore;
    g.CacheFile = cache;
    g.FileCount = 1;
    g.Sources.push_back({L"S", file, L"1", L"2008-1-1", 0});
    r.Groups.push_back(g);
  }
  r.GroupCount = static_cast<int32_t>(r.Groups.size());
  // Must come before serializing, since loading deciphers whatever names it finds.
  basThreatDBCacheFile::EncipherThreatDBRegistry(r);
  auto bytes = basThreatDBCacheFile::SerializeThreatDBRegistry(r);
  ASSERT_TRUE(
      os::WriteFile(basThreatDBCacheFile::GetThreatDBRegistryPath(), bytes.data(), bytes.size()));
  basThreatDBCacheFile::LoadThreatDBRegistry();
}

TEST(ThreatDBRegistryTest, OnlyBareFileNamesAreAccepted) {
  DbFolder f;
  // Two pairs are good. The others hold a parent folder, a drive, a slash, a full path, leading
  // dots or no cache name, and a single bad name costs the whole group.
  LoadWithNames({{L"Good.kcf", L"Good.ktf"},
                 {L"..\\Evil.kcf", L"A.ktf"},
                 {L"C:Evil.kcf", L"A.ktf"},
                 {L"B.kcf", L"sub/Evil.ktf"},
                 {L"B.kcf", L"C:\\Windows\\Evil.ktf"},
                 {L"B.kcf", L"..Evil.ktf"},
                 {L"", L"NoCache.ktf"},
                 {L"Also.Good.kcf", L"中文.ktf"}});
  const auto& r = ThreatDBRegistry;
  // The fix group plus the two good ones. Groups move up over the dropped ones, so the eighth pair
  // ends at index 2. Dots inside a name and non-ASCII letters are accepted.
  ASSERT_EQ(r.GroupCount, 3);
  EXPECT_EQ(r.Groups[1].CacheFile, ConfigFolder() + L"Good.kcf");
  EXPECT_EQ(r.Groups[2].CacheFile, ConfigFolder() + L"Also.Good.kcf");
  EXPECT_EQ(r.Groups[2].Sources[0].File, DataFolder() + L"中文.ktf");
  for (int i = 0; i < r.GroupCount; ++i) EXPECT_EQ(r.Groups[i].CacheHandle, 0);
}

TEST(ThreatDBRegistryTest, CountsBeyondTheArraysAreCut) {
  DbFolder f;
  ThreatDBRegistryRecord r = basThreatDBCacheFile::DefaultThreatDBRegistry(L"2026-1-1");
  // Set before enciphering, so this source is skipped there and again on loading.
  r.Groups[1].FileCount = 0;  // its source is never touched
  basThreatDBCacheFile::EncipherThreatDBRegistry(r);
  // Raised only after enciphering, which therefore ran with true counts. The file now claims 9
  // sources where there are 2 and 12 groups where there are 5, and loading must cut both back.
  r.Groups[3].FileCount = 9;
  r.GroupCount = 12;
  auto bytes = basThreatDBCacheFile::SerializeThreatDBRegistry(r);
  ASSERT_TRUE(
      os::WriteFile(basThreatDBCacheFile::GetThreatDBRegistryPath(), bytes.data(), bytes.size()));
  basThreatDBCacheFile::LoadThreatDBRegistry();
  const auto& m = ThreatDBRegistry;
  ASSERT_EQ(m.GroupCount, 5);
  EXPECT_EQ(m.Groups[1].Sources[0].File, L"KorvantaCore.ktf");  // as stored: plain, no folder
  EXPECT_EQ(m.Groups[3].FileCount, 2);
  EXPECT_EQ(m.Groups[3].Sources[1].File, DataFolder() + L"KorvantaUpdate1.ktf");
}

TEST(ThreatDBRegistryTest, MakersRegistryReadsBack) {
  DbFolder f;
  dbtest::InstallFixtureDb(f, "lookup_db");
  // There is no load call here: installing the fixture has already filled the global registry.
  const auto& r = ThreatDBRegistry;
  ASSERT_EQ(r.GroupCount, 5);
  EXPECT_EQ(r.Groups[0].GroupType, kThreatDBFix);
  EXPECT_EQ(r.Groups[0].RecordCount, 1);
  EXPECT_EQ(r.Groups[3].FileCount, 2);
  EXPECT_EQ(r.Groups[3].Sources[1].Name, L"TUpdate2");
  EXPECT_EQ(r.Groups[3].Sources[1].Version, L"66000");
  EXPECT_EQ(r.Groups[4].CacheFile, ConfigFolder() + L"TCore4.kcf");
}

}  // namespace
