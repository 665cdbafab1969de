// Ordinary programs made or installed here are no threats to the headless
// scan at its default level (the level the scan window starts at too): Wine's
// own programs and libraries, the mingw-w64 runtime, the programs this build
// makes and the test prefix's system folder, each folder scanned as the
// headless scan scans it, in this one process. The project's known threats
// are still found by the same scan.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "detection/database_load.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_cache.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/command_line.h"
#include "startup/headless_report.h"
#include "support/test_support.h"
#include "headless_db.h"
#include "../scanner/road_test_util.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FixtureDir;
using testing_support::FromHostPath;
using testing_support::ReadAll;
using testing_support::WriteAll;

std::wstring Fixture(const std::wstring& name) { return FixtureDir("startup") + name; }

// The outcome of one file as the report gives it.
struct Outcome {
  std::string threat;  // the "Threat:" line's text
  bool program = false;
};

class OrdinaryProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basDefender::ParseCommandLine(L"");
    CopyHeadlessDatabase();
    WriteAll(basProvocativeHeuristic::GetRuleFilePath(),
             ReadAll(Fixture(L"headless_heuristic\\KorvantaCore.kph")));
    basProvocativeHeuristic::LoadRules();
    ASSERT_TRUE(basProvocativeHeuristic::IsReady());
    basThreatDBCacheFile::LoadThreatDBRegistry();
    basCoreEngine::LoadDefinitions();
    scanner_ = std::make_unique<cThreatScanner>();
    // The headless scan's settings: the level-2 preset of the system scan,
    // which is also the scan window's default level.
    ScanSettingsRecord settings;
    basCoreEngine::ApplyScanLevelPreset(settings, basCoreEngine::kScanMethodSystem, 2);
    basCoreEngine::ApplyScanSettings(*scanner_, settings);
    ASSERT_TRUE(scanner_->ProvocativeHeuristicReady());
  }
  void TearDown() override {
    scanner_.reset();
    basProvocativeHeuristic::SetRules({});
    basDefender::ParseCommandLine(L"");
  }

  // The files of a folder tree, each with its outcome, by a headless scan.
  std::map<std::wstring, Outcome> Scan(const std::wstring& folder) {
    std::map<std::wstring, Outcome> out;
    const std::wstring report = dir_ / L"report.txt";
    EXPECT_EQ(basDefender::ScanSaveReport(*scanner_, folder, report),
              basDefender::HeadlessOutcome::kReportWritten)
        << text::ToUtf8(folder);
    const std::vector<uint8_t> bytes = ReadAll(report);
    const std::string text(bytes.begin(), bytes.end());
    for (size_t at = 0; (at = text.find("File:", at)) != std::string::npos;) {
      const size_t eol = text.find("\r\n", at);
      const std::wstring file = text::FromAnsi(text.substr(at + 5, eol - at - 5));
      const size_t threat = text.find("Threat:", eol) + 7;
      Outcome o;
      o.threat = text.substr(threat, text.find("\r\n", threat) - threat);
      const auto head = os::ReadFile(file, 0, 2);
      o.program = head && head->size() == 2 && (*head)[0] == 'M' && (*head)[1] == 'Z';
      out[file] = o;
      at = eol;
    }
    return out;
  }

  static bool IsThreat(const Outcome& o) {
    return o.threat != "(NOT VIRUS)" && o.threat != "(NOT FULLY SCANNED)";
  }

  sctest::EngineFolder dir_;
  std::unique_ptr<cThreatScanner> scanner_;
};

std::wstring BuildPath(const std::string& relative) {
  const char* build = std::getenv("KORVANTA_BUILD");
  return build ? FromHostPath(std::string(build) + "/" + relative) : std::wstring();
}

TEST_F(OrdinaryProgramsTest, AtMostOneInAHundredIsCalledAThreat) {
  struct Corpus {
    const char* what;
    std::vector<std::wstring> folders;
  };
  std::vector<Corpus> corpora = {
      {"Wine's programs and libraries",
       {FromHostPath("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"),
        FromHostPath("/usr/lib/x86_64-linux-gnu/wine/i386-windows")}},
      {"the mingw-w64 runtime",
       {FromHostPath("/usr/lib/gcc/x86_64-w64-mingw32"),
        FromHostPath("/usr/lib/gcc/i686-w64-mingw32"), FromHostPath("/usr/x86_64-w64-mingw32/lib"),
        FromHostPath("/usr/i686-w64-mingw32/lib")}},
      {"the programs this build makes", {BuildPath("bin"), BuildPath("tests")}},
      {"the prefix's system folder", {L"C:\\windows\\system32"}},
  };
  size_t programs = 0, threats = 0;
  std::wstring listed;
  for (const Corpus& c : corpora) {
    size_t here = 0, flagged = 0, partly = 0;
    for (const std::wstring& folder : c.folders) {
      if (folder.empty() || !os::FolderExists(folder)) continue;
      for (const auto& [file, o] : Scan(folder)) {
        if (!o.program) continue;
        ++here;
        if (o.threat == "(NOT FULLY SCANNED)") ++partly;
        if (!IsThreat(o)) continue;
        ++flagged;
        listed += file + L": " + text::FromAnsi(o.threat) + L"\n";
      }
    }
    std::cout << c.what << ": " << flagged << " of " << here << " called a threat, " << partly
              << " not fully scanned\n";
    programs += here;
    threats += flagged;
  }
  std::cout << text::ToUtf8(listed);
  ASSERT_GT(programs, 500u) << "the corpus was not found";
  EXPECT_LE(threats * 100, programs) << threats << " of " << programs << "\n"
                                     << text::ToUtf8(listed);
}

// The same scan finds every known threat of the project's fixtures: the
// database's test files and the programs only the behaviour heuristic judges.
TEST_F(OrdinaryProgramsTest, KnownThreatsAreStillFound) {
  const std::wstring folder = dir_ / L"threats\\";
  os::MakeFolders(folder);
  for (const wchar_t* f : {L"eicar.com", L"sub\\样本.com"})
    WriteAll(folder + fs::path(f).filename().wstring(), ReadAll(Fixture(L"headless_tree\\") + f));
  for (const wchar_t* f : {L"suspicious64.exe", L"suspicious32.exe"})
    WriteAll(folder + f, ReadAll(Fixture(L"headless_heuristic\\pe\\") + f));
  const auto outcomes = Scan(folder);
  ASSERT_EQ(outcomes.size(), 4u);
  for (const auto& [file, o] : outcomes) EXPECT_TRUE(IsThreat(o)) << text::ToUtf8(file);
}

}  // namespace
