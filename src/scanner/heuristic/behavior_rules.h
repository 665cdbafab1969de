// The behaviour rule file "KorvantaCore.kph": one enciphered record with the
// rules of the static behaviour heuristic and the section names of ordinary,
// unpacked executables. basProvocativeHeuristic loads it into the one
// program-wide rule set and judges whether the set is ready for use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HeuristicRuleItem {
  std::wstring Target;                 // module name, "|" (export name) or resource type pattern
  std::vector<std::wstring> Patterns;  // function names, export-name or resource name patterns
  int32_t PatternCount = 0;
  uint8_t reserved[4] = {};
};

struct HeuristicRule {
  std::vector<HeuristicRuleItem> Items;
  int32_t ItemCount = 0;
  std::wstring Description;  // rule name; part of threat names
  int32_t Weight = 0;        // -1 in export-name and resource hits: three quarters of MaxScore
  uint32_t BehaviorFlags = 0;
};

struct KnownSectionName {
  std::wstring Name;  // at most six characters
  std::wstring reserved_text;
  uint8_t reserved[8] = {};
};

struct HeuristicRuleSet {
  std::wstring Title;
  std::wstring Version;
  std::wstring UpdateDate;
  std::vector<HeuristicRule> Rules;
  int32_t RuleCount = 0;
  std::vector<KnownSectionName> SectionNames;
  int32_t SectionNameCount = 0;
  int32_t MaxScore = 0;
};

namespace basProvocativeHeuristic {

constexpr wchar_t kRuleTitle[] = L"Korvanta Provocative Heuristic DB";
constexpr int32_t kMinRules = 50;
constexpr int32_t kMinSectionNames = 10;

// The data folder followed by "KorvantaCore.kph".
std::wstring GetRuleFilePath();
// Loads, deciphers and judges the rule file; a missing file keeps the rule
// set (and its readiness) of the last load.
void LoadRules();
// Deciphers the loaded record in place (called by LoadRules only).
void DecipherRules();

// The program-wide rule set and its readiness flag.
const HeuristicRuleSet& Rules();
bool IsReady();
// Replaces the rule set with a deciphered one and judges it (tests).
void SetRules(HeuristicRuleSet rules);

// The behaviour-defence rule file's version as its loader last read it ("" before;
// the program entry loads it with the definitions); ThreatPHVersion shows it.
void SetDefenceRulesVersion(std::wstring version);
const std::wstring& DefenceRulesVersion();
// The two rule files' versions: the heuristic's, "/", the behaviour
// defence's. The scanner's ThreatPHVersion is this, "/" and the heuristic
// rule file's date; the protection page shows it beside that date.
std::wstring RuleVersionsText();

// The file's bytes of a rule set: with encipher, every enciphered text
// field is stored as its text cipher (the rule tool); without, as it stands.
std::vector<uint8_t> SerializeRuleSet(const HeuristicRuleSet& rules, bool encipher);
// Reads a rule set from the file's bytes; false when the bytes end early or
// hold a malformed field.
bool ParseRuleSet(const std::vector<uint8_t>& bytes, HeuristicRuleSet& rules);

}  // namespace basProvocativeHeuristic
