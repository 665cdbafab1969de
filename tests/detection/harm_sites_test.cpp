#include "detection/harm_sites.h"

#include "detection/system_files_blob.h"
#include "detection/threat_db_support.h"
#include "foundation/record_codec.h"
#include "threat_db_test_util.h"

namespace {

using namespace basCoreEngine;

class HarmSitesTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseHarmSiteCache(); }
  // Writes the list (text as stored, before packing), builds and loads the cache.
  void Install(const std::wstring& listText) {
    testing_support::WriteAll(GetHarmSiteListPath(),
                              basDetectionDataItem::PackDataBlobFromText(listText));
    BuildHarmSiteCache();
    LoadHarmSiteCache();
  }
  int32_t Count() {
    std::wstring count, created;
    GetHarmSiteCacheInfo(count, created);
    return std::stoi(count);
  }
  dbtest::DbFolder folder_;
};

TEST_F(HarmSitesTest, UrlTable) {
  Install(
      L"bad.co\r\n"
      L"evil.org\r\n"
      L"example.com\r\n"
      L"sub.victim.net\r\n"
      L"www.onlywww.com\r\n"
      L"");
  ASSERT_TRUE(HarmSiteCacheOpen());
  EXPECT_EQ(Count(), 5);
  struct Case {
    const wchar_t* url;
    bool harmful;
  };
  const Case cases[] = {
      {L"http://Example.com/path/page.htm", true},
      {L"example.com", true},
      {L"https://example.com/", true},  // any scheme goes
      {L"HTTPS://EXAMPLE.COM", true},
      {L"ftp://example.com/file", true},
      {L"http://www.example.com/", true},  // listed without www.
      {L"http://onlywww.com/x", true},     // listed only with www.
      {L"http://www.onlywww.com", true},
      {L"http://example.com:8080/", true},  // a port after the name
      {L"http://user:secret@example.com/", true},
      {L"http://example.com?q=1", true},
      {L"http://example.com#top", true},
      {L"http://example.com.evil.test/", true},  // the name, then a dot
      {L"http://bad.co/", true},
      {L"http://bad.com/", false},  // prefix off a label boundary
      {L"http://bad.co.uk/", true},  // prefix at a label boundary
      {L"http://examples.com/", false},
      {L"http://xexample.com/", false},
      {L"http://victim.net/", false},  // a listed sub-domain does not list its parent
      {L"http://www.sub.victim.net/", true},
      {L"http://a.sub.victim.net/", false},
      {L"http://example.org/example.com", false},  // the name in the path
      {L"http://example.org/?u=http://example.com", false},
      {L"http://example.com@good.org/", false},  // user part, host good.org
      {L"localhost", false},
      {L"", false},
      {L"http://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsHarmSite(c.url), c.harmful) << text::ToUtf8(c.url);
  std::wstring host = L"EVIL.ORG";
  EXPECT_TRUE(FindHarmSite(host));
  EXPECT_EQ(host, L"evil.org");
}

TEST_F(HarmSitesTest, CacheLayoutAndCounts) {
  Install(L"one.test\r\n");
  EXPECT_EQ(Count(), 1);
  EXPECT_TRUE(IsHarmSite(L"http://one.test/"));
  auto bytes = testing_support::ReadAll(GetHarmSiteCachePath());
  RecordReader rd{ByteView(bytes)};
  EXPECT_EQ(rd.Text(), L"Korvanta Scan Profile");
  EXPECT_EQ(rd.Text(), L"1.0");
  rd.Text();
  std::wstring count, offset;
  threat_db::DecryptText(rd.Text(), threat_db::KeyRole::kCacheHeader, count);
  threat_db::DecryptText(rd.Text(), threat_db::KeyRole::kCacheHeader, offset);
  EXPECT_EQ(count, L"1");
  int32_t f = std::stoi(offset);
  EXPECT_GE(f, 10000);
  EXPECT_LE(f, 30000);
  ASSERT_EQ(bytes.size(), 2u * f + 68 + 2);
  // The record: the enciphered name, three zero bytes, filler, four zero bytes.
  const uint8_t* r = &bytes[f - 1];
  std::vector<uint8_t> name(r, r + 8);
  threat_db::CipherBytes(name, threat_db::KeyRole::kCacheRecord);
  EXPECT_EQ(std::string(name.begin(), name.end()), "one.test");
  EXPECT_EQ(r[8] | r[9] | r[10], 0);
  EXPECT_EQ(r[64] | r[65] | r[66] | r[67], 0);

  // Without the final CR LF the last line is not used.
  Install(L"one.test");
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(IsHarmSite(L"one.test"));
}

TEST_F(HarmSitesTest, DamagedOrMissingFiles) {
  // No cache file: nothing is found.
  LoadHarmSiteCache();
  EXPECT_FALSE(HarmSiteCacheOpen());
  EXPECT_FALSE(IsHarmSite(L"http://example.com/"));
  // An empty line in the list: a probe of it answers false.
  Install(L"\r\n");
  EXPECT_FALSE(IsHarmSite(L"http://example.com/"));
  // A list that is no data item: the old cache stays as it was built.
  Install(L"kept.test\r\n");
  testing_support::WriteAll(GetHarmSiteListPath(), std::string("not a blob"));
  BuildHarmSiteCache();
  LoadHarmSiteCache();
  EXPECT_TRUE(IsHarmSite(L"kept.test"));
  // A cut cache file and a damaged header: false, no crash.
  auto bytes = testing_support::ReadAll(GetHarmSiteCachePath());
  bytes.resize(bytes.size() / 2);
  testing_support::WriteAll(GetHarmSiteCachePath(), bytes);
  LoadHarmSiteCache();
  EXPECT_FALSE(IsHarmSite(L"kept.test"));
  testing_support::WriteAll(GetHarmSiteCachePath(), std::string("\x03\x00" "abc", 5));
  LoadHarmSiteCache();
  EXPECT_FALSE(IsHarmSite(L"kept.test"));
}

TEST_F(HarmSitesTest, ShippedList) {
  folder_.Copy(testing_support::FixtureDir("detection") + L"detection_data\\KorvantaCore.khs",
               GetHarmSiteListPath());
  BuildHarmSiteCache();
  LoadHarmSiteCache();
  EXPECT_TRUE(IsHarmSite(L"https://testsafebrowsing.appspot.com/s/malware.html"));
  EXPECT_TRUE(IsHarmSite(L"http://malware.test/"));
  EXPECT_TRUE(IsHarmSite(L"http://unwanted-software.test/"));
  EXPECT_FALSE(IsHarmSite(L"https://appspot.com/"));
}

}  // namespace
