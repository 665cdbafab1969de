/*
 * Scores a PE file against the loaded rule set and turns the score into a risk percentage, a
 * threat name and a line of result text. ScanBehaviors parses the headers, judges packing and
 * corruption, then passes its running score to MatchBehaviorRules, which adds points for imports,
 * exports and resources. The score stays in raw points until RiskPercent divides it by the rule
 * set's maximum. Header facts kept in members must be set before the rules are matched, and the
 * per-file lists of searched modules and scored rules are emptied first, so one object handles one
 * file at a time.
 */
#include "scanner/heuristic/behavior_heuristic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "detection/file_type.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/pe/pe_like.h"
#include "scanner/pe/pe_resources.h"

namespace {

// Raw points, added before the division by the rule set's maximum. With a maximum of 200, the 15
// for corruption ends as 7.5%, rounded to 8%.
constexpr int32_t kCorruptedScore = 15;
constexpr int32_t kMaliciousScore = 50;
// This and the hidden-stream value are percentages, applied after the division, so they do not
// depend on the rule set's maximum.
constexpr int32_t kRiskCap = 99;
constexpr int32_t kHiddenStreamRisk = 90;
const wchar_t kHeadersUnreadMessage[] = L"无法读取PE文件头，行为分析未完整扫描。";
const wchar_t kImageUnreadMessage[] = L"无法读取PE映像，行为分析未完整扫描。";
// The rules a description names at most.
constexpr size_t kRulesNamed = 3;

// Rounds 2.5 to 2 and 3.5 to 4, and clamps to the int32_t range because casting a double outside
// it is undefined.
int32_t RoundHalfEven(double v) {
  double r = std::nearbyint(v);  // the default rounding mode sends halves to the even neighbour
  // The negated comparison is also true for NaN, which therefore returns INT32_MIN and never
  // reaches the cast.
  if (!(r >= INT32_MIN)) return INT32_MIN;
  if (r > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// Both sides lower-cased; a pattern with "*" or "?" compares as a wildcard pattern.
bool NameMatches(const std::wstring& name, const std::wstring& pattern) {
  const std::wstring n = text::Lower(name), p = text::Lower(pattern);
  return basPELike::HasWildcard(p) ? basPELike::Like(n, p) : n == p;
}

// The three-quarter rule of weight -1 in export-name and resource hits.
void AddExportOrResourceWeight(int32_t weight, int32_t max_score, int32_t& risks) {
  // The sum is rounded, not the added part: with a maximum of 50 (37.5 points), a score of 10
  // becomes 48 and so does 11. A second such hit adds three quarters again.
  if (weight == -1)
    risks = RoundHalfEven(0.75 * max_score + risks);
  else
    risks += weight;
}

// The unsigned cast prints a negative value as its two's complement, so -1 gives FFFFFFFF.
std::wstring Hex8(int32_t value) {
  wchar_t buf[16];
  std::swprintf(buf, 16, L"%X", static_cast<uint32_t>(value));
  return basHelper2::ZeroPad8(buf);
}

bool Contains(const std::wstring& s, const wchar_t* part) {
  return s.find(part) != std::wstring::npos;
}
// A reverse search starting at position 0 can match there alone, so the rest of the string is not
// scanned.
bool StartsWith(const std::wstring& s, const wchar_t* part) { return s.rfind(part, 0) == 0; }

// A name of the rule file's list, or "/" and a decimal offset: the format's
// reference to a longer name in the string table, which GNU ld and LLVM
// write for every section name of more than eight characters.
bool IsKnownSectionName(const HeuristicRuleSet& rules, const std::wstring& name) {
  // The length test keeps a lone "/" from passing, since no non-digit would be found after it.
  // "/4" is accepted; "/4a" falls through to the list.
  if (name.size() >= 2 && name[0] == L'/' &&
      name.find_first_not_of(L"0123456789", 1) == std::wstring::npos)
    return true;
  // The list comparison is case-sensitive, unlike the module and pattern matching elsewhere.
  for (int32_t i = 0; i < rules.SectionNameCount; ++i)
    if (rules.SectionNames.at(i).Name == name) return true;
  return false;
}

// The rules a finding stands on, for the user to judge it: the heaviest
// few, and how many there are in all.
std::wstring RulesText(const std::vector<std::wstring>& names) {
  // Expects the names heaviest first. Five names A to E give "规则：A、B、C等5条，"; the closing comma
  // matters because ScanBehaviors strips the last character of the assembled text.
  if (names.empty()) return {};
  std::wstring t = L"规则：";
  for (size_t i = 0; i < names.size() && i < kRulesNamed; ++i) t += (i ? L"、" : L"") + names[i];
  if (names.size() > kRulesNamed) t += L"等" + std::to_wstring(names.size()) + L"条";
  return t + L"，";
}

}  // namespace

// Row order is the order of the phrases in the debug text. A new phrase must end with the
// full-width comma too, as ScanBehaviors drops one trailing character from the finished text.
const std::vector<BehaviorBitText>& BehaviorBitTexts() {
  static const std::vector<BehaviorBitText> kTexts = {
      {0x10000, L"钩子，"},
      {0x20000, L"进程插入，"},
      {0x1, L"网络下载，"},
      {0x2, L"网络上传，"},
      {0x8000000, L"修改系统设置，"},
      {0x10, L"安装Windows服务/驱动，"},
      {0x20, L"卸载Windows服务/驱动，"},
      {0x40, L"枚举Windows服务/驱动，"},
      {0x80, L"操作Windows服务/驱动，"},
      {0x100, L"安装网络LSP，"},
      {0x200, L"卸载网络LSP，"},
      {0x400, L"枚举网络LSP，"},
      {0x800, L"操作网络LSP，"},
      {0x4, L"注册表读取，"},
      {0x8, L"注册表修改，"},
      {0x40000, L"修改权限，"},
      {0x80000, L"系统重启，"},
      {0x2000, L"创建进程/线程，"},
      {0x1000, L"中断进程/线程，"},
      {0x4000, L"枚举进程/线程，"},
      {0x8000, L"操作进程/线程，"},
      {0x2000000, L"安装程序，"},
      {0x200000, L"Windows服务，"},
      {0x100000, L"Windows驱动，"},
      {0x400000, L"ActiveX组件，"},
  };
  return kTexts;
}

namespace basBehaviorHeuristic {

// Scales a score down in proportion once a file imports more functions than the ordinary count: at
// twice that count, 40 becomes 20. Zero and negative scores pass unchanged, which also covers
// files without imports.
int32_t BreadthWeighted(int32_t score, int64_t imports) {
  if (score <= 0 || imports <= kOrdinaryImportCount) return score;
  // The cast comes first so that the multiplication and division run in double, with no integer
  // overflow or truncation before rounding.
  return RoundHalfEven(static_cast<double>(score) * kOrdinaryImportCount / imports);
}

// A score of 50 against a maximum of 200 gives 25. The cap works at the top end alone; a negative
// score stays negative. A zero maximum is raised as an error instead of being divided by.
int32_t RiskPercent(int32_t score, int32_t max_score) {
  if (max_score == 0) errors::Raise(errors::kOverflow, L"MaxScore 0");
  int32_t risk = RoundHalfEven((100.0 / max_score) * score);
  return risk > kRiskCap ? kRiskCap : risk;
}

// Four independent grounds, any one of which suffices. The risk threshold counts only together
// with a finding, and a file flagged as unknown packed is left to its own switch even when it is
// also flagged as packed.
bool IsReported(const IPEScanHost& host, int32_t lngRisks, bool blnFound, bool blnCorrutped,
                bool blnPackedPE, bool blnUnknownPackedPE) {
  return (lngRisks >= host.ProvocativeHeuristic() && blnFound) ||
         (blnCorrutped && host.IncludeCorruptedFile()) ||
         (blnPackedPE && host.IncludePackedFile() && !blnUnknownPackedPE) ||
         (blnUnknownPackedPE && host.IdentifyUnknownPackedPE());
}

}  // namespace basBehaviorHeuristic

void cBehaviorHeuristic::InitSearchPEFiles() { searched_.clear(); }

// Lower-cases the query because MatchBehaviorRules stores the names lower-cased.
bool cBehaviorHeuristic::IsModuleSearched(const std::wstring& name) const {
  return searched_.count(text::Lower(name)) != 0;
}

// Keeps one entry per rule and sums its hits, in order of first hit. Import points are noted at
// full weight, before the breadth weighting, so the totals serve for ranking and need not add up
// to the risk.
void cBehaviorHeuristic::NoteRuleHit(int32_t k, int32_t added) {
  for (auto& [rule, total] : scored_rules_) {
    if (rule != k) continue;
    total += added;
    return;
  }
  scored_rules_.emplace_back(k, added);
}

std::vector<std::wstring> cBehaviorHeuristic::ScoredRules() const {
  // The heaviest first: they are what the risk stands on.
  auto ordered = scored_rules_;
  // The sort is stable so that rules with equal totals keep the order in which they first hit:
  // totals of 10, 30 and 10 for rules 2, 5 and 1 give 5, 2, 1.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::wstring> names;
  const HeuristicRuleSet& rules = basProvocativeHeuristic::Rules();
  for (const auto& [k, total] : ordered)
    if (k >= 0 && static_cast<size_t>(k) < rules.Rules.size())
      names.push_back(rules.Rules[static_cast<size_t>(k)].Description);
  return names;
}

// Shorter form for callers without a container path. The path goes in empty, so skip messages fall
// back to strFile.
BehaviorFindings cBehaviorHeuristic::ScanBehaviors(IPEScanHost& host, const std::wstring& strFile,
                                                  int32_t lngFileSize, int32_t udeStreamType) {
  BehaviorFindings v;
  std::wstring path_info;
  int32_t depth = 0;
  ScanBehaviors(host, strFile, lngFileSize, udeStreamType, path_info, v.blnFound,
                v.udeThreatBehaviorTypes, v.lngRisks, v.strThreatName, v.strResults, v.blnMalicious,
                v.blnCorrutped, v.blnPackedPE, v.blnUnknownPackedPE, depth);
  return v;
}

// Risk, result text and the unknown-packed flag are reset here, but the found, corrupted and
// packed flags and the behavior bits are added to, so the caller must start them cleared. If the
// rules are not ready, it returns before touching any output.
void cBehaviorHeuristic::ScanBehaviors(IPEScanHost& host, const std::wstring& strFile,
                                       int32_t lngFileSize, int32_t udeStreamType,
                                       std::wstring& strFullPathInfo, bool& blnFound,
                                       uint32_t& udeThreatBehaviorTypes, int32_t& lngRisks,
                                       std::wstring& strThreatName, std::wstring& strResults,
                                       bool& blnMalicious, bool& blnCorrutped, bool& blnPackedPE,
                                       bool& blnUnknownPackedPE,
                                       int32_t& /*lngCurrentPackageDepth*/) {
  if (!basProvocativeHeuristic::IsReady()) return;
  const HeuristicRuleSet& rules = basProvocativeHeuristic::Rules();
  try {
    searched_.clear();
    scored_rules_.clear();
    lngRisks = 0;
    blnUnknownPackedPE = false;
    strResults.clear();

    std::wstring n;
    cPE& pe = analyser_;
    // Cleared before parsing so that a file whose headers fail does not inherit the previous
    // file's answer.
    runs_no_code_ = false;
    headers_parsed_ = pe.GetPE32FromFile(strFile, 0);
    if (headers_parsed_) {
      const auto& nt = pe.NTHeader();
      // A DLL with no entry point and no import directory. MatchBehaviorRules uses this to excuse
      // an import table it could not list.
      runs_no_code_ = nt->OptionalHeader->AddressOfEntryPoint == 0 &&
                      (nt->FileHeader->Characteristics & kImageFileDll) != 0 &&
                      nt->OptionalHeader->Directory(kPEDirectoryImport).VirtualAddress == 0;
      n = pe.Identify(blnUnknownPackedPE);
      // A recognized name falls into three groups: installer makers found anywhere in it,
      // compilers and assemblers recognized by its beginning, which set nothing, and all others,
      // which count as packers.
      if (!n.empty()) {
        if (Contains(n, L"Inno") || Contains(n, L"Nullsoft") || Contains(n, L"Wise") ||
            Contains(n, L"InstallShield")) {
          udeThreatBehaviorTypes |= kBehaviorInstallerPackage;
        } else if (!StartsWith(n, L"Borland") && !StartsWith(n, L"Microsoft") &&
                   !StartsWith(n, L"MASM32")) {
          blnPackedPE = true;
          udeThreatBehaviorTypes |= kBehaviorPacked;
        }
      } else if (blnUnknownPackedPE) {
        // A layout the format does not explain: packed when a section bears
        // a name no toolchain writes. Every section is judged: a packer that
        // keeps the first section's name adds sections of its own.
        blnUnknownPackedPE = false;
        // Raising on a missing section leaves for the outer handler, so no rules are matched and
        // the risk stays unconverted.
        auto sections = pe.SectionsHeaders();
        if (sections.empty() || !sections[0]) errors::Raise(errors::kObjectMissing, L"section 0");
        for (size_t k = 0; k < sections.size() && !blnUnknownPackedPE; ++k) {
          if (!sections[k]) errors::Raise(errors::kObjectMissing, L"section header");
          if (!IsKnownSectionName(rules, sections[k]->NameSec)) {
            blnUnknownPackedPE = true;
            // The zero-based section index becomes part of the name: if the second section is the
            // first unlisted one, the threat name contains "PackedPE.PEPatch.1".
            n = L"PEPatch." + std::to_wstring(k);
          }
        }
      }
      // Overwrites whatever the caller passed in; the import pass may still raise it to true
      // later.
      blnMalicious = pe.IsMalicious();
    } else if (!pe.HeadersHeld()) {
      host.RaiseSkipMessage(strFullPathInfo.empty() ? strFile : strFullPathInfo, kFileTypePE,
                            kHeadersUnreadMessage);
    }

    // A true value from the caller is kept and scored. The branch below asks the parser instead,
    // so a file marked corrupted by the caller alone still has its rules matched.
    if (!blnCorrutped) blnCorrutped = pe.IsCorrupted();
    if (blnCorrutped) lngRisks += kCorruptedScore;

    if (pe.IsCorrupted()) {
      blnFound = true;
      // The error is set first so that there is a current one when the log entry is written.
      errors::SetError(errors::kBadFormat, L"import table outside the file");
      basCoreEngine::WriteErrorLog(L"(Scan.Behavior)FileCorrupted=" + strFile);
    } else {
      MatchBehaviorRules(host, strFile, lngFileSize, strFullPathInfo, blnFound,
                         udeThreatBehaviorTypes, lngRisks, strThreatName, blnMalicious);
    }

    // Must follow the rule matching, which can set this flag when imports cannot be listed.
    if (blnMalicious) {
      lngRisks += kMaliciousScore;
      blnFound = true;
    }

    // From here on the value is a percentage. Corrupted and malicious together make 65 points,
    // which against a maximum of 200 is 32.5, rounded to 32.
    lngRisks = basBehaviorHeuristic::RiskPercent(lngRisks, rules.MaxScore);

    // Fallback names, used when no rule or behavior supplied one; the first true case wins. Packed
    // and unknown-packed files get a name even without a finding.
    if (strThreatName.empty()) {
      if (blnPackedPE) {
        strThreatName = L"PackedPE";
      } else if (blnCorrutped) {
        strThreatName = L"CorruptedPE";
      } else if (blnFound) {
        strThreatName = L"PackedPE.Malware";
      } else if (udeStreamType == 1) {
        // Replaces the computed percentage rather than adding to it. With the option off, this
        // branch is still the one taken, so the unknown-packed name below is not tried.
        if (host.IncludeHiddenObject()) {
          blnFound = true;
          lngRisks = kHiddenStreamRisk;
          strThreatName = L"PackedPE.NTFSHidden";
        }
      } else if (blnUnknownPackedPE) {
        strThreatName = L"PackedPE." + n;
      }
    }

    // The prefix test prevents wrapping a name twice. A packed file of 4096 bytes becomes
    // "Heur/Susp.PackedPE.00001000".
    if (!strThreatName.empty() && !StartsWith(strThreatName, L"Heur/Susp"))
      strThreatName = L"Heur/Susp." + strThreatName + L"." + Hex8(lngFileSize);

    // Each piece appended here ends in a full-width comma, which the last step relies on when it
    // removes one character.
    if (blnFound) {
      strResults = strThreatName + L"，风险" + std::to_wstring(lngRisks) + L"%，";
      if (blnMalicious) strResults += L"特别处理过的危险程序，";
      if (blnCorrutped) strResults += L"可能是受损的程序，";
      if (udeThreatBehaviorTypes & kBehaviorPacked) strResults += L"加壳：" + n + L"，";
      if (udeThreatBehaviorTypes & kBehaviorInstallerPackage) strResults += L"捆绑：" + n + L"，";
      strResults += RulesText(ScoredRules());
      if (host.DebugMode())
        for (const auto& t : BehaviorBitTexts())
          if (udeThreatBehaviorTypes & t.bit) strResults += t.text;
    }

    if (strThreatName.empty()) {
      strResults = L"(没有发现)";
    } else {
      // Empty means there is a name but no finding, as for a file that is merely packed; the name
      // alone is then the text. Otherwise the trailing comma goes.
      if (strResults.empty())
        strResults = strThreatName;
      else
        strResults.pop_back();
      strResults = L"启发识别：" + strResults;
    }
  } catch (...) {
    // Logged and not passed on: the caller keeps whatever the outputs held when the exception
    // came.
    basCoreEngine::LogCaught(L"(Scan.Behavior)File=" + strFile + L", Threat=" + strThreatName);
  }
}

// Three passes over the same rules: imports, exports, then resources, all adding raw points to
// lngRisks. Depends on headers_parsed_, runs_no_code_ and the emptied lists from ScanBehaviors.
// Any earlier threat name is dropped at the start, and the first export-name or resource hit sets
// the new one.
void cBehaviorHeuristic::MatchBehaviorRules(IPEScanHost& host, const std::wstring& strFile,
                                            int32_t lngFileSize, std::wstring& strFullPathInfo,
                                            bool& blnFound, uint32_t& udeThreatBehaviorTypes,
                                            int32_t& lngRisks, std::wstring& strThreatName,
                                            bool& blnMalicious) {
  const HeuristicRuleSet& rules = basProvocativeHeuristic::Rules();
  strThreatName.clear();
  // Declared outside the try block, like the image pointer, because the handler reports both
  // numbers and unloads the image.
  int32_t pattern_index = 0, function_count = 0;
  std::unique_ptr<cPE> pe;
  try {
    pe = std::make_unique<cPE>();
    if (pe->LoadPE(strFile)) {
      // Imports.
      std::vector<std::wstring> modules;
      int32_t module_count = 0;
      bool unlisted = false;
      pe->EnumerateImportedModules(lngFileSize, modules, module_count, unlisted);
      // A library with neither an entry point nor imports (resources, type
      // libraries, forwarders) runs no code of its own: no table is missing.
      if (unlisted && !(runs_no_code_ && module_count == 0)) blnMalicious = true;
      // What the import hits add, and how many functions the file imports.
      int32_t import_score = 0;
      // Counts functions of all distinct modules, including those no rule names, since the breadth
      // weighting needs the size of the whole import table.
      int64_t import_count = 0;
      for (int32_t i = 0; i < module_count && i < static_cast<int32_t>(modules.size()); ++i) {
        const std::wstring& module = modules[i];
        const std::wstring lower_module = text::Lower(module);
        // Skips a module listed again, also in different case. Its functions would otherwise be
        // counted twice and weaken the import score.
        if (!searched_.insert(lower_module).second) continue;
        bool named = false;
        for (int32_t k = 0; k < rules.RuleCount && !named; ++k)
          for (int32_t m = 0; m < rules.Rules.at(k).ItemCount && !named; ++m)
            named = text::Lower(rules.Rules.at(k).Items.at(m).Target) == lower_module;

        std::vector<std::wstring> functions;
        std::vector<int16_t> ordinals;
        bool own_flag = false;
        pe->EnumerateImportedFunctions(module, functions, ordinals, function_count, own_flag);
        import_count += std::max(function_count, 0);
        // Tested after the functions are counted, so an unnamed module still adds to the breadth.
        if (!named || function_count < 1) continue;
        for (int32_t k = 0; k < rules.RuleCount; ++k) {
          const HeuristicRule& rule = rules.Rules.at(k);
          for (int32_t m = 0; m < rule.ItemCount; ++m) {
            const HeuristicRuleItem& item = rule.Items.at(m);
            if (text::Lower(item.Target) != lower_module) continue;
            for (int32_t f = 0; f < function_count; ++f) {
              const std::wstring fn = text::Lower(functions.at(f));
              for (pattern_index = 0; pattern_index < item.PatternCount; ++pattern_index) {
                if (fn != text::Lower(item.Patterns.at(pattern_index))) continue;
                const int32_t before = lngRisks;
                // Walks all 32 bits; the shift past the top bit gives 0 and ends the loop. A bit
                // scores once per file, for the first rule that sets it: a rule of weight 10 with
                // two unset, eligible bits adds 20, and a later rule with the same bits adds
                // nothing.
                for (uint32_t b = 1; b != 0; b <<= 1) {
                  if (!(rule.BehaviorFlags & b) || !(kImportHitBits & b)) continue;
                  if (udeThreatBehaviorTypes & b) continue;
                  udeThreatBehaviorTypes |= b;
                  lngRisks += rule.Weight;
                  import_score += rule.Weight;
                }
                if (lngRisks > before) {
                  blnFound = true;
                  NoteRuleHit(k, lngRisks - before);
                }
              }
            }
            if (blnFound) break;  // the rule's remaining items are skipped
          }
        }
      }
      // Swaps the raw import points for the weighted ones and leaves other points alone: at twice
      // the ordinary count, a score of 55 with 40 from imports becomes 55 + 20 - 40 = 35.
      lngRisks += basBehaviorHeuristic::BreadthWeighted(import_score, import_count) - import_score;

      // Exports.
      std::wstring export_name;
      std::vector<ExportRow> exports;
      int32_t export_count = 0;
      bool own_flag = false;
      pe->EnumerateExportedFunctions(export_name, exports, export_count, own_flag);
      if (!pe->IsAbnormalExport() && export_count >= 1) {
        for (int32_t k = 0; k < rules.RuleCount; ++k) {
          const HeuristicRule& rule = rules.Rules.at(k);
          for (int32_t m = 0; m < rule.ItemCount; ++m) {
            const HeuristicRuleItem& item = rule.Items.at(m);
            for (pattern_index = 0; pattern_index < item.PatternCount; ++pattern_index) {
              const std::wstring& pattern = item.Patterns.at(pattern_index);
              // A target of "|" marks patterns for the export table's own name, with wildcards
              // allowed. Under other targets the patterns are compared with exported function
              // names, whole and without wildcards.
              if (item.Target != L"|") {
                const std::wstring p = text::Lower(pattern);
                for (const ExportRow& row : exports) {
                  if (text::Lower(row[0]) != p) continue;
                  const int32_t before = lngRisks;
                  // Exported functions can score for these two bits alone, and a bit already set
                  // by the imports or an earlier row adds nothing.
                  for (uint32_t b : {0x200000u, 0x400000u}) {
                    if (!(rule.BehaviorFlags & b) || (udeThreatBehaviorTypes & b)) continue;
                    udeThreatBehaviorTypes |= b;
                    lngRisks += rule.Weight;
                  }
                  if (lngRisks > before) {
                    blnFound = true;
                    NoteRuleHit(k, lngRisks - before);
                  }
                }
              } else if (NameMatches(export_name, pattern)) {
                // No behavior bit guards this case, so several patterns that fit the same name
                // each add the weight.
                const int32_t before = lngRisks;
                AddExportOrResourceWeight(rule.Weight, rules.MaxScore, lngRisks);
                blnFound = true;
                NoteRuleHit(k, lngRisks - before);
                // The first hit keeps the name. Rule 4, item 0, pattern 2 gives the description
                // followed by ".4.0.2".
                if (strThreatName.empty())
                  strThreatName = rule.Description + L"." + std::to_wstring(k) + L"." +
                                  std::to_wstring(m) + L"." + std::to_wstring(pattern_index);
              }
            }
          }
        }
      }
      pe->UnloadPE();
    } else if (headers_parsed_) {
      // An executable whose image is not read has its imports and exports
      // unseen: its verdict is not whole.
      host.RaiseSkipMessage(strFullPathInfo.empty() ? strFile : strFullPathInfo, kFileTypePE,
                            kImageUnreadMessage);
    }
    // Lets the image go before the resource pass, which works from the file path. The handler
    // finds a null pointer from here on and skips the unload.
    pe.reset();

    // Resources (the list only).
    cPEResources resources;
    PEResourceList listed;
    // Placeholders for outputs this pass does not use; the points come from the matching below,
    // not from this risks variable.
    std::wstring threat, sig;
    int32_t index = 0, stream_index = 0, stream_type = 0, risks = 0, depth = 0, size = 0;
    bool skipped = false;
    resources.EnumResources(strFile, false, false, listed, strFullPathInfo, threat, index,
                            stream_index, stream_type, risks, depth, skipped, sig, size);
    if (!listed.empty()) {
      for (int32_t k = 0; k < rules.RuleCount; ++k) {
        const HeuristicRule& rule = rules.Rules.at(k);
        for (int32_t m = 0; m < rule.ItemCount; ++m) {
          const HeuristicRuleItem& item = rule.Items.at(m);
          for (const cPEResourceItem& res : listed) {
            // For resources the item's target is the resource type and its patterns are resource
            // names, both open to wildcards.
            if (!NameMatches(res.ResType, item.Target)) continue;
            bool hit = false;
            const int32_t before = lngRisks;
            // An item without patterns hits on the type alone. Each matching resource scores
            // again: weight 5 and three such resources add 15.
            if (item.PatternCount < 1) {
              AddExportOrResourceWeight(rule.Weight, rules.MaxScore, lngRisks);
              hit = true;
            } else {
              for (pattern_index = 0; pattern_index < item.PatternCount; ++pattern_index) {
                if (!NameMatches(res.ResName, item.Patterns.at(pattern_index))) continue;
                AddExportOrResourceWeight(rule.Weight, rules.MaxScore, lngRisks);
                hit = true;
              }
            }
            if (hit) {
              blnFound = true;
              // Taken after the pattern loop, so the noted amount covers all patterns that fitted
              // this resource.
              NoteRuleHit(k, lngRisks - before);
              if (strThreatName.empty())
                strThreatName =
                    rule.Description + L"." + std::to_wstring(k) + L"." + std::to_wstring(m);
            }
          }
        }
      }
    }

    // Names the file by its behavior bits when no rule did. Network download (0x1) with service
    // installation (0x10) gives the dropper name; with 0x200000 and process insertion (0x20000) it
    // gives the stealer name; download alone gives the general one.
    if (strThreatName.empty() && (udeThreatBehaviorTypes & 0x4000003)) {
      if (udeThreatBehaviorTypes & 0x30009B0)
        strThreatName = L"Trojan-Downloader.Dropper";
      else if ((udeThreatBehaviorTypes & 0x200000) && (udeThreatBehaviorTypes & 0x30000))
        strThreatName = L"Trojan.PSWSteal";
      else
        strThreatName = L"Trojan.Gen";
    }
    // Reached without a name only if none of the bits tested above was set, since that block
    // always assigns one.
    if (strThreatName.empty() && (udeThreatBehaviorTypes & kBehaviorSystemSettings))
      strThreatName = L"Malware";
  } catch (...) {
    // Records the exception first, because the progress message reads its description from the
    // current error. Points and flags gathered so far remain, and ScanBehaviors goes on to rate
    // them.
    errors::SetErrorFromCurrentException();
    host.RaiseProgress(strFile, 2, pattern_index, function_count, errors::Current().description,
                       true, true);
    basCoreEngine::WriteErrorLog(L"(Scan.PEStructure)" + strFile);
    if (pe) pe->UnloadPE();
  }
}
