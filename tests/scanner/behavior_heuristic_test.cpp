/*
 * Checks the behaviour heuristic by scanning fixture programs against rule sets built in code.
 * Small builders make the rules and pad a set until the heuristic reports ready, and a table gives
 * rules, signature text, file changes and expected findings for one parameterised test. The rule
 * set is held outside the heuristic object: it is installed through SetRules before a scan and
 * emptied afterwards, so that one test cannot influence the next. The remaining tests cover the
 * not-ready state, a maximum score of zero, the weighting and rounding of scores, and Wine's
 * system libraries.
 */
#include "scanner/heuristic/behavior_heuristic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner_test_util.h"

namespace h = basProvocativeHeuristic;

namespace {

HeuristicRule Rule(const std::wstring& description, int32_t weight, uint32_t flags,
                   std::vector<std::pair<std::wstring, std::vector<std::wstring>>> items) {
  HeuristicRule r;
  r.Description = description;
  r.Weight = weight;
  r.BehaviorFlags = flags;
  for (auto& [target, patterns] : items) {
    HeuristicRuleItem item;
    item.Target = target;
    item.Patterns = patterns;
    // The counts are stored beside the vectors, so they are derived here and cannot disagree with
    // them. An empty pattern list gives 0, which the resource rule of weight -1 relies on.
    item.PatternCount = static_cast<int32_t>(patterns.size());
    r.Items.push_back(item);
  }
  r.ItemCount = static_cast<int32_t>(r.Items.size());
  return r;
}

// The given rules first, then enough rules that match nothing to be ready.
HeuristicRuleSet Rules(std::vector<HeuristicRule> rules, int32_t max_score = 200,
                       std::vector<std::wstring> names = {L".text", L".data", L".rdata", L".bss",
                                                          L".idata", L".rsrc", L".reloc", L".pdata",
                                                          L".xdata", L".tls", L".CRT"}) {
  HeuristicRuleSet s;
  s.Title = h::kRuleTitle;
  // The score is measured against this maximum: a hit of 60 against the default 200 is reported as
  // a risk of 30.
  s.MaxScore = max_score;
  s.Rules = std::move(rules);
  // A set that already holds 50 rules gets no padding. The padding targets a module the fixtures
  // are not expected to import; a false match would show up in both the score and bit 0x1.
  while (s.Rules.size() < 50)
    s.Rules.push_back(Rule(L"Pad", 5, 0x1, {{L"nosuch.dll", {L"Nothing"}}}));
  s.RuleCount = static_cast<int32_t>(s.Rules.size());
  while (names.size() < 10) names.push_back(L".pad" + std::to_wstring(names.size()));
  for (auto& n : names) s.SectionNames.push_back({n, L"", {}});
  // Taken after the padding above, so a list of one name, as in the row with only .data, still
  // counts 10.
  s.SectionNameCount = static_cast<int32_t>(s.SectionNames.size());
  return s;
}

// The suffix the heuristic puts behind a threat name: the file size as eight upper-case
// hexadecimal digits, so 4096 bytes give 00001000. A size that cannot be read counts as 0.
std::wstring Hex8(const std::wstring& file) {
  wchar_t buf[16];
  std::swprintf(buf, 16, L"%08X", static_cast<unsigned>(os::FileSize(file).value_or(0)));
  return buf;
}

// Entry-point hexadecimal text of a file (the analyser's own reading).
std::wstring EntryPattern(const std::wstring& file, size_t digits) {
  cPE pe;
  pe.LoadPESigsFromText(L"");
  pe.GetPE32FromFile(file, 0);
  bool unknown = false;
  pe.Identify(unknown);
  // Counts characters of the text, not bytes. A pattern shorter than this is returned whole.
  return pe.Pattern().substr(0, digits);
}

// One row of the table. Rows are filled by position, so a field added or moved here shifts the
// values of every row; patch stands last with a default so that rows without it can leave it out.
struct HeuristicCase {
  const char* what;
  // A function, so the set is built when the row runs and not while the table is initialised.
  std::function<HeuristicRuleSet()> rules;
  // Receives the path of the file really scanned, because the signature is cut from that file's
  // own entry point. Null means no signatures.
  std::function<std::wstring(const std::wstring& file)> packers;  // packer list text
  std::string fixture;
  int appended = 0;
  bool debug = false;
  // Expected:
  int32_t risk;
  std::wstring name;  // without the ".<size>" suffix; "" for none
  bool found, packed, unknown, malicious;
  uint32_t bits;
  std::vector<std::wstring> results_contain;
  // Changes the fixture's bytes (the copy scanned); appended bytes follow.
  std::function<void(std::vector<uint8_t>&)> patch = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeuristicCase. Failures then show the row's description instead of raw bytes.
void PrintTo(const HeuristicCase& c, std::ostream* os) { *os << c.what; }

class HeuristicTable : public ::testing::TestWithParam<HeuristicCase> {
 protected:
  // Runs after a failed assertion too, so a row that stops early does not leave its rules
  // installed.
  void TearDown() override { h::SetRules({}); }
  testing_support::TempFolder dir_;
};

// The spelling differs on purpose from the rows below, which write kernel32.dll and
// CreateRemoteThread and expect the same 30: matching must ignore case in both module and
// function.
const HeuristicRule kRemoteThread60 =
    Rule(L"Inject", 60, 0x1, {{L"KERNEL32.dll", {L"createremotethread"}}});

const HeuristicCase kCases[] = {
    {"import hit of 60 setting 0x1",
     [] { return Rules({kRemoteThread60}); },
     nullptr,
     "suspicious64.exe",
     0,
     false,
     30,
     L"Heur/Susp.Trojan.Gen",
     true,
     false,
     false,
     false,
     0x1,
     {L"启发识别：Heur/Susp.Trojan.Gen.", L"，风险30%"}},
    {"the same hit setting 0x8000000",
     [] {
       // Only the flag differs from the row above, so the changed name must come from the
       // behaviour bit while the score stays at 30.
       return Rules({Rule(L"R", 60, 0x8000000, {{L"kernel32.dll", {L"CreateRemoteThread"}}})});
     },
     nullptr,
     "suspicious64.exe",
     0,
     false,
     30,
     L"Heur/Susp.Malware",
     true,
     false,
     false,
     false,
     0x8000000,
     {}},
    {"the same hit setting 0x4",
     [] {
       // This bit puts PackedPE into the name, yet the packed flag is still expected false: that
       // flag does not follow from the name.
       return Rules({Rule(L"R", 60, 0x4, {{L"kernel32.dll", {L"CreateRemoteThread"}}})});
     },
     nullptr,
     "suspicious64.exe",
     0,
     false,
     30,
     L"Heur/Susp.PackedPE.Malware",
     true,
     false,
     false,
     false,
     0x4,
     {}},
    {"two bits add twice, the same bits again add nothing",
     [] {
       // Rule A sets two new bits and scores 20 for each, 40 in all. Rule B brings the same bits
       // and adds nothing, so the risk is 40 of 200, or 20.
       return Rules({Rule(L"A", 20, 0x3, {{L"kernel32.dll", {L"OpenProcess"}}}),
                     Rule(L"B", 20, 0x3, {{L"user32.dll", {L"GetAsyncKeyState"}}})});
     },
     nullptr,
     "suspicious64.exe",
     0,
     false,
     20,
     L"Heur/Susp.Trojan.Gen",
     true,
     false,
     false,
     false,
     0x3,
     {}},
    {"weight 0 sets bits but finds nothing",
     [] {
       // The expected bit shows that the rule did match; with no weight it leaves the score, the
       // name and the found flag untouched.
       return Rules({Rule(L"Z", 0, 0x10000, {{L"user32.dll", {L"SetWindowsHookExA"}}})});
     },
     nullptr,
     "suspicious64.exe",
     0,
     false,
     0,
     L"",
     false,
     false,
     false,
     false,
     0x10000,
     {L"(没有发现)"}},
    {"resource rule of weight -1 on two resources",
     [] {
       // The threat name takes the rule's description, Dropper, and flags of 0 leave the bits at
       // 0. The expected 99 is the highest risk that the rounding test allows.
       return Rules({Rule(L"Dropper", -1, 0, {{L"vid", {}}})}, 100);
     },
     nullptr,
     "vid64.exe",
     0,
     false,
     99,
     L"Heur/Susp.Dropper.0.0",
     true,
     false,
     false,
     false,
     0,
     {L"，风险99%"}},
    {"packer on the entry point, no rule hit",
     [] { return Rules({}); },
     [](const std::wstring& f) { return L"[TestPacker=" + EntryPattern(f, 16) + L"]"; },
     "hello64.exe",
     0,
     false,
     0,
     L"Heur/Susp.PackedPE",
     false,
     true,
     false,
     false,
     0x800000,
     {}},
    {"packer and a rule that names the file",
     [] {
       // The question mark stands for one character, so the target matches vid. The weight gives
       // 10 of 200, a risk of 5, and the rule's name takes precedence over the plain PackedPE name
       // although a packer is found as well.
       return Rules({Rule(L"Dropper", 10, 0, {{L"v?d", {L"MOVIE"}}})});
     },
     [](const std::wstring& f) { return L"[TestPacker=" + EntryPattern(f, 16) + L"]"; },
     "vid64.exe",
     0,
     false,
     5,
     L"Heur/Susp.Dropper.0.0",
     true,
     true,
     false,
     false,
     0x800000,
     {L"，风险5%，加壳：TestPacker"}},
    {"installer on the entry point",
     [] { return Rules({}); },
     [](const std::wstring& f) { return L"[Nullsoft Test=" + EntryPattern(f, 16) + L"]"; },
     "hello64.exe",
     0,
     false,
     0,
     L"",
     false,
     false,
     false,
     false,
     0x1000000,
     {L"(没有发现)"}},
    {"compiler on the entry point",
     [] { return Rules({}); },
     [](const std::wstring& f) { return L"[Microsoft Test=" + EntryPattern(f, 16) + L"]"; },
     "hello64.exe",
     0,
     false,
     0,
     L"",
     false,
     false,
     false,
     false,
     0,
     {L"(没有发现)"}},
    {"appended data, ordinary section names",
     [] { return Rules({}); },
     nullptr,
     "hello64.exe",
     1,
     false,
     0,
     L"",
     false,
     false,
     false,
     false,
     0,
     {L"(没有发现)"}},
    {"appended data, unknown first section",
     [] { return Rules({}, 200, {L".data"}); },
     nullptr,
     "hello64.exe",
     1,
     false,
     0,
     L"Heur/Susp.PackedPE.PEPatch.0",
     false,
     false,
     true,
     false,
     0,
     {}},
    {"no import directory",
     [] { return Rules({}); },
     nullptr,
     "noimports64.dll",
     0,
     false,
     25,
     L"Heur/Susp.PackedPE.Malware",
     true,
     false,
     false,
     true,
     0,
     {L"特别处理过的危险程序"}},
    {"appended data, an unknown later section",
     [] {
       // Leaves out .rdata only. The two sections before it are known, so the name ends in 2,
       // counted from zero. The list already has ten names and gets no padding.
       return Rules({}, 200,
                    {L".text", L".data", L".bss", L".idata", L".rsrc", L".reloc", L".pdata",
                     L".xdata", L".tls", L".CRT"});
     },
     nullptr,
     "hello64.exe",
     1,
     false,
     0,
     L"Heur/Susp.PackedPE.PEPatch.2",  // .rdata, the third section
     false,
     false,
     true,
     false,
     0,
     {}},
    {"appended data, long section names in the string table",
     [] { return Rules({}); },
     nullptr,
     "hello64sym.exe",
     1,
     false,
     0,
     L"",
     false,
     false,
     false,
     false,
     0,
     {L"(没有发现)"}},
    {"a library with neither an entry point nor imports runs no code",
     [] { return Rules({}); },
     nullptr,
     "noimports64.dll",
     0,
     false,
     0,
     L"",
     false,
     false,
     false,
     false,
     0,
     {L"(没有发现)"},
     [](std::vector<uint8_t>& b) {
       // Offset 60 holds the position of the PE header. Two of its four bytes are read, which
       // suffices for headers below 64 KB.
       const uint32_t nt = b[60] | b[61] << 8;
       // 24 skips the 4-byte signature and the 20-byte file header. Clearing this one field turns
       // the malicious result of the earlier row on the same library into no finding.
       scanner_test::Put32(b, nt + 24 + 16, 0);  // AddressOfEntryPoint
     }},
    {"the description names the rules, the heaviest first",
     [] {
       // Listed lightest first, so the expected order in the text must come from sorting. The
       // weights add up to 70 of 200, a risk of 35, and the bits 0x4 and 0x1 combine to 0x5.
       return Rules({Rule(L"Light", 10, 0x4, {{L"kernel32.dll", {L"OpenProcess"}}}),
                     Rule(L"Heavy", 60, 0x1, {{L"kernel32.dll", {L"CreateRemoteThread"}}})});
     },
     nullptr,
     "suspicious64.exe",
     0,
     false,
     35,
     L"Heur/Susp.Trojan.Gen",
     true,
     false,
     false,
     false,
     0x5,
     {L"，风险35%，规则：Heavy、Light"}},
    {"debug mode lists the behaviours",
     [] { return Rules({kRemoteThread60}); },
     nullptr,
     "suspicious64.exe",
     0,
     true,
     30,
     L"Heur/Susp.Trojan.Gen",
     true,
     false,
     false,
     false,
     0x1,
     {L"网络下载"}},
};

// Runs one row: prepares the file, installs the rules and signatures, scans, then compares the
// findings. Bits, flags and risk must match exactly, while the result text is searched for the
// listed parts.
TEST_P(HeuristicTable, Verdict) {
  const HeuristicCase& c = GetParam();
  std::wstring file = scanner_test::PEFixture(c.fixture);
  // Changes go to a copy in the temporary folder, so the fixture stays as it is for other rows.
  if (c.appended || c.patch) {
    auto bytes = testing_support::ReadAll(file);
    if (c.patch) c.patch(bytes);
    // Comes after the patch, which therefore sees the original length; the added bytes are zeros.
    bytes.resize(bytes.size() + c.appended, 0);
    file = dir_ / L"appended.exe";
    testing_support::WriteAll(file, bytes);
  }
  h::SetRules(c.rules());
  // A heuristic that is not ready leaves its outputs as they were, and the comparisons below would
  // then say nothing about the rules.
  ASSERT_TRUE(h::IsReady());
  cBehaviorHeuristic heuristic;
  heuristic.Analyser().LoadPESigsFromText(c.packers ? c.packers(file) : L"");
  scanner_test::FakeScanner host;
  host.debug_mode = c.debug;
  BehaviorFindings v =
      heuristic.ScanBehaviors(host, file, static_cast<int32_t>(*os::FileSize(file)));
  EXPECT_EQ(v.lngRisks, c.risk);
  // The size is that of the scanned copy, appended bytes included.
  EXPECT_EQ(v.strThreatName, c.name.empty() ? L"" : c.name + L"." + Hex8(file));
  EXPECT_EQ(v.blnFound, c.found);
  EXPECT_EQ(v.blnPackedPE, c.packed);
  EXPECT_EQ(v.blnUnknownPackedPE, c.unknown);
  EXPECT_EQ(v.blnMalicious, c.malicious);
  EXPECT_FALSE(v.blnCorrutped);
  EXPECT_EQ(v.udeThreatBehaviorTypes, c.bits);
  for (const auto& part : c.results_contain)
    EXPECT_NE(v.strResults.find(part), std::wstring::npos) << text::ToUtf8(v.strResults);
  if (!c.debug) {
    EXPECT_EQ(v.strResults.find(L"网络下载"), std::wstring::npos);
  }
  if (!v.strThreatName.empty()) {
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // next check makes sure that no separator is left dangling at the end.
    EXPECT_EQ(v.strResults.rfind(L"启发识别：", 0), 0u);
    EXPECT_NE(v.strResults.back(), L'，');
  }
}

INSTANTIATE_TEST_SUITE_P(Part, HeuristicTable, ::testing::ValuesIn(kCases));

TEST(Heuristic, NotReadyChangesNothingAndMaxScoreZeroKeepsTheScore) {
  h::SetRules({});
  cBehaviorHeuristic heuristic;
  scanner_test::FakeScanner host;
  std::wstring path, name = L"keep", results = L"keep";
  // The starting values differ from what a scan would naturally leave, 7 for the risk and true for
  // unknown, so an overwritten output is noticed.
  bool found = false, malicious = false, corrupted = false, packed = false, unknown = true;
  uint32_t bits = 0;
  int32_t risks = 7, depth = 0;
  heuristic.ScanBehaviors(host, scanner_test::PEFixture("suspicious64.exe"), 1, 2, path, found,
                          bits, risks, name, results, malicious, corrupted, packed, unknown, depth);
  EXPECT_EQ(risks, 7);
  EXPECT_EQ(name, L"keep");
  EXPECT_TRUE(unknown);

  // With a maximum of 0 there is nothing to divide by: the raw score of 60 is returned and the
  // result text stays empty.
  h::SetRules(Rules({kRemoteThread60}, 0));
  BehaviorFindings v = heuristic.ScanBehaviors(host, scanner_test::PEFixture("suspicious64.exe"), 1);
  EXPECT_EQ(v.lngRisks, 60);
  EXPECT_TRUE(v.blnFound);
  EXPECT_EQ(v.strResults, L"");
  h::SetRules({});
}

// Import hits weigh in proportion once a program imports more than the
// runtime and a program's own calls take.
TEST(Heuristic, BreadthWeighting) {
  using basBehaviorHeuristic::BreadthWeighted;
  // The full weight holds up to and including the ordinary count. Beyond it the weight shrinks by
  // ordinary count over actual count: twice as many imports halve 100 to 50.
  EXPECT_EQ(BreadthWeighted(100, basBehaviorHeuristic::kOrdinaryImportCount), 100);
  EXPECT_EQ(BreadthWeighted(100, 2 * basBehaviorHeuristic::kOrdinaryImportCount), 50);
  EXPECT_EQ(BreadthWeighted(3, 4 * basBehaviorHeuristic::kOrdinaryImportCount), 1);  // 0.75
  EXPECT_EQ(BreadthWeighted(0, 1000), 0);
  // Negative weights are not scaled, however many imports there are.
  EXPECT_EQ(BreadthWeighted(-5, 1000), -5);
}

// A program of more imports than that, made by the toolchain (a call to
// CreateRemoteThread among hundreds of others), gets that share of the hit.
TEST(Heuristic, BroadProgramWeighsItsImportHitsByShare) {
  h::SetRules(Rules({kRemoteThread60}));
  cBehaviorHeuristic heuristic;
  heuristic.Analyser().LoadPESigsFromText(L"");
  scanner_test::FakeScanner host;
  const std::wstring file = scanner_test::PEFixture("broad64.exe");
  cPE pe;
  ASSERT_TRUE(pe.LoadPE(file));
  std::vector<std::wstring> modules;
  int32_t count = 0, imports = 0;
  bool flag = false;
  pe.EnumerateImportedModules(0, modules, count, flag);
  for (const auto& m : modules) {
    std::vector<std::wstring> functions;
    std::vector<int16_t> ordinals;
    int32_t n = 0;
    pe.EnumerateImportedFunctions(m, functions, ordinals, n, flag);
    // Sums the functions module by module, giving the import total from which the expected share
    // is computed below.
    imports += n;
  }
  pe.UnloadPE();
  // Guards the fixture: at or below the ordinary count the hit would keep its full weight and the
  // test would prove nothing.
  ASSERT_GT(imports, basBehaviorHeuristic::kOrdinaryImportCount);
  BehaviorFindings v = heuristic.ScanBehaviors(host, file, 1);
  EXPECT_TRUE(v.blnFound);
  EXPECT_EQ(v.lngRisks, basBehaviorHeuristic::RiskPercent(
                            basBehaviorHeuristic::BreadthWeighted(60, imports), 200));
  // 30 is what the unreduced weight of 60 gives out of 200.
  EXPECT_LT(v.lngRisks, 30);
  h::SetRules({});
}

TEST(Heuristic, RiskRounding) {
  EXPECT_EQ(basBehaviorHeuristic::RiskPercent(60, 200), 30);
  EXPECT_EQ(basBehaviorHeuristic::RiskPercent(1, 200), 0);  // 0.5 to the even 0
  EXPECT_EQ(basBehaviorHeuristic::RiskPercent(3, 200), 2);  // 1.5 to the even 2
  // 150 percent is held at 99, so a risk never reads as 100.
  EXPECT_EQ(basBehaviorHeuristic::RiskPercent(300, 200), 99);
  // There is no matching floor at zero: a negative score stays negative.
  EXPECT_EQ(basBehaviorHeuristic::RiskPercent(-10, 200), -5);
}

// The 64-bit system libraries are ordinary programs to the heuristic: none
// reads as corrupted (their import tables are found with the PE32+ layout).
TEST(Heuristic, WineLibrariesAreNotCorrupted) {
  namespace fs = std::filesystem;
  const std::string folder = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
  if (!fs::exists(folder)) GTEST_SKIP() << "no Wine libraries";
  h::SetRules(Rules({}));
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".dll" && e.file_size() < 1500000)
      files.push_back(e.path().string());
  // Directory order is unspecified; sorting makes the sample of every fourth file the same on each
  // run.
  std::sort(files.begin(), files.end());
  // More than 100 files means at least 26 are scanned, so a nearly empty folder cannot pass
  // unnoticed.
  ASSERT_GT(files.size(), 100u);
  // One object serves all the files, so state left over from one library would show up in the
  // findings of the next.
  cBehaviorHeuristic heuristic;
  scanner_test::FakeScanner host;
  for (size_t i = 0; i < files.size(); i += 4) {
    std::wstring file = testing_support::FromHostPath(files[i]);
    BehaviorFindings v = heuristic.ScanBehaviors(host, file, 1);
    EXPECT_FALSE(v.blnCorrutped) << files[i];
    EXPECT_FALSE(v.blnUnknownPackedPE) << files[i];
  }
  h::SetRules({});
}

}  // namespace
