// kvrules: builds the data files of the PE heuristic from their readable sources.
//   kvrules rules SOURCE.txt OUTPUT.kph   behaviour rule file (texts enciphered)
//   kvrules pesigs SOURCE.txt OUTPUT.dat  packer signature list (data item form)
//   kvrules defence SOURCE.txt OUTPUT.kpd behaviour-defence rule file (patterns enciphered)
// The source formats are described at the top of data/rules/KorvantaCore.txt,
// data/rules/KorvantaDefence.txt and data/pesigs/PESigs.txt. A malformed source line stops the build.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/cipher.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "protection/defence_rules.h"
#include "readers/codecs/deflate.h"
#include "scanner/heuristic/behavior_rules.h"

namespace {

std::wstring HostPath(const char* arg) {
  std::wstring p = text::FromUtf8(arg);
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

// Carriage return counts as blank because std::getline cuts at LF and leaves the CR of a CR LF
// line behind.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Empty parts are dropped, so "a, ,b," gives a and b, and an empty value gives an empty list.
// Callers that need an entry test for that.
std::vector<std::string> SplitList(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) {
    part = Trim(part);
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

[[noreturn]] void Fail(int line, const std::string& why) {
  std::fprintf(stderr, "kvrules: line %d: %s\n", line, why.c_str());
  std::exit(1);
}

// Built on the first call and shared afterwards. Each word stands for one bit, so values can be
// joined with OR.
const std::map<std::string, uint32_t>& BitNames() {
  static const std::map<std::string, uint32_t> kBits = {
      {"download", 0x1},        {"upload", 0x2},         {"reg-read", 0x4},
      {"reg-write", 0x8},       {"svc-install", 0x10},   {"svc-remove", 0x20},
      {"svc-enum", 0x40},       {"svc-operate", 0x80},   {"lsp-install", 0x100},
      {"lsp-remove", 0x200},    {"lsp-enum", 0x400},     {"lsp-operate", 0x800},
      {"proc-end", 0x1000},     {"proc-create", 0x2000}, {"proc-enum", 0x4000},
      {"proc-operate", 0x8000}, {"hook", 0x10000},       {"inject", 0x20000},
      {"privileges", 0x40000},  {"restart", 0x80000},    {"driver", 0x100000},
      {"service", 0x200000},    {"activex", 0x400000},   {"installer", 0x2000000},
      {"settings", 0x8000000},
  };
  return kBits;
}

// Joins words and hexadecimal numbers: "download|0x10" gives 0x1 | 0x10 = 0x11. An empty value
// gives 0.
uint32_t ParseFlags(const std::string& s, int line) {
  uint32_t flags = 0;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, '|')) {
    part = Trim(part);
    // A number can set bits that have no word in the table, such as 0x800000.
    if (part.rfind("0x", 0) == 0) {
      flags |= static_cast<uint32_t>(std::stoul(part, nullptr, 16));
      continue;
    }
    auto it = BitNames().find(part);
    if (it == BitNames().end()) Fail(line, "unknown behaviour bit: " + part);
    flags |= it->second;
  }
  return flags;
}

std::wstring W(const std::string& utf8) { return text::FromUtf8(utf8); }

// The counts are stored next to the vectors, so both are renewed here with each addition.
// PatternCount is taken before the move, which hands the patterns over to the rule.
void AddItem(HeuristicRule& rule, const std::string& target,
             const std::vector<std::string>& patterns) {
  HeuristicRuleItem item;
  item.Target = W(target);
  for (const auto& p : patterns) item.Patterns.push_back(W(p));
  item.PatternCount = static_cast<int32_t>(item.Patterns.size());
  rule.Items.push_back(std::move(item));
  rule.ItemCount = static_cast<int32_t>(rule.Items.size());
}

// Reads "key: value" lines into a set, checks the whole and writes it. A rule line opens a rule,
// and the item, weight and flags lines after it belong to that rule until the next one.
int BuildRules(const char* source, const char* output) {
  auto bytes = os::ReadFile(HostPath(source));
  if (!bytes) Fail(0, std::string("cannot read ") + source);
  std::string all(bytes->begin(), bytes->end());
  HeuristicRuleSet set;
  HeuristicRule* rule = nullptr;
  std::stringstream in(all);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string l = Trim(raw);
    if (l.empty() || l[0] == '#') continue;
    size_t colon = l.find(':');
    if (colon == std::string::npos) Fail(line, "expected \"key: value\"");
    std::string key = Trim(l.substr(0, colon)), value = Trim(l.substr(colon + 1));
    if (key == "title") {
      set.Title = W(value);
    } else if (key == "version") {
      set.Version = W(value);
    } else if (key == "date") {
      set.UpdateDate = W(value);
    } else if (key == "maxscore") {
      set.MaxScore = std::stoi(value);
    } else if (key == "section") {
      if (value.empty() || value.size() > 6) Fail(line, "section names have 1 to 6 characters");
      KnownSectionName s;
      s.Name = W(value);
      set.SectionNames.push_back(s);
    } else if (key == "rule") {
      if (value.empty()) Fail(line, "a rule needs a description");
      set.Rules.emplace_back();
      // Taken anew for each rule, since emplace_back can move the vector's elements and leave an
      // older pointer dangling.
      rule = &set.Rules.back();
      rule->Description = W(value);
    } else if (!rule) {
      // Keys tested above this point belong to the set or open a rule, and can stand anywhere; the
      // keys below need a rule to go into.
      Fail(line, key + " outside a rule");
    } else if (key == "weight") {
      rule->Weight = std::stoi(value);
    } else if (key == "flags") {
      rule->BehaviorFlags = ParseFlags(value, line);
    } else if (key == "import") {
      size_t eq = value.find('=');
      if (eq == std::string::npos) Fail(line, "import: MODULE = Function, ...");
      auto fns = SplitList(value.substr(eq + 1));
      if (fns.empty()) Fail(line, "an import item names at least one function");
      AddItem(*rule, Trim(value.substr(0, eq)), fns);
    } else if (key == "export") {
      // Exports and the export name have no target of their own in the source, so fixed texts mark
      // these items.
      AddItem(*rule, "exports", SplitList(value));
    } else if (key == "exportname") {
      AddItem(*rule, "|", SplitList(value));
    } else if (key == "resource") {
      size_t eq = value.find('=');
      // Without '=' eq is npos, and substr(0, npos) takes the whole value as the type; the item
      // then has no patterns.
      std::string type = Trim(value.substr(0, eq));
      if (type.empty()) Fail(line, "resource: TYPE [= name, ...]");
      AddItem(
          *rule, type,
          eq == std::string::npos ? std::vector<std::string>{} : SplitList(value.substr(eq + 1)));
    } else {
      Fail(line, "unknown key " + key);
    }
  }
  // Items follow their rule line, so a rule without them shows only now.
  for (const auto& r : set.Rules)
    if (r.Items.empty()) Fail(0, "rule without items: " + text::ToUtf8(r.Description));
  set.RuleCount = static_cast<int32_t>(set.Rules.size());
  set.SectionNameCount = static_cast<int32_t>(set.SectionNames.size());
  // The build stops on a set below the limits that the heuristic's own constants give. The title
  // must match kRuleTitle exactly.
  if (set.Title != basProvocativeHeuristic::kRuleTitle ||
      set.RuleCount < basProvocativeHeuristic::kMinRules ||
      set.SectionNameCount < basProvocativeHeuristic::kMinSectionNames || set.MaxScore < 1)
    Fail(0, "the rule set would not be ready (title, 50 rules, 10 section names, maxscore)");
  std::vector<uint8_t> out = basProvocativeHeuristic::SerializeRuleSet(set, true);
  if (!os::WriteFileReplacing(HostPath(output), out.data(), out.size()))
    Fail(0, "cannot write output");
  return 0;
}

// Checks the bracketed lines and passes every line on, trimmed and ended with CR LF.
int BuildPackerList(const char* source, const char* output) {
  auto bytes = os::ReadFile(HostPath(source));
  if (!bytes) Fail(0, std::string("cannot read ") + source);
  std::string all(bytes->begin(), bytes->end());
  std::stringstream in(all);
  std::string raw, joined;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string l = Trim(raw);
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
      // The first '=' ends the name. At index 1 it follows the bracket directly, so the name is
      // empty, as in [=60BE].
      size_t eq = l.find('=');
      if (eq == std::string::npos || eq == 1) Fail(line, "[Name=Pattern]");
      // Leaves out the closing bracket: [Abc=60BE] has 10 characters and '=' at 4, so 10 - 4 - 2 =
      // 4 characters from index 5 give 60BE.
      std::string pattern = l.substr(eq + 1, l.size() - eq - 2);
      // A ':' counts as one digit position, so "60::" has whole bytes and "60:" does not.
      if (pattern.empty() || pattern.size() % 2) Fail(line, "a pattern has whole bytes");
      for (char c : pattern)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ':'))
          Fail(line, "patterns hold 0-9, A-F and ':'");
    }
    // Every line goes into the list as it stands; comments are ignored on load.
    joined += l + "\r\n";
  }
  // The data item's stored form: code page 936 text, raw DEFLATE, then the
  // byte cipher under the built-in data key.
  std::string ansi = text::ToAnsi(W(joined));
  std::vector<uint8_t> out(ansi.begin(), ansi.end());
  // Compression comes before the cipher, so a reader must decipher first and then inflate.
  basDeflate64File::DeflateBytes(out, 9, false);
  cHelp cipher;
  cipher.EncryptByte(out, basKeys::CipherKey(basKeys::KeyId::kBuiltInDataKey));
  if (!os::WriteFileReplacing(HostPath(output), out.data(), out.size()))
    Fail(0, "cannot write output");
  return 0;
}

// Uses the same line format and rule pointer as BuildRules, but a rule here has a numeric type and
// holds patterns directly, without items.
int BuildDefenceRules(const char* source, const char* output) {
  auto bytes = os::ReadFile(HostPath(source));
  if (!bytes) Fail(0, std::string("cannot read ") + source);
  std::stringstream in(std::string(bytes->begin(), bytes->end()));
  DefenceRuleFileRecord file;
  DefenceRuleRecord* rule = nullptr;
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string l = Trim(raw);
    if (l.empty() || l[0] == '#') continue;
    const size_t colon = l.find(':');
    if (colon == std::string::npos) Fail(line, "KEY: VALUE");
    const std::string key = Trim(l.substr(0, colon));
    const std::string value = Trim(l.substr(colon + 1));
    if (key == "title") {
      file.Title = W(value);
    } else if (key == "version") {
      file.Version = W(value);
    } else if (key == "date") {
      file.Date = W(value);
    } else if (key == "rule") {
      // Refuses signs and trailing text before std::stoi, which would accept "-1" and read "1a" as
      // 1.
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        Fail(line, "rule: TYPE (a number)");
      file.Rules.emplace_back();
      rule = &file.Rules.back();
      rule->DefenceType = std::stoi(value);
    } else if (!rule) {
      Fail(line, key + " outside a rule");
    } else if (key == "folder" || key == "wildcard") {
      if (value.empty()) Fail(line, key + " needs a path");
      // A placeholder ("{tmp}") stands for a folder with its backslash.
      if (key == "folder" && value.back() != '\\' && value.back() != '}')
        Fail(line, "a folder ends with \\ or a placeholder");
      // The second member marks the kind: -1 for a wildcard, 0 for a folder. The pattern is
      // enciphered here, so the record holds only the enciphered form.
      rule->Patterns.push_back({basProvocativeDefence::EncipherPattern(W(value)),
                                static_cast<int16_t>(key == "wildcard" ? -1 : 0)});
      rule->PatternCount = static_cast<int32_t>(rule->Patterns.size());
    } else {
      Fail(line, "unknown key " + key);
    }
  }
  for (const auto& r : file.Rules)
    if (r.Patterns.empty()) Fail(0, "a rule without patterns");
  file.RuleCount = static_cast<int32_t>(file.Rules.size());
  std::vector<uint8_t> out = basProvocativeDefence::SerializeRuleFile(file);
  if (!os::WriteFileReplacing(HostPath(output), out.data(), out.size()))
    Fail(0, "cannot write output");
  return 0;
}

}  // namespace

// Each mode needs exactly two paths. The exit code is 0 on success, 1 from Fail and 2 for a wrong
// command line.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "rules") return BuildRules(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "pesigs") return BuildPackerList(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "defence") return BuildDefenceRules(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: kvrules rules SOURCE OUTPUT.kph | kvrules pesigs SOURCE OUTPUT.dat | "
               "kvrules defence SOURCE OUTPUT.kpd\n");
  return 2;
}
