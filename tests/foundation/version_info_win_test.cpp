/*
 * Reads version resources from fixture DLLs through GetFileInfo, which fills a
 * FileVersionInfoRecord and reports success. GetInfoBlock names no file: it answers from what the
 * preceding GetFileInfo call loaded, so the order of the two matters.
 */
#include <gtest/gtest.h>

#include "foundation/version_info.h"
#include "support/test_support.h"

namespace {

std::wstring Fixture(const std::wstring& name) {
  return testing_support::FixtureDir("foundation") + L"version_info\\" + name;
}

}  // namespace

TEST(VersionInfoWin, ReadsEveryStringOfTheFirstTranslation) {
  for (const wchar_t* dll : {L"verinfo.dll", L"verinfo_highkey.dll"}) {
    FileVersionInfoRecord r;
    ASSERT_TRUE(basFileVerInfo::GetFileInfo(Fixture(dll), r)) << dll;
    EXPECT_EQ(r.CompanyName, L"卫犀软件公司");
    EXPECT_EQ(r.FileDescription, L"版本资源测试");
    EXPECT_EQ(r.FileVersion, L"1.2.3.4");
    EXPECT_EQ(r.InternalName, L"verinfo");
    EXPECT_EQ(r.LegalCopyright, L"Copyright (C) 2024");
    EXPECT_EQ(r.LegalTrademarks, L"Korvanta(TM)");
    EXPECT_EQ(r.OriginalFileName, L"verinfo.dll");
    EXPECT_EQ(r.ProductName, L"Korvanta 测试");
    EXPECT_EQ(r.ProductVersion, L"5.6");
    EXPECT_EQ(r.Comments, L"第十个字段");
    EXPECT_EQ(basFileVerInfo::GetInfoBlock(L"ProductVersion"), L"5.6");
    // An unknown name gives empty text, not an error.
    EXPECT_EQ(basFileVerInfo::GetInfoBlock(L"NoSuchString"), L"");
  }
}

TEST(VersionInfoWin, OtherTranslationsAndFilesWithoutVersionData) {
  FileVersionInfoRecord r;
  r.Comments = L"kept";
  // Strings exist only under the second translation: nothing is read.
  EXPECT_FALSE(basFileVerInfo::GetFileInfo(Fixture(L"verinfo_second.dll"), r));
  // The file has version data, so the record was cleared before the search for strings failed; the
  // "kept" text is gone.
  EXPECT_EQ(r.FileVersion, L"");
  EXPECT_EQ(r.Comments, L"");

  testing_support::TempFolder dir;
  testing_support::WriteAll(dir / L"plain.txt", std::string("no resources"));
  r.Comments = L"kept";
  EXPECT_FALSE(basFileVerInfo::GetFileInfo(dir / L"plain.txt", r));
  EXPECT_FALSE(basFileVerInfo::GetFileInfo(dir / L"missing.dll", r));
  // Here there is no version data at all, and the record stays as the caller left it.
  EXPECT_EQ(r.Comments, L"kept");
}
