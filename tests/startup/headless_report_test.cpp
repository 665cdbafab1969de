#include "startup/headless_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "detection/database_load.h"
#include "detection/database_load_deps.h"
#include "detection/extension_plugin.h"
#include "detection/file_type.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_ops.h"
#include "foundation/file_search.h"
#include "foundation/full_path.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/command_line.h"
#include "support/test_support.h"
#include "headless_db.h"
#include "../scanner/road_test_util.h"

namespace {

using testing_support::FixtureDir;
using testing_support::ReadAll;
using testing_support::WriteAll;

std::wstring Fixture(const std::wstring& name) { return FixtureDir("startup") + name; }

// A base folder of its own (the scanner tests' engine folder) with the
// default database in its data folder and a copy of the scan tree.
class HeadlessReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    basDefender::ParseCommandLine(L"");
    CopyHeadlessDatabase();
    tree_ = dir_ / L"tree\\";
    os::MakeFolders(tree_ + L"sub");
    for (const wchar_t* f : {L"eicar.com", L"clean.txt", L"sub\\样本.com", L"sub\\clean.exe"})
      WriteAll(tree_ + f, ReadAll(Fixture(L"headless_tree\\") + f));
  }
  void TearDown() override {
    scanner_.reset();
    basDefender::ParseCommandLine(L"");
  }

  cThreatScanner& Scanner() {
    if (!scanner_) {
      // As the entry does: the registry first, then the definitions.
      basThreatDBCacheFile::LoadThreatDBRegistry();
      basCoreEngine::LoadDefinitions();
      scanner_ = std::make_unique<cThreatScanner>();
    }
    return *scanner_;
  }
  std::string Report(const std::wstring& path) {
    std::vector<uint8_t> b = ReadAll(path);
    return std::string(b.begin(), b.end());
  }
  std::string Log() {
    if (!os::FileExists(basCoreEngine::ErrorLogPath())) return {};
    return text::ToUtf8(text::FromAnsi(Report(basCoreEngine::ErrorLogPath())));
  }

  sctest::EngineFolder dir_;
  std::wstring tree_;
  std::unique_ptr<cThreatScanner> scanner_;
};

// Numbers (times vary) as "#": every run of digits and dots.
std::string Mask(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool num = (text[i] >= '0' && text[i] <= '9') || text[i] == '.';
    if (!num) {
      out += text[i];
    } else if (out.empty() || out.back() != '#') {
      out += '#';
    }
  }
  return out;
}

std::string Stars() { return std::string(40, '*'); }

// One block of the report, by its "File:" line.
std::map<std::string, std::string> Blocks(const std::string& report) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while ((at = report.find("File:", at)) != std::string::npos) {
    size_t eol = report.find("\r\n", at);
    size_t end = report.find(std::string(40, '-'), at);
    out[report.substr(at + 5, eol - at - 5)] = report.substr(at, end - at);
    at = end;
  }
  return out;
}

TEST_F(HeadlessReportTest, FolderGivesOneBlockPerFileAndTheSummary) {
  const std::wstring report = dir_ / L"report.txt";
  ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), tree_, report),
            basDefender::HeadlessOutcome::kReportWritten);
  const std::string text = Report(report);
  auto blocks = Blocks(text);
  ASSERT_EQ(blocks.size(), 4u) << text;
  const std::string eicar = text::ToAnsi(tree_ + L"eicar.com");
  const std::string chinese = text::ToAnsi(tree_ + L"sub\\样本.com");
  for (const std::string& found : {eicar, chinese}) {
    ASSERT_TRUE(blocks.count(found)) << text;
    // The file itself is the finding: no container in its display path.
    EXPECT_EQ(Mask(blocks[found]),
              Mask("File:" + found + "\r\nThreat:EICAR.Test.File\r\nFull Path:" + found +
                   "\r\nRisks:0\r\nStream Index:-1\r\nStream Type:PE\r\nTime Ellapsed:1\r\n"));
  }
  const std::string clean = text::ToAnsi(tree_ + L"clean.txt");
  ASSERT_TRUE(blocks.count(clean));
  EXPECT_EQ(Mask(blocks[clean]),
            Mask("File:" + clean + "\r\nThreat:(NOT VIRUS)\r\nTime Ellapsed:1\r\n"));
  // Each block closes with 40 dashes and an empty line; the summary with 40
  // stars, two empty lines and the writer's final line end.
  const std::string tail = std::string(40, '-') + "\r\n\r\nScanned:4\r\nThreats:2\r\n";
  ASSERT_NE(text.rfind(tail), std::string::npos) << text;
  EXPECT_EQ(Mask(text.substr(text.rfind(tail))),
            Mask(tail + "Total Time:1(0 secs)\r\n" + Stars() + "\r\n\r\n\r\n\r\n"));
}

// A report written into the folder it scans does not list itself while it
// is being written.
TEST_F(HeadlessReportTest, AReportInTheScannedFolderIsNoFileOfIt) {
  const std::wstring report = tree_ + L"report.txt";
  ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), tree_, report),
            basDefender::HeadlessOutcome::kReportWritten);
  const std::string text = Report(report);
  EXPECT_EQ(Blocks(text).size(), 4u) << text;
  EXPECT_NE(text.find("\r\nScanned:4\r\n"), std::string::npos) << text;
}

// The lines of a report with the times (each block's and the total's) left out.
std::string WithoutTimes(const std::string& report) {
  std::string out;
  for (size_t at = 0; at < report.size();) {
    size_t eol = report.find("\r\n", at);
    if (eol == std::string::npos) eol = report.size();
    std::string line = report.substr(at, eol - at);
    for (const char* timed : {"Time Ellapsed:", "Total Time:"})
      if (line.rfind(timed, 0) == 0) line = timed;
    out += line + "\n";
    at = eol + 2;
  }
  return out;
}

// A folder's files in the order the scan lists them.
std::vector<std::wstring> Listed(const std::wstring& folder) {
  cSearchCore search;
  search.SearchForFilesEx(folder, true, L"*.*", L"");
  std::vector<std::wstring> files;
  for (int32_t i = search.FileIndex(); i < search.FoundFileCount(); ++i)
    files.push_back(search.FoundFile(i));
  return files;
}

// A folder's files are scanned side by side; the report is the one a scan
// of one file after the other gives, times aside: each file's own block in
// the listing's order, and the summary of them all.
TEST_F(HeadlessReportTest, FilesScannedSideBySideReportAsOneAfterTheOther) {
  // Threats alone, in archives and behind other formats, clean files and
  // files not fully scanned, twice over.
  const std::wstring many = dir_ / L"many\\";
  for (const wchar_t* copy : {L"a\\", L"b\\"}) {
    for (const wchar_t* set : {L"headless_carriers\\", L"headless_tree\\", L"headless_odd\\"}) {
      const std::wstring from = Fixture(set);
      for (const std::wstring& f : Listed(from)) {
        const std::wstring to = many + copy + set + f.substr(from.size());
        os::MakeFolders(to.substr(0, to.rfind(L'\\')));
        WriteAll(to, ReadAll(f));
      }
    }
  }
  const std::vector<std::wstring> files = Listed(many);
  ASSERT_GT(files.size(), 40u);

  const std::wstring report = dir_ / L"many.txt";
  ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), many, report),
            basDefender::HeadlessOutcome::kReportWritten);
  const std::string whole = Report(report);

  std::string expected;
  int32_t threats = 0, partial = 0;
  for (const std::wstring& f : files) {
    const std::wstring one = dir_ / L"one.txt";
    ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), f, one),
              basDefender::HeadlessOutcome::kReportWritten);
    const std::string alone = Report(one);
    const size_t summary = alone.find("Scanned:1\r\n");
    ASSERT_NE(summary, std::string::npos) << alone;
    expected += alone.substr(0, summary);
    threats += alone.find("Threats:1\r\n", summary) != std::string::npos;
    partial += alone.find("Not Fully Scanned:1\r\n", summary) != std::string::npos;
  }
  EXPECT_GT(threats, 10);
  EXPECT_GT(partial, 0);
  expected += text::ToAnsi(basDefender::ReportSummary(static_cast<int32_t>(files.size()), threats,
                                                      0, partial)) +
              "\r\n";
  EXPECT_EQ(WithoutTimes(whole), WithoutTimes(expected));
}

// A folder the walk finds but cannot list (here: past the 4,096 bytes a
// path may have on the host, so Wine cannot list it either) is said in the
// report where its files would have come, with the platform's reason, and
// counted in the summary; the files around it are scanned as ever.
TEST_F(HeadlessReportTest, AFolderThatCannotBeListedIsSaidInItsPlace) {
  const std::wstring deep = FixtureDir("startup") + L"deep_folders\\";
  const std::wstring report = dir_ / L"deep.txt";
  ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), deep, report),
            basDefender::HeadlessOutcome::kReportWritten);
  const std::string text = Report(report);
  // The lines in order: each "File:" line and each "Skipped:" line.
  std::vector<std::string> files, skipped;
  std::string last_file_before_skip;
  for (size_t at = 0; at < text.size();) {
    const size_t eol = text.find("\r\n", at);
    const std::string line = text.substr(at, eol - at);
    if (line.rfind("File:", 0) == 0) files.push_back(line.substr(5));
    if (line.rfind("Skipped:", 0) == 0) {
      skipped.push_back(line.substr(8));
      if (!files.empty()) last_file_before_skip = files.back();
    }
    at = eol + 2;
  }
  ASSERT_EQ(skipped.size(), 1u) << text;
  ASSERT_GE(files.size(), 2u) << text;
  // The folder is the one below the deepest file scanned, said after it.
  const std::string deepest = files.back();
  EXPECT_EQ(last_file_before_skip, deepest);
  const std::string folder = deepest.substr(0, deepest.rfind('\\') + 1);
  const std::string reason = text::ToAnsi(L"无法列出文件夹（");
  ASSERT_EQ(skipped[0].rfind(folder, 0), 0u) << skipped[0];
  const size_t blank = skipped[0].find(' ', folder.size());
  ASSERT_NE(blank, std::string::npos) << skipped[0];
  EXPECT_EQ(skipped[0].find('\\', folder.size()), std::string::npos) << "one level below";
  EXPECT_EQ(skipped[0].substr(blank + 1, reason.size()), reason) << skipped[0];
  EXPECT_GT(skipped[0].size(),
            blank + 1 + reason.size() + text::ToAnsi(L"），其中的文件未扫描。").size())
      << "no reason given: " << skipped[0];
  EXPECT_NE(text.find(skipped[0] + "\r\n" + std::string(40, '-') + "\r\n\r\n"), std::string::npos);
  EXPECT_NE(text.find("Scanned:" + std::to_string(files.size()) +
                      "\r\nThreats:0\r\nSkipped Folders:1\r\nTotal Time:"),
            std::string::npos)
      << text;
}

// The report is written as the scan goes: while a file is scanned, the
// blocks of the files listed before it are already on disk (in the file
// that takes the report's place once whole), so a run of any size holds
// counts, not every path and block. With a scanner plug-in vouched for, the
// files are scanned one after the other on the caller's thread, where the
// scanner's events show how far the scan is.
TEST_F(HeadlessReportTest, TheReportIsWrittenAsTheScanGoes) {
  const std::wstring many = dir_ / L"stream\\";
  const std::wstring from = Fixture(L"headless_tree\\");
  const std::vector<std::wstring> files = Listed(from);
  constexpr int kCopies = 20;
  for (int copy = 0; copy < kCopies; ++copy)
    for (const std::wstring& f : files) {
      const std::wstring to = many + std::to_wstring(copy) + L"\\" + f.substr(from.size());
      os::MakeFolders(to.substr(0, to.rfind(L'\\')));
      WriteAll(to, ReadAll(f));
    }
  const std::wstring report = dir_ / L"stream.txt";
  const std::wstring growing = file_ops::TemporaryPathFor(report);
  cThreatScanner& scanner = Scanner();
  basCoreEngine::SetVerifiedPluginHashes({std::wstring(32, L'0')});
  // At each archive entry: how many blocks the report being written holds.
  std::vector<size_t> written;
  auto entry = scanner.PackageFile.Subscribe([&](std::wstring&, int32_t) {
    const auto bytes = os::ReadFile(growing);
    const std::string part = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    size_t blocks = 0;
    for (size_t at = 0;
         (at = part.find("\r\n" + std::string(40, '-') + "\r\n\r\n", at)) != std::string::npos;
         ++at)
      ++blocks;
    written.push_back(part.find("Scanned:") == std::string::npos ? blocks : SIZE_MAX);
  });
  const auto outcome = basDefender::ScanSaveReport(scanner, many, report);
  basCoreEngine::SetVerifiedPluginHashes({});
  ASSERT_EQ(outcome, basDefender::HeadlessOutcome::kReportWritten);
  ASSERT_GT(written.size(), static_cast<size_t>(kCopies));
  // Growing block by block, never summed up before the end: by the last
  // archive, all but the last copy's few files are written.
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
  EXPECT_GE(written.back(), (kCopies - 1) * files.size()) << written.back();
  EXPECT_NE(written.back(), SIZE_MAX);
  EXPECT_FALSE(os::FileExists(growing));
  const std::string text = Report(report);
  EXPECT_EQ(Blocks(text).size(), kCopies * files.size());
}

TEST(HeadlessReportText, WorkersByFilesAndProcessors) {
  struct Case {
    size_t files;
    unsigned processors;
    int32_t workers;
  } cases[] = {{0, 8, 1},    {1, 8, 1},    {3, 8, 3},    {5700, 8, 4},
               {5700, 2, 2}, {5700, 1, 1}, {5700, 0, 1}, {2, 0, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(basDefender::HeadlessScanWorkers(c.files, c.processors), c.workers)
        << c.files << " " << c.processors;
}

TEST_F(HeadlessReportTest, EmptyFolderAndMissingTarget) {
  const std::wstring empty = dir_ / L"empty\\";
  os::MakeFolders(empty);
  const std::wstring report = dir_ / L"r1.txt";
  ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), empty, report),
            basDefender::HeadlessOutcome::kReportWritten);
  const std::string only = Report(report);
  EXPECT_EQ(Mask(only), Mask("Scanned:0\r\nThreats:0\r\nTotal Time:1(0 secs)\r\n" + Stars() +
                             "\r\n\r\n\r\n\r\n"));
  EXPECT_NE(only.find("Threats:0\r\n"), std::string::npos) << only;
  EXPECT_NE(only.find("Scanned:0\r\n"), std::string::npos) << only;

  const std::wstring missing = dir_ / L"no such file.exe";
  ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), missing, report),
            basDefender::HeadlessOutcome::kReportWritten);
  const std::string text = Report(report);
  // A target that is not there was not read: never called clean.
  EXPECT_EQ(text.find("File:" + text::ToAnsi(missing) + "\r\nThreat:(NOT FULLY SCANNED)\r\n"), 0u)
      << text;
  EXPECT_NE(text.find("Scanned:1\r\nThreats:0\r\nNot Fully Scanned:1\r\n"), std::string::npos)
      << text;
}

TEST_F(HeadlessReportTest, RunsThatLeaveNoReportAreLoggedEvenWithoutDebugMode) {
  struct Case {
    const char* name;
    std::wstring target;
    bool load;
    std::wstring report;
    basDefender::HeadlessOutcome outcome;
    std::string log;
  };
  const std::wstring blocked = dir_ / L"blocked";
  os::MakeFolders(blocked);  // a folder where the report file should be
  const Case cases[] = {
      {"no target", L"", true, dir_ / L"a.txt", basDefender::HeadlessOutcome::kNoTarget,
       "(ScanSaveReport)NO TARGET! use argument: /Scan="},
      {"database not loaded", tree_, false, dir_ / L"b.txt",
       basDefender::HeadlessOutcome::kDBNotReady,
       "(ScanSaveReport)DB NOT READY! File=" + text::ToUtf8(tree_)},
      {"report not writable", tree_ + L"clean.txt", true, blocked,
       basDefender::HeadlessOutcome::kNotWritten, "(ScanSaveReport)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::RemoveFile(basCoreEngine::ErrorLogPath());
    std::unique_ptr<cThreatScanner> scanner;
    if (c.load) {
      Scanner();
    } else {  // a fresh engine: nothing loaded
      sctest::ResetEngineState();
      scanner_.reset();
      scanner = std::make_unique<cThreatScanner>();
    }
    EXPECT_EQ(basDefender::ScanSaveReport(c.load ? Scanner() : *scanner, c.target, c.report),
              c.outcome);
    EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    if (c.report != blocked) {
      EXPECT_FALSE(os::FileExists(c.report));
    }
  }
}

// The test file followed by blanks or CR LF is found by its text; an entry
// name with CR LF cannot forge lines of the report.
TEST_F(HeadlessReportTest, OddTestFilesAndForgedNamesInTheReport) {
  const std::wstring odd = dir_ / L"odd\\";
  os::MakeFolders(odd);
  for (const wchar_t* f : {L"eicar_blanks.com", L"eicar_crlf.com", L"forged.zip"})
    WriteAll(odd + f, ReadAll(Fixture(L"headless_odd\\") + f));
  const std::wstring report = dir_ / L"odd.txt";
  ASSERT_EQ(basDefender::ScanSaveReport(Scanner(), odd, report),
            basDefender::HeadlessOutcome::kReportWritten);
  const std::string text = Report(report);
  auto blocks = Blocks(text);
  ASSERT_EQ(blocks.size(), 3u) << text;
  for (const wchar_t* f : {L"eicar_blanks.com", L"eicar_crlf.com", L"forged.zip"}) {
    const std::string file = text::ToAnsi(odd + f);
    ASSERT_TRUE(blocks.count(file)) << text;
    EXPECT_NE(blocks[file].find("\r\nThreat:EICAR.Test.File\r\n"), std::string::npos)
        << blocks[file];
  }
  // One summary line of each kind, and the forged name shown escaped.
  size_t summaries = 0;
  for (size_t at = 0; (at = text.find("\r\nScanned:", at)) != std::string::npos; ++at) ++summaries;
  EXPECT_EQ(summaries, 1u) << text;
  EXPECT_EQ(text.find("\r\nThreat:(NOT VIRUS)"), std::string::npos) << text;
  EXPECT_NE(text.find("->a<0D><0A>Threat:(NOT VIRUS)<0D><0A>Scanned:9"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Scanned:3\r\nThreats:3\r\n"), std::string::npos) << text;
}

// A verdict is the same at every scan: the heuristic's names of files it
// does not report (their risk under the threshold) are no verdict, since such
// a file is marked clean and the next scan passes over it; the files it
// reports are never marked, so the next scan and real-time protection after
// it find them again.
TEST_F(HeadlessReportTest, HeuristicVerdictsAreTheSameAtEveryScan) {
  struct Forget {
    ~Forget() { basProvocativeHeuristic::SetRules({}); }
  } forget;
  const std::wstring fixtures = Fixture(L"headless_heuristic\\");
  WriteAll(basProvocativeHeuristic::GetRuleFilePath(), ReadAll(fixtures + L"KorvantaCore.kph"));
  basProvocativeHeuristic::LoadRules();
  ASSERT_TRUE(basProvocativeHeuristic::IsReady());
  const std::wstring folder = dir_ / L"programs\\";
  os::MakeFolders(folder);
  // Reported; named under the threshold (many imports, one injection call;
  // no import table); nothing found.
  const std::vector<std::wstring> names = {L"suspicious64.exe", L"broad64.exe",
                                           L"noimports64.dll", L"hello64.exe"};
  for (const std::wstring& f : names) WriteAll(folder + f, ReadAll(fixtures + L"pe\\" + f));

  ScanSettingsRecord on_demand;
  basCoreEngine::ApplyScanLevelPreset(on_demand, basCoreEngine::kScanMethodSystem, 2);
  basCoreEngine::ApplyScanSettings(Scanner(), on_demand);
  ASSERT_TRUE(Scanner().ProvocativeHeuristicReady());
  auto threat_lines = [&] {
    const std::wstring report = dir_ / L"report.txt";
    EXPECT_EQ(basDefender::ScanSaveReport(Scanner(), folder, report),
              basDefender::HeadlessOutcome::kReportWritten);
    auto blocks = Blocks(Report(report));
    std::map<std::wstring, std::string> lines;
    for (const std::wstring& f : names) {
      const std::string block = blocks[text::ToAnsi(folder + f)];
      lines[f] = block.substr(0, block.find("\r\n", block.find("Threat:")));
    }
    return lines;
  };
  const auto first = threat_lines();
  EXPECT_NE(first.at(L"suspicious64.exe").find("Threat:Heur/Susp."), std::string::npos);
  for (const wchar_t* f : {L"broad64.exe", L"noimports64.dll", L"hello64.exe"})
    EXPECT_NE(first.at(f).find("Threat:(NOT VIRUS)"), std::string::npos) << text::ToUtf8(f);
  EXPECT_EQ(threat_lines(), first);

  // Real-time protection after the scan, at its own settings of the level.
  ScanSettingsRecord realtime;
  basCoreEngine::ApplyScanLevelPreset(realtime, basCoreEngine::kScanMethodRealtime, 2);
  cThreatScanner shield;
  basCoreEngine::ApplyScanSettings(shield, realtime);
  for (const std::wstring& f : names) {
    std::wstring file = folder + f;
    ThreatScanResult r;
    const bool found = shield.ScanThreat2(file, L"", r, true);
    EXPECT_EQ(found, f == L"suspicious64.exe") << text::ToUtf8(f);
    if (found) EXPECT_NE(first.at(f).find(text::ToAnsi(r.strThreat)), std::string::npos);
  }
}

TEST(HeadlessReportText, AFileTheScanDidNotReportHasNoThreatName) {
  ThreatScanResult r;
  r.strThreat = L"Heur/Susp.PackedPE.Malware.00001000";  // the heuristic's, under the threshold
  r.lngRisks = 3;
  EXPECT_EQ(basDefender::ReportFileBlock(L"C:\\a.exe", false, r, 1),
            L"File:C:\\a.exe\r\nThreat:(NOT VIRUS)\r\nTime Ellapsed:1\r\n" +
                std::wstring(40, L'-') + L"\r\n\r\n");
  EXPECT_NE(basDefender::ReportFileBlock(L"C:\\a.exe", false, r, 1, {{L"C:\\a.exe", L"x"}}, 1)
                .find(L"Threat:(NOT FULLY SCANNED)"),
            std::wstring::npos);
}

TEST(HeadlessReportText, PartlyScannedFilesAreNeverClean) {
  ThreatScanResult r;
  const std::string partial = text::ToUtf8(basDefender::ReportFileBlock(
      L"C:\\x.zip", false, r, 1, {{L"C:\\x.zip->a\r\nb", L"reason"}}, 3));
  EXPECT_EQ(Mask(partial), Mask("File:C:\\x.zip\r\nThreat:(NOT FULLY SCANNED)\r\n"
                                "Skipped:C:\\x.zip->a<0D><0A>b reason\r\nSkipped:2 more\r\n"
                                "Time Ellapsed:1\r\n" +
                                std::string(40, '-') + "\r\n\r\n"));
  // A found threat is reported as such, skipped parts or not; its path escaped.
  r.strThreat = L"T";
  r.strFullPathInfo = L"C:\\x.zip->b\rc";
  const std::string found =
      text::ToUtf8(basDefender::ReportFileBlock(L"C:\\x.zip", true, r, 1, {}, 0));
  EXPECT_NE(found.find("Threat:T\r\nFull Path:C:\\x.zip->b<0D>c\r\n"), std::string::npos);
  EXPECT_NE(text::ToUtf8(basDefender::ReportSummary(3, 1, 1, 2)).find("Not Fully Scanned:2\r\n"),
            std::string::npos);
}

TEST(HeadlessReportText, WholeSecondsAndNumbers) {
  struct Case {
    double ms;
    int64_t seconds;
  } cases[] = {{0, 0}, {999, 0}, {999.4, 0}, {999.5, 1}, {1999, 1}, {1500.5, 1},
               {2000, 2}, {2500.5, 2}, {60000.49, 60}};
  for (const Case& c : cases) EXPECT_EQ(basDefender::ReportWholeSeconds(c.ms), c.seconds) << c.ms;

  EXPECT_EQ(basDefender::ReportSummary(3, 1, 1999),
            L"Scanned:3\r\nThreats:1\r\nTotal Time:1999(1 secs)\r\n" + std::wstring(40, L'*') +
                L"\r\n\r\n\r\n");
  ThreatScanResult r;
  r.strThreat = L"Trojan.Test";
  r.strFullPathInfo = L"C:\\a.zip->a.exe";
  r.lngRisks = 85;
  r.lngStreamIndex = -1;
  r.lngStreamType = 1;
  EXPECT_EQ(basDefender::ReportFileBlock(L"C:\\a.zip", true, r, 12.25),
            L"File:C:\\a.zip\r\nThreat:Trojan.Test\r\nFull Path:C:\\a.zip->a.exe\r\nRisks:85\r\n"
            L"Stream Index:-1\r\nStream Type:NTFS\r\nTime Ellapsed:12.25\r\n" +
                std::wstring(40, L'-') + L"\r\n\r\n");
}

TEST(HeadlessReportText, ReportNameWithoutDriveGoesToTheProgramsConfigurationFolder) {
  EXPECT_EQ(basDefender::CompleteReportPath(L"D:\\out\\r.txt"), L"D:\\out\\r.txt");
  EXPECT_EQ(basDefender::CompleteReportPath(L"r.txt"),
            basHelper2::GetDataFolder() + L"\\KorvantaConfig\\r.txt");
}

// A report never replaces a file of the program's folders: only a new file
// or an earlier report may be written there; outside them any file may be
// replaced; a folder or a stream is refused anywhere.
TEST(HeadlessReportPath, NeverReplacesAFileOfTheProgram) {
  testing_support::TempFolder base, elsewhere;
  SetBaseFolder(base.path());
  os::MakeFolders(ConfigFolder());
  os::MakeFolders(DataFolder());
  testing_support::WriteAll(ConfigFolder() + L"Korvanta.cfg", "[Korvanta]\r\n");
  testing_support::WriteAll(DataFolder() + L"KorvantaCore.kdb", "KDB");
  testing_support::WriteAll(ConfigFolder() + L"old scan.txt", "File:C:\\a.exe\r\n");
  testing_support::WriteAll(ConfigFolder() + L"old repair.txt", "Korvanta system repair 1\r\n");
  testing_support::WriteAll(ConfigFolder() + L"empty scan.txt", "Scanned:0\r\n");
  testing_support::WriteAll(elsewhere / L"mine.txt", "anything");
  struct Case {
    std::wstring path;
    bool refused;
  } cases[] = {
      {ConfigFolder() + L"Korvanta.cfg", true},
      {ConfigFolder() + L"..\\KorvantaData\\KorvantaCore.kdb", true},
      {ConfigFolder() + L"new.txt", false},
      {ConfigFolder() + L"old scan.txt", false},
      {ConfigFolder() + L"old repair.txt", false},
      {ConfigFolder() + L"empty scan.txt", false},
      {ConfigFolder() + L"..\\KorvantaConfig", true},
      {ConfigFolder() + L"new.txt:stream", true},
      {elsewhere / L"mine.txt", false},
      {elsewhere / L"new.txt", false},
  };
  for (const Case& c : cases) {
    const std::wstring refusal = basDefender::ReportPathRefusal(os::FullPath(c.path));
    EXPECT_EQ(!refusal.empty(), c.refused) << text::ToUtf8(c.path) << " " << text::ToUtf8(refusal);
  }
  EXPECT_EQ(testing_support::ReadAll(ConfigFolder() + L"Korvanta.cfg"),
            std::vector<uint8_t>({'[', 'K', 'o', 'r', 'v', 'a', 'n', 't', 'a', ']', '\r', '\n'}));
  SetBaseFolder(L"");
}

}  // namespace
