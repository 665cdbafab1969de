/*
 * Holds the one program-wide heuristic rule set and turns it to and from the bytes of its file.
 * Loading runs in a fixed order: the file is read, parsed into a fresh record, moved into the
 * shared set, deciphered there in place and last judged for readiness. The writer and the parser
 * visit the same fields in the same order, so a change to one must be matched in the other.
 * Callers read the shared set by reference and check the ready flag first.
 */
#include "scanner/heuristic/behavior_rules.h"

#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"

namespace basProvocativeHeuristic {
namespace {

HeuristicRuleSet g_rules;
bool g_ready = false;
std::wstring g_defence_version;

// Files that earlier versions left behind in the data folder.
constexpr const wchar_t* kLegacyFiles[] = {L"KorvantaBehaviorMatch.dat",
                                           L"KorvantaProvocativeHeuristic.dat"};

std::string_view RuleKey() { return basKeys::CipherKey(basKeys::KeyId::kHeuristicRuleKey); }

// Looks at the record's own count fields: 49 rules, or 9 section names, leave the set not ready
// even when the title matches.
bool Judge(const HeuristicRuleSet& r) {
  return r.Title == kRuleTitle && r.RuleCount >= kMinRules &&
         r.SectionNameCount >= kMinSectionNames;
}

// Smallest encodings, so a claimed count is checked against the bytes that remain.
constexpr uint64_t kMinText = 2;
// The terms follow the field order: target text, an empty pattern array (the bare 2), the pattern
// count and four reserved bytes, 12 in all. A new field must be added here too.
constexpr uint64_t kMinItem = kMinText + 2 + 4 + 4;
constexpr uint64_t kMinRule = 2 + 4 + kMinText + 4 + 4;
constexpr uint64_t kMinSection = kMinText + kMinText + 8;

}  // namespace

std::wstring GetRuleFilePath() { return DataFolder() + L"KorvantaCore.kph"; }

// The reference is to the shared object itself, so strings or rules taken from it do not outlive
// the next load or SetRules.
const HeuristicRuleSet& Rules() { return g_rules; }
bool IsReady() { return g_ready; }

void SetRules(HeuristicRuleSet rules) {
  g_rules = std::move(rules);
  g_ready = Judge(g_rules);
}

void SetDefenceRulesVersion(std::wstring version) { g_defence_version = std::move(version); }
const std::wstring& DefenceRulesVersion() { return g_defence_version; }
// Before a defence version is set the text ends in the slash, as in "3.1/".
std::wstring RuleVersionsText() { return g_rules.Version + L"/" + g_defence_version; }

std::vector<uint8_t> SerializeRuleSet(const HeuristicRuleSet& r, bool encipher) {
  cHelp cipher;
  // Title, version, date, counts, weights and flags bypass this and are stored plain, so the title
  // can be judged without the key.
  auto secret = [&](const std::wstring& t) {
    return encipher ? cipher.EncryptText(t, RuleKey()) : t;
  };
  RecordWriter w;
  w.Text(r.Title);
  w.Text(r.Version);
  w.Text(r.UpdateDate);
  w.Array(r.Rules, 0, [&](RecordWriter& w, const HeuristicRule& rule) {
    w.Array(rule.Items, 0, [&](RecordWriter& w, const HeuristicRuleItem& item) {
      w.Text(secret(item.Target));
      w.Array(item.Patterns, 0, [&](RecordWriter& w, const std::wstring& p) { w.Text(secret(p)); });
      w.Int32(item.PatternCount);
      w.Bytes(item.reserved);
    });
    w.Int32(rule.ItemCount);
    w.Text(secret(rule.Description));
    w.Int32(rule.Weight);
    w.Int32(static_cast<int32_t>(rule.BehaviorFlags));
  });
  w.Int32(r.RuleCount);
  w.Array(r.SectionNames, 0, [&](RecordWriter& w, const KnownSectionName& s) {
    w.Text(secret(s.Name));
    w.Text(s.reserved_text);
    w.Bytes(s.reserved);
  });
  w.Int32(r.SectionNameCount);
  w.Int32(r.MaxScore);
  return w.Take();
}

bool ParseRuleSet(const std::vector<uint8_t>& bytes, HeuristicRuleSet& r) {
  // Starts from an empty record, so nothing of the caller's earlier set mixes with what is read.
  r = HeuristicRuleSet{};
  RecordReader rd{ByteView(bytes)};
  int32_t lower = 0;
  r.Title = rd.Text();
  r.Version = rd.Text();
  r.UpdateDate = rd.Text();
  rd.Array(r.Rules, lower, kMinRule, [&](RecordReader& rd) {
    HeuristicRule rule;
    int32_t lb = 0;
    rd.Array(rule.Items, lb, kMinItem, [&](RecordReader& rd) {
      HeuristicRuleItem item;
      int32_t lp = 0;
      item.Target = rd.Text();
      rd.Array(item.Patterns, lp, kMinText, [](RecordReader& rd) { return rd.Text(); });
      item.PatternCount = rd.Int32();
      rd.Bytes(item.reserved);
      return item;
    });
    rule.ItemCount = rd.Int32();
    rule.Description = rd.Text();
    rule.Weight = rd.Int32();
    rule.BehaviorFlags = static_cast<uint32_t>(rd.Int32());
    return rule;
  });
  r.RuleCount = rd.Int32();
  rd.Array(r.SectionNames, lower, kMinSection, [](RecordReader& rd) {
    KnownSectionName s;
    s.Name = rd.Text();
    s.reserved_text = rd.Text();
    rd.Bytes(s.reserved);
    return s;
  });
  r.SectionNameCount = rd.Int32();
  r.MaxScore = rd.Int32();
  // The reader's state is asked once, after the last field; on false the record still holds
  // whatever was read.
  return rd.ok();
}

// Works in place and keeps no mark of having run, so it must run once per freshly loaded set; a
// second pass would decipher clear text.
void DecipherRules() {
  try {
    cHelp cipher;
    auto clear = [&](std::wstring& t) { t = cipher.DecryptText(t, RuleKey()); };
    HeuristicRuleSet& r = g_rules;
    // The loops trust the stored counts, and at() throws if one exceeds its array, which ends the
    // pass in the handler below.
    for (int32_t i = 0; i < r.SectionNameCount; ++i) clear(r.SectionNames.at(i).Name);
    for (int32_t k = 0; k < r.RuleCount; ++k) {
      HeuristicRule& rule = r.Rules.at(k);
      for (int32_t m = 0; m < rule.ItemCount; ++m) {
        HeuristicRuleItem& item = rule.Items.at(m);
        clear(item.Target);
        for (int32_t l = 0; l < item.PatternCount; ++l) clear(item.Patterns.at(l));
      }
      clear(rule.Description);
    }
  } catch (...) {
    // Texts past the failure stay enciphered and simply match nothing.
    basCoreEngine::LogCaught(L"(ProvocativeHeuristics.Init.)");
  }
}

void LoadRules() {
  try {
    // Leftovers of earlier versions lie in the data folder.
    for (const wchar_t* name : kLegacyFiles) {
      std::wstring path = DataFolder() + name;
      if (os::FileExists(path)) os::RemoveFile(path);
    }
    const std::wstring path = GetRuleFilePath();
    if (os::FileExists(path)) {
      // Cleared before the read, so a file that is there but unreadable leaves an empty set, not
      // the old rules.
      g_rules = HeuristicRuleSet{};
      auto bytes = os::ReadFile(path);
      if (!bytes) errors::Raise(errors::kDeviceIO, path);
      HeuristicRuleSet loaded;
      if (!ParseRuleSet(*bytes, loaded)) {
        g_rules = std::move(loaded);  // what was read, as a truncated read leaves it
        errors::Raise(errors::kBadFormat, L"rule file ends early");
      }
      g_rules = std::move(loaded);
      // Must follow the move, because it deciphers the shared set and not the local record.
      DecipherRules();
    }
    g_ready = Judge(g_rules);
  } catch (...) {
    // Parsed rules may remain in the set after a failure, so this flag is what keeps them out of
    // use.
    g_ready = false;
    basCoreEngine::LogCaught(L"(ProvocativeHeuristics.Load)");
  }
}

}  // namespace basProvocativeHeuristic
