// The PE steps inside the real scanner: the road's executable extras and
// heuristic as cThreatScanner runs them on mingw-built programs, with the
// shipped behaviour rules.
#include "scanner/pe/pe_scan_adapter.h"

#include <filesystem>
#include <fstream>

#include "foundation/os.h"
#include "protection/defence_rules.h"
#include "scanner_fixture.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road/threat_scanner.h"
#include "scanner_test_util.h"

namespace {

using sctest::EngineFolder;

class PEScanRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sctest::LoadTestDatabase());
    testing_support::WriteAll(basProvocativeHeuristic::GetRuleFilePath(),
                              testing_support::ReadAll(scanner_test::DataFixture("KorvantaCore.kph")));
    basProvocativeHeuristic::LoadRules();
    ASSERT_TRUE(basProvocativeHeuristic::IsReady());
    scanner_ = std::make_unique<cThreatScanner>();
    sub_ = scanner_->Progress.Subscribe([this](const std::wstring& f, int32_t, int32_t, int32_t,
                                               const std::wstring& m, bool e, bool&) {
      if (e) errors_.push_back(f + L": " + m);
    });
  }
  void TearDown() override { basProvocativeHeuristic::SetRules({}); }

  // A PE fixture copied into the test folder.
  std::wstring Place(const std::string& fixture) {
    std::wstring to = folder_ / std::wstring(fixture.begin(), fixture.end());
    sctest::CopyFile(scanner_test::PEFixture(fixture), to);
    return to;
  }
  bool Scan(const std::wstring& path, ThreatScanResult& r) {
    std::wstring file = path;
    return scanner_->ScanThreat2(file, L"", r, false);
  }
  // The heuristic's risk for a file: a threshold of 100 is never reached.
  int32_t RiskOf(const std::wstring& path) {
    scanner_->SetProvocativeHeuristic(100);
    ThreatScanResult r;
    EXPECT_FALSE(Scan(path, r));
    return r.lngRisks;
  }

  EngineFolder folder_;
  std::unique_ptr<cThreatScanner> scanner_;
  Event<const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool,
        bool&>::Connection sub_;
  std::vector<std::wstring> errors_;
};

// The keyboard-hook and injection program is reported, with the heuristic's
// description in front of its path, at a threshold up to its risk and not above.
TEST_F(PEScanRoadTest, SuspiciousImportsAreReportedFromTheThresholdOn) {
  for (const char* fixture : {"suspicious64.exe", "suspicious32.exe"}) {
    SCOPED_TRACE(fixture);
    const std::wstring path = Place(fixture);
    const int32_t risk = RiskOf(path);
    ASSERT_GE(risk, 50);  // hooks, key polling, injection, download, autorun writes
    for (int32_t threshold : {risk, risk + 1}) {
      scanner_->SetProvocativeHeuristic(threshold);
      ThreatScanResult r;
      const bool hit = Scan(path, r);
      EXPECT_EQ(hit, threshold == risk);
      EXPECT_EQ(r.lngRisks, risk);
      // Below the threshold the name stays, the path is untouched.
      EXPECT_EQ(r.strThreat.rfind(L"Heur/Susp.", 0), 0u) << text::ToUtf8(r.strThreat);
      if (!hit) {
        EXPECT_EQ(r.strFullPathInfo, path);
        continue;
      }
      const std::wstring description =
          L"启发识别：" + r.strThreat + L"，风险" + std::to_wstring(risk) + L"%";
      EXPECT_EQ(r.strFullPathInfo.rfind(description, 0), 0u) << text::ToUtf8(r.strFullPathInfo);
      const std::wstring tail = L"-->>" + path;
      ASSERT_GT(r.strFullPathInfo.size(), tail.size());
      EXPECT_EQ(r.strFullPathInfo.substr(r.strFullPathInfo.size() - tail.size()), tail);
      EXPECT_EQ(r.lngIndex, -1);
    }
  }
  // An ordinary program stays unreported even at a low threshold.
  scanner_->SetProvocativeHeuristic(10);
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place("hello64.exe"), r));
  EXPECT_TRUE(errors_.empty()) << text::ToUtf8(errors_.front());
}

// A program bound behind another is found as its piece: the second piece of
// hello64 + suspicious64 carries the finding and the stream index.
TEST_F(PEScanRoadTest, BoundExecutableIsFoundAsItsPiece) {
  const int32_t risk = RiskOf(Place("suspicious64.exe"));
  const std::wstring joined = Place("joined.exe");
  scanner_->SetProvocativeHeuristic(risk);
  ThreatScanResult r;
  ASSERT_TRUE(Scan(joined, r));
  EXPECT_EQ(r.strFullPathInfo, joined + L"->PE数据流->Stream0002");
  EXPECT_EQ(r.lngStreamIndex, 2);
  EXPECT_EQ(r.strThreat.rfind(L"Heur/Susp.", 0), 0u);
  // Without the further pieces only the host part is scanned: nothing found
  // there, and the joined file as a whole is judged by its own imports.
  scanner_->SetIncludePEStreams(false);
  ThreatScanResult r2;
  EXPECT_FALSE(Scan(joined, r2));
  EXPECT_EQ(r2.lngStreamIndex, -1);
}

// "cat stub.exe payload.zip": the archive behind the stub is carved and handed
// to what the ZIP row holds, with the display path "->自解压".
TEST_F(PEScanRoadTest, SelfExtractorIsOpenedThroughTheZipRow) {
  const std::wstring sfx = Place("sfx.exe");
  const auto stub = testing_support::ReadAll(scanner_test::PEFixture("stub.exe"));
  const auto whole = testing_support::ReadAll(sfx);
  int calls = 0;
  scanner_->SetTypeHandler(kFileTypeZip, [&](ScanStep& s) {
    ++calls;
    EXPECT_EQ(s.lngOffsetPos, static_cast<int32_t>(stub.size()) + 1);
    EXPECT_EQ(testing_support::ReadAll(s.strFile),
              std::vector<uint8_t>(whole.begin() + stub.size(), whole.end()));
    s.result.strFullPathInfo += L"->readme.txt";
    s.result.strThreat = L"Test.InZip";
    return true;
  });
  ThreatScanResult r;
  EXPECT_FALSE(Scan(sfx, r));  // the option is off by default
  EXPECT_EQ(calls, 0);
  scanner_->SetIncludeSelfExtractExe(true);
  ASSERT_TRUE(Scan(sfx, r));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.strFullPathInfo, sfx + L"->自解压->readme.txt");
  EXPECT_EQ(r.udeFileType, kFileTypeZip);
  // A program without an archive keeps its type; nothing is registered for
  // RAR or cabinets, so those would not be opened either.
  ThreatScanResult plain;
  EXPECT_FALSE(Scan(Place("stub.exe"), plain));
  EXPECT_EQ(plain.udeFileType, kFileTypePE);
}

// A ZIP in a program's resources is written out, typed by the road and given
// to the ZIP row; its display path names the resource.
TEST_F(PEScanRoadTest, ResourcePayloadGoesDownTheRoad) {
  const std::wstring exe = Place("resources64.exe");
  std::vector<uint8_t> seen;
  scanner_->SetTypeHandler(kFileTypeZip, [&](ScanStep& s) {
    seen = testing_support::ReadAll(s.strFile);
    s.result.strThreat = L"Test.InResource";
    return true;
  });
  ThreatScanResult r;
  EXPECT_FALSE(Scan(exe, r));  // resources are not opened without the option
  scanner_->SetIncludePEResources(true);
  ASSERT_TRUE(Scan(exe, r));
  EXPECT_EQ(r.strFullPathInfo, exe + L"->资源:RCDATA_101");
  EXPECT_EQ(r.strThreat, L"Test.InResource");
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::string(seen.begin(), seen.begin() + 4), std::string("PK\x03\x04", 4));
}

// Wine's own libraries, 64- and 32-bit, go down the whole road without being
// reported as corrupted or packed.
TEST_F(PEScanRoadTest, WineLibrariesAreNotReported) {
  namespace fs = std::filesystem;
  scanner_->SetProvocativeHeuristic(100);
  scanner_->SetIncludeCorruptedFile(true);
  scanner_->SetIdentifyUnknownPackedPE(true);
  size_t scanned = 0;
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
                             "/usr/lib/x86_64-linux-gnu/wine/i386-windows"}) {
    if (!fs::exists(folder)) continue;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".dll" && e.file_size() < 1500000)
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < files.size(); i += 6) {
      ThreatScanResult r;
      EXPECT_FALSE(Scan(testing_support::FromHostPath(files[i]), r))
          << files[i] << ": " << text::ToUtf8(r.strFullPathInfo);
      ++scanned;
    }
  }
  if (scanned == 0) GTEST_SKIP() << "no Wine libraries";
}

// An executable whose headers the DOS header places 64 MiB in (a sparse
// file) is not read that far: the behaviour heuristic says the file was not
// fully scanned. Headers claimed past the end are simply no executable.
TEST_F(PEScanRoadTest, FarHeadersLeaveTheFileNotFullyScanned) {
  constexpr uint32_t kFar = 64u * 1024 * 1024 + 64;
  struct Case {
    const wchar_t* name;
    bool headers_written;
    bool noted;
  } cases[] = {{L"far.exe", true, true}, {L"past.exe", false, false}};
  scanner_->SetProvocativeHeuristic(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.name));
    const std::wstring path = folder_ / std::wstring(c.name);
    {
      std::string dos(64, '\0');
      dos[0] = 'M';
      dos[1] = 'Z';
      for (int i = 0; i < 4; ++i) dos[60 + i] = static_cast<char>((kFar >> (8 * i)) & 0xFF);
#ifdef _WIN32
      std::ofstream out(std::filesystem::path(path), std::ios::binary);
#else
      std::ofstream out(os::NativePath(path), std::ios::binary);
#endif
      out.write(dos.data(), static_cast<std::streamsize>(dos.size()));
      if (c.headers_written) {
        // Signature, an AMD64 file header with one section, the rest zeros.
        std::string nt("PE\0\0\x64\x86\x01\0", 8);
        nt.resize(24 + 240 + 40, '\0');
        nt[20] = static_cast<char>(0xF0);
        out.seekp(kFar);
        out.write(nt.data(), static_cast<std::streamsize>(nt.size()));
      }
      ASSERT_TRUE(out.good());
    }
    ThreatScanResult r;
    EXPECT_FALSE(Scan(path, r));
    bool noted = false;
    for (const auto& n : scanner_->SkipNotes())
      noted = noted || n.message == L"无法读取PE文件头，行为分析未完整扫描。";
    EXPECT_EQ(noted, c.noted);
    EXPECT_EQ(scanner_->LastScanComplete(), !c.noted);
  }
  ThreatScanResult r;
  EXPECT_FALSE(Scan(Place("hello64.exe"), r));
  EXPECT_TRUE(scanner_->LastScanComplete());
}

// A program whose image the import listing cannot map (here a name the code
// page cannot hold, which the image-help library takes) is judged whole or
// said not fully scanned, never passed as clean with its imports unseen.
TEST_F(PEScanRoadTest, AnImageNotReadIsNotFullyScanned) {
  const int32_t risk = RiskOf(Place("suspicious64.exe"));
  const std::wstring path = folder_ / L"\u0E01\u0E02.exe";
  sctest::CopyFile(scanner_test::PEFixture("suspicious64.exe"), path);
  scanner_->SetProvocativeHeuristic(risk);
  ThreatScanResult r;
  if (Scan(path, r)) return;  // the imports were read
  bool noted = false;
  for (const auto& n : scanner_->SkipNotes())
    noted = noted || n.message == L"无法读取PE映像，行为分析未完整扫描。";
  EXPECT_TRUE(noted);
  EXPECT_FALSE(scanner_->LastScanComplete());
}

// The version text: the heuristic's rule file, the behaviour defence's (as
// real-time protection's loader read it, empty before) and the former's date.
TEST_F(PEScanRoadTest, ScannerReportsTheRuleFiles) {
  struct Forget {
    ~Forget() { basProvocativeDefence::ForgetDefenceRules(); }
  } forget;
  basProvocativeDefence::ForgetDefenceRules();
  EXPECT_TRUE(scanner_->ProvocativeHeuristicReady());
  const HeuristicRuleSet& rules = basProvocativeHeuristic::Rules();
  EXPECT_EQ(scanner_->ThreatPHVersion(), rules.Version + L"//" + rules.UpdateDate);
  EXPECT_EQ(scanner_->ThreatPHVersion(), L"1.0.0//2024-06-01");
  DefenceRuleFileRecord defence;
  defence.Version = L"7.6.5";
  ASSERT_TRUE(basProvocativeDefence::LoadDefenceRulesFrom(basProvocativeDefence::SerializeRuleFile(defence)));
  EXPECT_EQ(scanner_->ThreatPHVersion(), L"1.0.0/7.6.5/2024-06-01");
  EXPECT_EQ(basProvocativeHeuristic::RuleVersionsText(), L"1.0.0/7.6.5");
  // Rules that do not read give no version.
  EXPECT_FALSE(basProvocativeDefence::LoadDefenceRulesFrom({}));
  EXPECT_EQ(scanner_->ThreatPHVersion(), L"1.0.0//2024-06-01");
  basProvocativeHeuristic::SetRules({});
  EXPECT_FALSE(scanner_->ProvocativeHeuristicReady());
  EXPECT_EQ(scanner_->ThreatPHVersion(), L"//");
}

// The entry for callers outside the road gives the road's risk and name even
// with the threshold at 0 (the road then runs no heuristic), with the
// description the road puts in front of a reported path; without rules the
// verdict stays as it came in.
TEST_F(PEScanRoadTest, ScanBehaviorsOutsideTheRoad) {
  const std::wstring path = Place("suspicious64.exe");
  const int32_t risk = RiskOf(path);
  scanner_->SetProvocativeHeuristic(0);
  const int32_t size = static_cast<int32_t>(*os::FileSize(path));
  BehaviorVerdict v;
  scanner_->ScanBehaviors(path, size, kFileTypePE, v);
  EXPECT_EQ(v.lngRisks, risk);
  EXPECT_TRUE(v.blnFound);
  EXPECT_EQ(v.strThreatName.rfind(L"Heur/Susp.", 0), 0u);
  EXPECT_EQ(v.strResults.rfind(L"启发识别：" + v.strThreatName + L"，风险" +
                                   std::to_wstring(risk) + L"%", 0),
            0u)
      << text::ToUtf8(v.strResults);

  BehaviorVerdict plain;
  scanner_->ScanBehaviors(Place("hello64.exe"), 1, kFileTypePE, plain);
  EXPECT_LT(plain.lngRisks, risk);
  EXPECT_EQ(plain.strResults, L"(没有发现)");

  basProvocativeHeuristic::SetRules({});
  BehaviorVerdict untouched;
  untouched.lngRisks = 7;
  untouched.strResults = L"keep";
  scanner_->ScanBehaviors(path, size, kFileTypePE, untouched);
  EXPECT_EQ(untouched.lngRisks, 7);
  EXPECT_EQ(untouched.strResults, L"keep");
  EXPECT_TRUE(errors_.empty()) << text::ToUtf8(errors_.front());
}

}  // namespace
