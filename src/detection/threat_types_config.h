// The threat-type configuration file "KorvantaCore.ktc" (data folder, INI):
// sections "Levels" (level name = 0..3), "Types" (basic type name = number,
// level name) and "Behaviours" (first word of a threat name = type code, basic
// type name). A complete load replaces the built-in number mappings of the
// threat names.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

// One "Behaviours" entry.
class cThreatTypeDefinition {
 public:
  std::wstring ThreatTypeName;
  int32_t ThreatTypeValue = 0;
  int32_t ThreatBasicType = 0;
  int32_t ThreatUnifiedType = 0;
  int32_t ThreatLevel = 0;
};

namespace basCoreEngine {

// The tables of a load, keyed by lower-case names or decimal numbers.
struct ThreatTypeTables {
  std::map<std::wstring, int32_t> levels;                    // level name -> level
  std::map<std::wstring, int32_t> typeLevels;                // basic type name -> level
  std::map<std::wstring, int32_t> typeNumbers;               // basic type name -> basic type
  std::map<std::wstring, int32_t> basicTypes;                // basic type (decimal) -> level
  std::map<std::wstring, cThreatTypeDefinition> behaviours;  // behaviour word -> definition
  std::map<std::wstring, int32_t> values;                    // type code (decimal) -> basic type
};

// A threat-type configuration: the built-in mappings of the threat names
// until a complete file was loaded, then that file's tables.
class cThreatTypeConfig {
 public:
  // Loads the file unless a configuration is loaded and reload is false. The
  // tables are built aside and take the place of the old ones only when the
  // file was read without error and holds at least 4 levels, 6 basic types
  // and 21 behaviour words; otherwise the old tables stay ("(Init.Types)"
  // logged for an error).
  void Load(const std::wstring& path, bool reload);
  bool Loaded() const { return loaded_; }
  const ThreatTypeTables& Tables() const { return tables_; }

 private:
  ThreatTypeTables tables_;
  bool loaded_ = false;
};

std::wstring GetThreatTypeConfigPath();
// The program's configuration: the file of GetThreatTypeConfigPath, loaded by
// every database load; the name look-ups without a configuration of their
// own read it.
const cThreatTypeConfig& ThreatTypeConfig();
void LoadThreatTypeConfig(bool reload);
// Reads a configuration file into tables. False on the first error (a name no
// table holds, a key a table holds already); the error is then current.
bool ReadThreatTypeConfig(const std::wstring& path, ThreatTypeTables& tables);

// Level 0 gives 1, 1 gives 2, 2 gives 4, 3 gives 8, any other level 1.
int32_t GetThreatLevelBit(int32_t level);

// Detail logging ("/DetailLog" or the scanner's DetailLog option): a
// process-wide flag the command-line module sets at start-up.
bool DetailLogEnabled();
void SetDetailLogEnabled(bool on);

}  // namespace basCoreEngine
