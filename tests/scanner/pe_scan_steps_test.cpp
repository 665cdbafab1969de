// The road's executable steps at the module level, with a stand-in scanner:
// display paths of self-extractors, bound executables and resources, and the
// heuristic's reporting rule.
#include "scanner/pe_scan_steps.h"

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner/behavior_rules.h"
#include "scanner_test_util.h"

namespace steps = basPEScanSteps;
using scanner_test::FakeScanner;
using scanner_test::Fields;

namespace {

class ScanStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.temp = dir_.path(); }
  bool EndsWith(const std::wstring& s, const std::wstring& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
  testing_support::TempFolder dir_;
  FakeScanner host_;
  Fields f_;
};

TEST_F(ScanStepsTest, SelfExtractorIsOpenedAsItsArchive) {
  const std::wstring file = scanner_test::PEFixture("sfx.exe");
  const auto stub = testing_support::ReadAll(scanner_test::PEFixture("stub.exe"));
  const auto sfx = testing_support::ReadAll(file);
  f_.size = static_cast<int32_t>(sfx.size());
  host_.verdict = [](const FakeScanner::ScanCall& c, std::wstring& display, ThreatScanFields&) {
    if (c.kind != L"zip") return false;
    display += L"->readme.txt";
    return true;
  };
  std::wstring path = L"C:\\in\\sfx.exe";
  EXPECT_EQ(steps::ScanExecutableExtras(host_, file, path, f_.refs, true),
            steps::ExtrasOutcome::kHit);
  EXPECT_EQ(path, L"C:\\in\\sfx.exe->自解压->readme.txt");
  EXPECT_EQ(f_.type, 9);
  ASSERT_EQ(host_.scans.size(), 1u);
  EXPECT_EQ(host_.scans[0].offset, static_cast<int32_t>(stub.size()) + 1);
  EXPECT_EQ(host_.scans[0].bytes, std::vector<uint8_t>(sfx.begin() + stub.size(), sfx.end()));
}

TEST_F(ScanStepsTest, BoundExecutablesAreScannedPieceByPiece) {
  const std::wstring file = scanner_test::PEFixture("joined.exe");
  f_.size = static_cast<int32_t>(*os::FileSize(file));
  host_.include_self_extract = false;
  host_.verdict = [](const FakeScanner::ScanCall& c, std::wstring&, ThreatScanFields&) {
    return c.display.size() > 10 && c.display.substr(c.display.size() - 10) == L"Stream0002";
  };
  std::wstring path = L"P";
  EXPECT_EQ(steps::ScanExecutableExtras(host_, file, path, f_.refs, true),
            steps::ExtrasOutcome::kHit);
  EXPECT_EQ(path, L"P->PE数据流->Stream0002");
  EXPECT_EQ(f_.stream_index, 2);
  ASSERT_EQ(host_.scans.size(), 2u);
  EXPECT_EQ(host_.scans[0].display, L"P->PE数据流->Stream0001");
  EXPECT_EQ(host_.scans[0].bytes, testing_support::ReadAll(scanner_test::PEFixture("hello64.exe")));
  EXPECT_EQ(host_.scans[1].bytes,
            testing_support::ReadAll(scanner_test::PEFixture("suspicious64.exe")));
  for (const auto& s : host_.scans) EXPECT_FALSE(os::FileExists(s.file));  // pieces are deleted
  EXPECT_EQ(host_.progress[0].current, 1);

  // Without the further pieces only the first is scanned.
  FakeScanner first_only;
  first_only.temp = dir_.path();
  first_only.include_self_extract = false;
  first_only.include_pe_streams = false;
  Fields f;
  f.size = f_.size;
  std::wstring p2 = L"P";
  EXPECT_EQ(steps::ScanExecutableExtras(first_only, file, p2, f.refs, true),
            steps::ExtrasOutcome::kNoHit);
  EXPECT_EQ(first_only.scans.size(), 1u);
  EXPECT_EQ(p2, L"P");
  EXPECT_EQ(f.stream_index, -1);
}

TEST_F(ScanStepsTest, CancelAfterTheFirstAnnouncement) {
  struct CancellingScanner : FakeScanner {
    void RaiseProgress(const std::wstring& p, int32_t t, int32_t c, int32_t n,
                       const std::wstring& m, bool e, bool x) override {
      FakeScanner::RaiseProgress(p, t, c, n, m, e, x);
      if (p.find(L"Stream0001") != std::wstring::npos) cancel = true;
    }
  } host;
  host.temp = dir_.path();
  host.include_self_extract = false;
  std::wstring path = L"P";
  f_.size = 1000;
  EXPECT_EQ(
      steps::ScanExecutableExtras(host, scanner_test::PEFixture("joined.exe"), path, f_.refs, true),
      steps::ExtrasOutcome::kCancelled);
  EXPECT_TRUE(host.scans.empty());
}

TEST_F(ScanStepsTest, LargeFilesAreNotCut) {
  host_.include_self_extract = false;
  f_.size = 52428800;
  std::wstring path = L"P";
  EXPECT_EQ(steps::ScanExecutableExtras(host_, scanner_test::PEFixture("joined.exe"), path, f_.refs,
                                        true),
            steps::ExtrasOutcome::kNoHit);
  ASSERT_FALSE(host_.progress.empty());
  EXPECT_EQ(host_.progress.back().message, L"文件大小超过最大限制，不扫描PE数据流");
  EXPECT_TRUE(host_.progress.back().error);
}

TEST_F(ScanStepsTest, ResourcePayloadIsScannedAndNamed) {
  const std::wstring file = scanner_test::PEFixture("resources64.exe");
  host_.include_self_extract = false;
  host_.verdict = [](const FakeScanner::ScanCall& c, std::wstring&, ThreatScanFields&) {
    return c.bytes.size() > 2 && c.bytes[0] == 'P' && c.bytes[1] == 'K';
  };
  std::wstring path = L"P";
  f_.size = 5;
  EXPECT_EQ(steps::ScanExecutableExtras(host_, file, path, f_.refs, true),
            steps::ExtrasOutcome::kHit);
  // The enumerator starts from its own empty display path: the file's path.
  EXPECT_EQ(path, file + L"->资源:RCDATA_101");
  ASSERT_EQ(host_.scans.size(), 1u);
  EXPECT_TRUE(EndsWith(host_.scans[0].file, L"\\RCDATA_101.ZIP"));
  EXPECT_EQ(host_.scans[0].file.rfind(dir_.path(), 0), 0u);
  EXPECT_FALSE(os::FileExists(host_.scans[0].file));
  EXPECT_EQ(f_.size, 0);  // on a hit the caller receives the enumerator's own result fields
}

TEST_F(ScanStepsTest, ResourceNamesNeverLeaveTheFolder) {
  EXPECT_EQ(steps::SafeNamePart(L"..\\..\\x/y:z"), L".._.._x_y_z");
  std::vector<uint8_t> zip(60, 0);
  zip[0] = 'P';
  zip[1] = 'K';
  zip[2] = 3;
  zip[3] = 4;
  bool cancel = false;
  std::wstring path, threat, sig;
  int32_t index = 0, si = 0, st = 0, risks = 0, depth = 0, size = 0;
  bool skipped = false;
  steps::OnPEResourceFound(host_, L"C:\\f.exe", L"RCDATA", L"..\\..\\evil", zip, true, cancel, path,
                           threat, index, si, st, risks, depth, skipped, sig, size);
  ASSERT_EQ(host_.scans.size(), 1u);
  EXPECT_EQ(host_.scans[0].file.find(L"..\\"), std::wstring::npos);
  EXPECT_EQ(host_.scans[0].file.rfind(dir_.path(), 0), 0u);
  // 51 bytes or fewer are not typed at all.
  zip.resize(51);
  steps::OnPEResourceFound(host_, L"C:\\f.exe", L"RCDATA", L"1", zip, true, cancel, path, threat,
                           index, si, st, risks, depth, skipped, sig, size);
  EXPECT_EQ(host_.scans.size(), 1u);
}

// With the shipped rules, the keyboard-hook and injection fixture is reported
// as "<description>-->>path" at a threshold up to its risk, and not above.
TEST_F(ScanStepsTest, HeuristicReportsAboveTheThresholdOnly) {
  auto bytes = testing_support::ReadAll(scanner_test::DataFixture("KorvantaCore.kph"));
  HeuristicRuleSet shipped;
  ASSERT_TRUE(basProvocativeHeuristic::ParseRuleSet(bytes, shipped));
  SetBaseFolder(dir_.path());
  os::MakeFolders(DataFolder());
  testing_support::WriteAll(basProvocativeHeuristic::GetRuleFilePath(), bytes);
  basProvocativeHeuristic::LoadRules();
  ASSERT_TRUE(basProvocativeHeuristic::IsReady());

  const std::wstring file = scanner_test::PEFixture("suspicious64.exe");
  cBehaviorHeuristic heuristic;
  heuristic.Analyser().LoadPESigsFromText(L"");
  BehaviorVerdict v;
  Fields f;
  f.size = static_cast<int32_t>(*os::FileSize(file));
  host_.threshold = 100;
  std::wstring path = L"P";
  EXPECT_FALSE(steps::ScanBehaviorStep(host_, heuristic, file, path, f.refs, &v));
  EXPECT_EQ(path, L"P");
  ASSERT_TRUE(v.blnFound);
  ASSERT_GE(v.lngRisks, 50);  // hooks, key polling, injection, download, autorun writes
  EXPECT_EQ(v.udeThreatBehaviorTypes & 0x30001u, 0x30001u);
  // Downloads without services, LSPs or installers: the generic trojan name.
  EXPECT_EQ(v.strThreatName.rfind(L"Heur/Susp.Trojan.Gen.", 0), 0u)
      << text::ToUtf8(v.strThreatName);

  for (int32_t threshold : {v.lngRisks, v.lngRisks + 1}) {
    Fields g;
    g.size = f.size;
    host_.threshold = threshold;
    std::wstring p = L"P";
    bool hit = steps::ScanBehaviorStep(host_, heuristic, file, p, g.refs);
    EXPECT_EQ(hit, threshold == v.lngRisks);
    EXPECT_EQ(p, hit ? v.strResults + L"-->>P" : L"P");
    EXPECT_EQ(g.threat, v.strThreatName);
  }
  // A plain program stays unreported at the same threshold.
  Fields g;
  host_.threshold = 30;
  std::wstring p = L"P";
  EXPECT_FALSE(
      steps::ScanBehaviorStep(host_, heuristic, scanner_test::PEFixture("hello64.exe"), p, g.refs));
  SetBaseFolder(L"");
  basProvocativeHeuristic::SetRules({});
}

}  // namespace
