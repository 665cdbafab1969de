// The fixed cipher keys of the system, in one table.
//
// Every enciphered file of the system is keyed with a fixed text. Each key is a
// named setting whose default is the value the stored files were made with, so
// they stay readable; start-up may replace a value from the settings
// (SetKeyOverride) before anything is read. No key literal lives anywhere else:
// callers ask for basKeys::CipherKey(KeyId::...) and hand it to cHelp.
//
// Adding a key: one enumerator below (before kCount) and one row in keys.cpp.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace basKeys {

enum class KeyId {
  kBuiltInDataKey,  // data items (packer signatures, system-file list, ports) and KorvantaCore.khs
  kThreatDBRegistryKey,  // KorvantaCore.kcb
  kThreatDBSourceKey,    // *.ktf
  kCacheHeaderKey,       // header texts of KorvantaCore1-4.kcf and KorvantaScan.tnp
  kCacheRecordKey,       // records of *.kcf and KorvantaScan.tnp, KorvantaCore.kft
  kHashCacheKey,         // KorvantaCore.ksc and KorvantaUserCache.dat
  kHeuristicRuleKey,     // KorvantaCore.kph
  kRepairRecipeKey,      // KorvantaCore.kri
  kCoreExcludeKey,       // KorvantaCore.kex
  kDefenceRuleKey,       // KorvantaCore.kpd
  kCount
};

// How a key's setting text becomes the cipher's key bytes.
enum class KeyForm {
  kText,  // the text's bytes (printable ASCII)
  kHex,   // the text is hexadecimal digits, two per key byte
};

struct KeyRow {
  KeyId id;
  const char* name;           // stable setting name, e.g. "ThreatDBSourceKey"
  const char* default_value;  // the value the shipped and stored files use
  KeyForm form;
  const char* protects;  // the files the key enciphers (for people, not code)
};

// Every row, in KeyId order.
std::span<const KeyRow> Rows();
// The row of a setting name (compared without regard to case), or nothing.
std::optional<KeyId> FindKey(std::wstring_view name);

// The key's setting text: the override when one was set, else the default.
const std::string& Key(KeyId id);
// The bytes the cipher is keyed with: the setting text itself, or for a
// hexadecimal key the bytes its digits spell.
const std::string& CipherKey(KeyId id);

// Replaces a key's value from the settings at start-up. False (and the
// default stays) for an unknown name or a value that is not a valid key:
// empty, not printable ASCII, or for a hexadecimal key not pairs of hex digits.
bool SetKeyOverride(std::wstring_view name, std::wstring_view value);
// Back to the documented values.
void ResetKeyOverrides();

}  // namespace basKeys
