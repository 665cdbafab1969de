/*
 * Reads the threat-type INI file into lookup tables and owns the process-wide configuration that
 * the name look-ups use by default. The sections are read in order of dependence: a type refers to
 * a level name, and a behaviour to a type name, so each section needs the tables filled before it.
 * Repeated keys and unknown names raise an error, which ReadThreatTypeConfig turns into false.
 * Load fills a separate set of tables and swaps it in only when the result is complete.
 */
#include "detection/threat_types_config.h"

#include <cmath>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basCoreEngine {
namespace {

cThreatTypeConfig g_config;
bool g_detail_log = false;

// Cuts spaces only; tabs and other white space stay. For "  ab " the first kept position is 2 and
// the last 3, so 3 - 2 + 1 = 2 characters are taken.
std::wstring TrimBlanks(std::wstring_view s) {
  size_t a = s.find_first_not_of(L' ');
  if (a == std::wstring_view::npos) return std::wstring();
  size_t b = s.find_last_not_of(L' ');
  return std::wstring(s.substr(a, b - a + 1));
}

// A number text rounded to a whole number (halves to even); 0 for no number.
int32_t Number(std::wstring_view s) {
  auto v = basHelper2::ValInt32(s);
  if (!v) errors::Raise(errors::kOverflow, L"Number out of range: " + std::wstring(s));
  return *v;
}

// emplace leaves an existing entry alone and reports it, so a repeated key ends the load instead
// of one line silently winning over the other.
template <typename T>
void AddUnique(std::map<std::wstring, T>& table, const std::wstring& key, T value) {
  if (!table.emplace(key, std::move(value)).second)
    errors::Raise(errors::kInvalidCall, L"Key already in the table: " + key);
}

template <typename T>
const T& Lookup(const std::map<std::wstring, T>& table, const std::wstring& key) {
  auto it = table.find(key);
  if (it == table.end()) errors::Raise(errors::kInvalidCall, L"Name not defined: " + key);
  return it->second;
}

// One INI section open for reading. Value moves the shared ini object to the key asked for, so the
// key set by an earlier call does not last.
struct Section {
  cINI ini;
  std::vector<std::wstring> keys;
  Section(const std::wstring& path, const wchar_t* name) {
    ini.SetPath(path);
    ini.SetSection(name);
    ini.SetDefault(L"");
    int32_t count = 0;
    ini.GetKeys(keys, count);
  }
  std::wstring Value(const std::wstring& key) {
    ini.SetKey(key);
    return ini.Value();
  }
};

// Splits "before,after"; false when there is no comma or either part is blank.
bool SplitPair(const std::wstring& value, std::wstring& before, std::wstring& after) {
  // Only the first comma splits: "1,a,b" gives "1" and "a,b". The blank test works on trimmed
  // copies; the parts themselves are handed back untrimmed.
  size_t comma = value.find(L',');
  if (comma == std::wstring::npos) return false;
  before = value.substr(0, comma);
  after = value.substr(comma + 1);
  return !TrimBlanks(before).empty() && !TrimBlanks(after).empty();
}

}  // namespace

std::wstring GetThreatTypeConfigPath() { return DataFolder() + L"KorvantaCore.ktc"; }
const cThreatTypeConfig& ThreatTypeConfig() { return g_config; }
void LoadThreatTypeConfig(bool reload) { g_config.Load(GetThreatTypeConfigPath(), reload); }
bool DetailLogEnabled() { return g_detail_log; }
void SetDetailLogEnabled(bool on) { g_detail_log = on; }

int32_t GetThreatLevelBit(int32_t level) {
  switch (level) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 8;
  }
  return 1;
}

// On false the tables keep whatever was read before the error, so the caller has to discard them,
// as Load does.
bool ReadThreatTypeConfig(const std::wstring& path, ThreatTypeTables& t) {
  try {
    // Entries left from an earlier read would count as duplicates in AddUnique.
    t = ThreatTypeTables();
    {
      Section s(path, L"Levels");
      for (const auto& key : s.keys) {
        int32_t level = Number(s.Value(key));
        if (level < 0 || level > 3) level = 0;
        AddUnique(t.levels, text::Lower(key), level);
      }
    }
    {
      Section s(path, L"Types");
      for (const auto& key : s.keys) {
        std::wstring before, after;
        if (!SplitPair(s.Value(key), before, after)) continue;
        int32_t number = Number(before);
        if (number < 0 || number > 30) number = 1;
        // The name looked up keeps its blanks.
        int32_t level = Lookup(t.levels, text::Lower(after));
        std::wstring name = text::Lower(key);
        AddUnique(t.typeLevels, name, level);
        AddUnique(t.typeNumbers, name, number);
        if (g_detail_log) {
          errors::ClearError();
          WriteErrorLog(L"Type.Def:Level=" + after + L",BasicType=" + std::to_wstring(number) +
                        L",Type=" + std::to_wstring(level));
        }
        // Two type names cannot share a number: the second raises here. A number replaced by 1
        // above takes part in this check as 1.
        AddUnique(t.basicTypes, std::to_wstring(number), level);
      }
    }
    {
      Section s(path, L"Behaviours");
      for (const auto& key : s.keys) {
        std::wstring before, after;
        if (!SplitPair(s.Value(key), before, after)) continue;
        int32_t code = Number(before);
        // A code outside 0 to 1000 is stored as 206, so "1500,x" is treated like "206,x".
        if (code < 0 || code > 1000) code = 206;
        std::wstring type_name = text::Lower(after);
        int32_t level = Lookup(t.typeLevels, type_name);
        int32_t basic = Lookup(t.typeNumbers, type_name);
        cThreatTypeDefinition d;
        d.ThreatBasicType = basic;
        d.ThreatLevel = level;
        d.ThreatTypeName = key;
        d.ThreatTypeValue = code;
        d.ThreatUnifiedType = GetThreatLevelBit(level);
        AddUnique(t.behaviours, text::Lower(key), d);
        // The default entry is found by its word only. It adds no code mapping, so its code may
        // equal another word's, while the codes of the other words must differ from each other.
        if (text::Upper(TrimBlanks(key)) != L"DEFAULT")
          AddUnique(t.values, std::to_wstring(code), basic);
      }
    }
    return true;
  } catch (...) {
    errors::SetErrorFromCurrentException();
    return false;
  }
}

// loaded_ changes only on success, so after a failed first load the next call tries again even
// without reload.
void cThreatTypeConfig::Load(const std::wstring& path, bool reload) {
  if (loaded_ && !reload) return;
  // No file: the tables in use stay (the built-in ones before any load).
  if (!os::FileExists(path)) return;
  ThreatTypeTables fresh;
  if (!ReadThreatTypeConfig(path, fresh)) {
    WriteErrorLog(L"(Init.Types)");
    return;
  }
  // SplitPair makes malformed lines drop out without an error, so these minimum counts catch a
  // file that was read to its end but lost entries.
  if (fresh.typeLevels.size() >= 6 && fresh.behaviours.size() >= 21 &&
      fresh.typeNumbers.size() >= 6 && fresh.basicTypes.size() >= 6 && fresh.levels.size() >= 4) {
    tables_ = std::move(fresh);
    loaded_ = true;
  } else {
    errors::SetError(errors::kBadFormat, L"Threat-type file incomplete: " + path);
    WriteErrorLog(L"(Init.Types)");
  }
}

}  // namespace basCoreEngine
