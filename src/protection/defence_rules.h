// Behaviour defence: the guarded folders and the held files.
//
// The rule file "KorvantaCore.kpd" (data folder) lists rules of path
// patterns; a clean program file written where a rule matches is suspicious.
// The real-time queue hands such a file over as a pending defence: the file
// stays locked (so it cannot run) in the program-wide list PendingDefences
// until the behaviour-defence window, or its automatic action, decides.
//
// The rule file is one record of the record codec (foundation/record_codec.h):
//   DefenceRuleFileRecord: Title, Version, Date (texts), Rules (array of
//     DefenceRuleRecord), RuleCount (Int32), Trailer (text)
//   DefenceRuleRecord: PatternCount (Int32), Patterns (array of
//     DefencePathPatternRecord), DefenceType (Int32)
//   DefencePathPatternRecord: Pattern (text cipher under the defence-rule key,
//     then path placeholders such as "{win}"), IsWildcard (Int16)
// The counts name how many entries are used; a count above its list, or a
// file that does not read whole, gives no rules.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/path_pattern.h"
#include "protection/pending_files.h"

struct DefencePathPatternRecord {
  std::wstring Pattern;
  int16_t IsWildcard = 0;
};

struct DefenceRuleRecord {
  int32_t PatternCount = 0;
  std::vector<DefencePathPatternRecord> Patterns;
  int32_t DefenceType = 0;
};

struct DefenceRuleFileRecord {
  std::wstring Title;
  std::wstring Version;
  std::wstring Date;
  std::vector<DefenceRuleRecord> Rules;
  int32_t RuleCount = 0;
  std::wstring Trailer;
};

namespace basProvocativeDefence {

// DefenceTypeCode: the kind of guarded folder.
enum DefenceTypeCode : int32_t {
  kDefenceTemporary = 0,
  kDefenceBrowserCache = 1,
  kDefenceSystemFolder = 2,
  kDefenceApplicationFolder = 3,
};
// DefenceLevelCode (ProvocativeDefenceLevel).
enum DefenceLevelCode : int32_t { kLevelOff = 0, kLevelLoose = 1, kLevelStrict = 2 };
// PendingDefenceActionCode (PendingDefenceAutoAction and the window's buttons).
enum PendingDefenceActionCode : int32_t {
  kDefenceActionNone = 0,
  kDefenceActionDelete = 1,
  kDefenceActionTrust = 2,
  kDefenceActionIgnore = 3,
  kDefenceActionQuarantine = 4,
  kDefenceActionReport = 5,
};
// PendingDefenceStateCode (cPendingFile::State of a held file).
enum PendingDefenceStateCode : int32_t {
  kStateHeld = 0,
  kStateDeleted = 2,
  kStateTrusted = 4,
  kStateIgnored = 5,
  kStateQuarantined = 6,
};

// The rule file's record, enciphered patterns as stored. Parse answers false
// (and an empty record) for bytes that do not read whole or whose counts
// exceed their lists.
std::vector<uint8_t> SerializeRuleFile(const DefenceRuleFileRecord& record);
bool ParseRuleFile(std::span<const uint8_t> bytes, DefenceRuleFileRecord& record);
// A readable pattern in its stored (enciphered) form, and back.
std::wstring EncipherPattern(const std::wstring& pattern);
std::wstring DecipherPattern(const std::wstring& stored);

std::wstring GetRuleFilePath();
// Reads, deciphers and expands the rules of GetRuleFilePath(); without the
// file, or with one that does not read whole, there are none
// ("(ProvocativeDefence.Load)").
void LoadDefenceRules();
// LoadDefenceRules ran (rules or not).
bool DefenceRulesLoaded();
// No rules, and not loaded (tests, as at a new start).
void ForgetDefenceRules();
// The same from given bytes (the stored form); false when they gave no rules.
bool LoadDefenceRulesFrom(std::span<const uint8_t> bytes);
// The loaded rules' version ("" without a file).
const std::wstring& RulesVersion();
int32_t RuleCount();

// Index of the last rule with a pattern that matches the file (a folder
// pattern equal to the file's folder, or a wildcard pattern matching the
// whole path; both in lower case), or -1; on a match defence_type gets its
// type, else it stays.
int32_t MatchDefenceRule(const std::wstring& strFile, int32_t& defence_type);

std::wstring GetDefenceLevelName(int32_t level);
std::wstring GetDefenceActionName(int32_t action);

// How a held file is kept from running (the program's file lock on Windows).
class IDefenceFileLock {
 public:
  virtual ~IDefenceFileLock() = default;
  virtual bool Lock(const std::wstring& path) = 0;
  virtual bool Unlock(const std::wstring& path) = 0;
};
// null: none (files are listed but not held); the protection page sets the
// program's file lock.
void SetDefenceFileLock(IDefenceFileLock* lock);
IDefenceFileLock* DefenceFileLock();

// The held files, in the order they came, keyed by the lower-case path.
class cPendingDefences {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // 1-based; null outside.
  PendingFileRef Item(int32_t position) const;
  PendingFileRef Find(const std::wstring& path) const;
  const std::vector<PendingFileRef>& Items() const { return items_; }
  bool Add(PendingFileRef item);
  bool Remove(const std::wstring& path);
  void Clear() { items_.clear(); }

 private:
  std::vector<PendingFileRef> items_;
};
cPendingDefences& PendingDefences();

// Holds a scanned file: false when its path is already held or it could not
// be added (nothing changes then).
bool AddPendingDefence(const PendingFileRef& item, int32_t DefenceType);
// Releases the file, then drops its item.
void RemovePendingDefence(const std::wstring& strFile);
bool IsPendingDefence(const std::wstring& strFile);

}  // namespace basProvocativeDefence
