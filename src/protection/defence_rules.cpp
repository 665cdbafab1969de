/*
 * Turns the stored rule record into rules kept in memory, matches file paths against them, and
 * keeps the program-wide list of held files. A load goes from bytes through parsing, deciphering
 * and placeholder expansion to KeepRules, which replaces the whole set at once. MatchDefenceRule
 * reads that set and answers -1 while it is empty. Held files take a separate path: adding locks a
 * file and then lists it, removing unlocks it and then drops it, both through the lock given to
 * SetDefenceFileLock when there is one.
 */
#include "protection/defence_rules.h"

#include <optional>

#include "detection/engine_lifecycle.h"
#include "foundation/cipher.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/keys.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "scanner/heuristic/behavior_rules.h"
#include "startup/command_line.h"

namespace basProvocativeDefence {
namespace {

constexpr wchar_t kRuleFileName[] = L"KorvantaCore.kpd";

// A pattern's smallest stored form: the text's length and the flag.
constexpr uint64_t kMinPatternBytes = 2 + 2;
// A rule's: its count, an array header with no dimensions, its type.
constexpr uint64_t kMinRuleBytes = 4 + 2 + 4;

// Only one of lower_folder and pattern is filled, as wildcard tells; MatchDefenceRule dereferences
// pattern on the strength of that flag alone.
struct LoadedPattern {
  bool wildcard = false;
  std::wstring lower_folder;  // a folder pattern, lower case
  std::optional<basPathPattern::CompiledPattern> pattern;
};

struct LoadedRule {
  std::vector<LoadedPattern> patterns;
  int32_t type = 0;
};

struct LoadedRules {
  std::wstring version;
  std::vector<LoadedRule> rules;
};

LoadedRules& Rules() {
  static LoadedRules rules;
  return rules;
}

// Every change of the loaded rules goes through here: the scanner shows
// their version in its rule-file version text.
void KeepRules(LoadedRules rules) {
  Rules() = std::move(rules);
  basProvocativeHeuristic::SetDefenceRulesVersion(Rules().version);
}

IDefenceFileLock* g_lock = nullptr;
bool g_loaded = false;

void DetailLog(const std::wstring& tag, const std::wstring& path) {
  if (!basDefender::Switches().DetailLog) return;
  errors::ClearError();
  basCoreEngine::WriteErrorLog(tag + L"File=" + path, true);
}

// A folder the system lacks expands to nothing: "{iecache}*" would then be
// "*" and guard every folder, so patterns that are not rooted paths (a drive,
// a share, or the POSIX side's root) are left out.
bool IsAbsolute(const std::wstring& path) {
  // A drive needs its backslash: "C:\" passes, while "C:" and "C:x" do not.
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') ||
         (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

// The trailing backslash is kept: "c:\temp\a.exe" gives "c:\temp\", so a folder pattern must end
// in one too to be equal. A path without a backslash gives an empty folder.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

DefencePathPatternRecord ReadPattern(RecordReader& r) {
  DefencePathPatternRecord p;
  p.Pattern = r.Text();
  p.IsWildcard = r.Int16();
  return p;
}

DefenceRuleRecord ReadRule(RecordReader& r) {
  DefenceRuleRecord rule;
  rule.PatternCount = r.Int32();
  int32_t lower = 0;
  r.Array(rule.Patterns, lower, kMinPatternBytes, ReadPattern);
  rule.DefenceType = r.Int32();
  return rule;
}

}  // namespace

// Fields go out in the order in which ParseRuleFile, ReadRule and ReadPattern take them, so a
// change of layout must be made on both sides. The counts are written as the record gives them,
// not worked out from the lists.
std::vector<uint8_t> SerializeRuleFile(const DefenceRuleFileRecord& record) {
  RecordWriter w;
  w.Text(record.Title);
  w.Text(record.Version);
  w.Text(record.Date);
  w.Array(record.Rules, 0, [](RecordWriter& w, const DefenceRuleRecord& rule) {
    w.Int32(rule.PatternCount);
    w.Array(rule.Patterns, 0, [](RecordWriter& w, const DefencePathPatternRecord& p) {
      w.Text(p.Pattern);
      w.Int16(p.IsWildcard);
    });
    w.Int32(rule.DefenceType);
  });
  w.Int32(record.RuleCount);
  w.Text(record.Trailer);
  return w.Take();
}

bool ParseRuleFile(std::span<const uint8_t> bytes, DefenceRuleFileRecord& record) {
  // The caller's record is emptied first and filled only after the last check, so a failed parse
  // never leaves it half read.
  record = DefenceRuleFileRecord{};
  RecordReader r(ByteView(bytes.data(), bytes.size()));
  DefenceRuleFileRecord read;
  read.Title = r.Text();
  read.Version = r.Text();
  read.Date = r.Text();
  int32_t lower = 0;
  r.Array(read.Rules, lower, kMinRuleBytes, ReadRule);
  read.RuleCount = r.Int32();
  read.Trailer = r.Text();
  if (r.failed()) return false;
  // The counts are claims: one beyond its list means the file is not whole.
  if (read.RuleCount < 0 || static_cast<size_t>(read.RuleCount) > read.Rules.size()) return false;
  // Only the rules within RuleCount are checked, as the loader uses no others. With a RuleCount of
  // 2 and three stored rules, the third one's PatternCount is not looked at.
  for (int32_t i = 0; i < read.RuleCount; ++i) {
    const DefenceRuleRecord& rule = read.Rules[i];
    if (rule.PatternCount < 0 || static_cast<size_t>(rule.PatternCount) > rule.Patterns.size())
      return false;
  }
  record = std::move(read);
  return true;
}

std::wstring EncipherPattern(const std::wstring& pattern) {
  cHelp cipher;
  return cipher.EncryptText(pattern, basKeys::CipherKey(basKeys::KeyId::kDefenceRuleKey));
}

std::wstring DecipherPattern(const std::wstring& stored) {
  cHelp cipher;
  return cipher.DecryptText(stored, basKeys::CipherKey(basKeys::KeyId::kDefenceRuleKey));
}

std::wstring GetRuleFilePath() { return DataFolder() + kRuleFileName; }

bool LoadDefenceRulesFrom(std::span<const uint8_t> bytes) {
  LoadedRules loaded;
  try {
    DefenceRuleFileRecord record;
    // Raised rather than returned, so that a malformed record takes the same way out as a failure
    // while deciphering or compiling a pattern: one log entry and no rules.
    if (!ParseRuleFile(bytes, record)) errors::Raise(errors::kBadFormat, L"KorvantaCore.kpd");
    loaded.version = record.Version;
    for (int32_t i = 0; i < record.RuleCount; ++i) {
      const DefenceRuleRecord& stored = record.Rules[i];
      LoadedRule rule;
      rule.type = stored.DefenceType;
      for (int32_t j = 0; j < stored.PatternCount; ++j) {
        const DefencePathPatternRecord& p = stored.Patterns[j];
        const std::wstring path = basHelper2::ExpandPathPlaceholders(DecipherPattern(p.Pattern));
        if (!IsAbsolute(path)) continue;
        LoadedPattern pattern;
        pattern.wildcard = p.IsWildcard != 0;
        if (pattern.wildcard)
          pattern.pattern.emplace(path);
        else
          pattern.lower_folder = basPathPattern::LowerPath(path);
        rule.patterns.push_back(std::move(pattern));
      }
      // Kept even when all its patterns were left out, so the index MatchDefenceRule answers is
      // still the rule's position in the file.
      loaded.rules.push_back(std::move(rule));
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Load)");
    // Drops the rules of an earlier load as well; those read before the error sit in the local set
    // and are never used.
    KeepRules({});
    return false;
  }
  KeepRules(std::move(loaded));
  return true;
}

bool DefenceRulesLoaded() { return g_loaded; }

void ForgetDefenceRules() {
  g_loaded = false;
  KeepRules({});
}

void LoadDefenceRules() {
  // Set before the file is looked for: the flag says that a load was tried, so it is true for a
  // missing or unreadable file too.
  g_loaded = true;
  KeepRules({});
  const std::wstring path = GetRuleFilePath();
  if (!FileFuncs().DoesFileExist(path)) return;
  const std::optional<std::vector<uint8_t>> bytes = os::ReadFile(path);
  if (!bytes) {
    errors::SetError(errors::kFileNotFound, path);
    basCoreEngine::WriteErrorLog(L"(ProvocativeDefence.Load)");
    return;
  }
  LoadDefenceRulesFrom(*bytes);
}

// The reference points into the kept rules, so its text changes with the next load; copy it to
// keep it.
const std::wstring& RulesVersion() { return Rules().version; }
int32_t RuleCount() { return static_cast<int32_t>(Rules().rules.size()); }

int32_t MatchDefenceRule(const std::wstring& strFile, int32_t& defence_type) {
  const std::wstring lower_file = basPathPattern::LowerPath(strFile);
  const std::wstring lower_folder = FolderOf(lower_file);
  int32_t result = -1;
  const std::vector<LoadedRule>& rules = Rules().rules;
  for (size_t i = 0; i < rules.size(); ++i) {
    for (const LoadedPattern& p : rules[i].patterns) {
      // A folder pattern covers that folder alone: "c:\temp\" hits "c:\temp\a.exe" but not
      // "c:\temp\x\a.exe". Reaching subfolders takes a wildcard pattern, which is tried on the
      // whole path.
      const bool hit = p.wildcard ? p.pattern->MatchesAsPattern(lower_file) : p.lower_folder == lower_folder;
      if (!hit) continue;
      defence_type = rules[i].type;
      result = static_cast<int32_t>(i);
      // Leaves only this rule's patterns; later rules are still tried and overwrite the result. If
      // rules 0 and 2 both match, the answer is 2 with the type of rule 2.
      break;
    }
  }
  return result;
}

std::wstring GetDefenceLevelName(int32_t level) {
  switch (level) {
    case kLevelOff:
      return L"禁用";
    case kLevelLoose:
      return L"宽松";
    case kLevelStrict:
      return L"严格";
    default:
      return {};
  }
}

std::wstring GetDefenceActionName(int32_t action) {
  switch (action) {
    case kDefenceActionNone:
      return L"(什么也不做)";
    case kDefenceActionDelete:
      return L"删除";
    case kDefenceActionTrust:
      return L"信任";
    case kDefenceActionIgnore:
      return L"暂时忽略";
    case kDefenceActionQuarantine:
      return L"隔离";
    default:
      return {};
  }
}

void SetDefenceFileLock(IDefenceFileLock* lock) { g_lock = lock; }
IDefenceFileLock* DefenceFileLock() { return g_lock; }

// --- cPendingDefences ---

PendingFileRef cPendingDefences::Item(int32_t position) const {
  if (position < 1 || position > Count()) return nullptr;
  return items_[position - 1];
}

PendingFileRef cPendingDefences::Find(const std::wstring& path) const {
  const std::wstring key = basPathPattern::LowerPath(path);
  for (const PendingFileRef& item : items_)
    if (basPathPattern::LowerPath(item->File) == key) return item;
  return nullptr;
}

bool cPendingDefences::Add(PendingFileRef item) {
  // Refusing null here lets Find and Remove use an item's File without a check. A path that
  // differs only in case counts as already present.
  if (!item || Find(item->File)) return false;
  items_.push_back(std::move(item));
  return true;
}

bool cPendingDefences::Remove(const std::wstring& path) {
  const std::wstring key = basPathPattern::LowerPath(path);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (basPathPattern::LowerPath((*it)->File) != key) continue;
    // The erase invalidates the iterator, so the walk must end here; Add takes a path only once,
    // so one removal is enough.
    items_.erase(it);
    return true;
  }
  return false;
}

cPendingDefences& PendingDefences() {
  static cPendingDefences list;
  // The static initializer runs once, on the first call, and hands the engine a release step that
  // empties the list. The step assigns an empty list to the same object, so references to the list
  // stay valid, but items held only by it are gone.
  static const bool registered = [] {
    basCoreEngine::SetEngineReleaseStep(basCoreEngine::EngineReleaseStep::kPendingFiles,
                                        [] { list = cPendingDefences(); });
    return true;
  }();
  (void)registered;
  return list;
}

bool IsPendingDefence(const std::wstring& strFile) {
  const PendingFileRef item = PendingDefences().Find(strFile);
  return item && !item->File.empty();
}

bool AddPendingDefence(const PendingFileRef& item, int32_t DefenceType) {
  if (!item) return false;
  try {
    // Tested before the lock, so a path that is already held is not locked a second time.
    if (IsPendingDefence(item->File)) return false;
    if (IDefenceFileLock* lock = DefenceFileLock()) lock->Lock(item->File);
    item->DefenceType = DefenceType;
    item->State = kStateHeld;
    // The count before the add: the first file gets 0, one less than its position for Item().
    item->Index = PendingDefences().Count();
    item->Result = L"请选择下面的操作";
    if (!PendingDefences().Add(item)) {
      DetailLog(L"(ProvocativeDefence.Pending.Add)", item->File);
      return false;
    }
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Pending.Add)");
    return false;
  }
}

void RemovePendingDefence(const std::wstring& strFile) {
  try {
    // The unlock is asked for whether or not the path is listed; a path without an item only leads
    // to a detail log entry afterwards.
    if (IDefenceFileLock* lock = DefenceFileLock()) lock->Unlock(strFile);
    if (!PendingDefences().Remove(strFile))
      DetailLog(L"(ProvocativeDefence.Pending.Remove)", strFile);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ProvocativeDefence.Pending.Remove)");
  }
}

}  // namespace basProvocativeDefence
