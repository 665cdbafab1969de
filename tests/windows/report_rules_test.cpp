// The threat report page's texts and filters: the body's template, the media
// kinds the list leaves out, a row's threat text, the system report's vendor
// filter and lines, and the companies the trusted-file test accepts.
#include <gtest/gtest.h>

#include <string>

#include "detection/threat_names.h"
#include "foundation/version_info.h"
#include "windows/report_threat/report_rules.h"

namespace {

// The three numbers come out as 2-6.1: a dash follows the first and a dot parts the other two.
TEST(ReportRules, TheTemplateCarriesTheVersionAndTheWindowsNumbers) {
  const std::wstring body = report_threat::BodyTemplate(L"1.02.0.35", 2, 6, 1);
  // A search backwards from position 0 can match at the very start alone, so this is a starts-with
  // test.
  EXPECT_EQ(body.rfind(L"澄岚工坊-卫犀(Korvanta)开发者:\r\n\r\n\t  您好，我在使用澄岚工坊-卫犀(Korvanta) 1.02.0.35 时，", 0), 0u);
  EXPECT_NE(body.find(L"\r\n\t  Windows版本：2-6.1\r\n\t  特此上报"), std::wstring::npos);
  // Nine characters are two blanks, the five of the thanks and the closing line break of two.
  EXPECT_EQ(body.substr(body.size() - 9), L"  非常感谢！\r\n");
}

// Kept kinds 19, 36, 41 and 43 sit right beside left-out ones, so a range stretched by one at
// those edges fails here.
TEST(ReportRules, MediaKindsAreLeftOutAndPicturesAreNot) {
  struct Row { int32_t type; bool left_out; };
  for (const Row& r : {Row{18, true}, Row{30, true}, Row{31, true}, Row{32, true}, Row{33, true},
                       Row{34, true}, Row{35, true}, Row{42, true}, Row{0, false}, Row{1, false},
                       Row{19, false}, Row{36, false}, Row{41, false}, Row{43, false}})
    EXPECT_EQ(report_threat::IsLeftOutFileType(r.type), r.left_out) << r.type;
}

// ThreatText both reads and writes its first argument: a negative index turns a hit into not
// found, yet the text still carries category, risk and name.
TEST(ReportRules, HeuristicAndUserListHitsAreReportedAsNotKnown) {
  bool found = true;
  const std::wstring text = report_threat::ThreatText(found, L"Trojan.Dropper.X", -1, 75);
  EXPECT_FALSE(found);
  EXPECT_EQ(text, basCoreEngine::GetThreatCategoryText(L"Trojan.Dropper.X", -1) +
                      L"，风险：75，Trojan.Dropper.X");
  // Set again before the call, because the one above has cleared it.
  found = true;
  EXPECT_NE(report_threat::ThreatText(found, L"Worm.Y", -2, 10).find(L"，风险：10，Worm.Y"),
            std::wstring::npos);
  EXPECT_FALSE(found);
  found = true;
  // With an index of zero or more the bare name comes back, without category or risk.
  EXPECT_EQ(report_threat::ThreatText(found, L"Worm.Y", 12, 0), L"Worm.Y");
  EXPECT_TRUE(found) << "a database hit stays known";
  // Not found on entry gives the fixed text, with no category even though the index is -1.
  found = false;
  EXPECT_EQ(report_threat::ThreatText(found, L"", -1, 0), L"(没有发现)");
}

// The blanks around the first company name do not stop the match.
TEST(ReportRules, TheVendorFilterNeedsCompanyAndCopyright) {
  FileVersionInfoRecord info;
  info.CompanyName = L"  Microsoft Corporation ";
  info.LegalCopyright = L"(C) Microsoft Corporation. All rights reserved.";
  EXPECT_TRUE(report_threat::IsVendorVersion(info));
  info.LegalCopyright = L"(C) Someone Else";
  EXPECT_FALSE(report_threat::IsVendorVersion(info));
  info.CompanyName = L"microsoft corporation";
  info.LegalCopyright = L"(C) Microsoft Corporation";
  EXPECT_FALSE(report_threat::IsVendorVersion(info)) << "the patterns heed case";
}

// Case is ignored and the last extension of the file name decides: a dot in a folder name does not
// count, and a.exe.bak is a bak file.
TEST(ReportRules, ListedExtensionsAreTheEightProgramKinds) {
  for (const wchar_t* p : {L"C:\\w\\a.DLL", L"a.exe", L"b.scr", L"c.cpl", L"d.sys", L"e.ocx",
                           L"f.pif", L"g.VxD"})
    EXPECT_TRUE(report_threat::IsListedExtension(p)) << p;
  for (const wchar_t* p : {L"a.txt", L"C:\\dir.exe\\readme", L"noext", L"a.exe.bak"})
    EXPECT_FALSE(report_threat::IsListedExtension(p)) << p;
}

TEST(ReportRules, LinesKeepTheirLayout) {
  FileVersionInfoRecord info;
  info.CompanyName = L"Acme";
  info.LegalCopyright = L"(C) Acme";
  EXPECT_EQ(report_threat::FileLine(3, L"abc", 4096, true, info, L"C:\\w\\x.exe"),
            L"3 abc 4096 [Acme] [(C) Acme] C:\\w\\x.exe\r\n");
  // The record still holds Acme; the false flag is what puts N/A in both brackets.
  EXPECT_EQ(report_threat::FileLine(1, L"abc", 1, false, info, L"C:\\y.dll"),
            L"1 abc 1 [N/A] [N/A] C:\\y.dll\r\n");
  // An empty digest leaves its label in place with nothing behind it.
  EXPECT_EQ(report_threat::ServiceLine(2, L"svc", L"C:\\s.exe", L""), L"2:svc=C:\\s.exe|MD5=\r\n");
}

// Unlike the vendor filter above, this test ignores case, but a longer name that begins with a
// trusted one is refused.
TEST(ReportRules, TrustedCompaniesAreWholeNamesInAnyCase) {
  EXPECT_TRUE(basHelper::IsTrustedCompany(L"microsoft corporation"));
  EXPECT_TRUE(basHelper::IsTrustedCompany(L"MICROSOFT (R) CORPORATION"));
  EXPECT_TRUE(basHelper::IsTrustedCompany(L"澄岚工坊"));
  EXPECT_FALSE(basHelper::IsTrustedCompany(L"Microsoft Corporation Tools Team"));
  EXPECT_FALSE(basHelper::IsTrustedCompany(L""));
}

}  // namespace
