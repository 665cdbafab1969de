// The threat database registry "KorvantaCore.kcb": read into one program-wide
// record, a built-in default written when the file is missing or unreadable,
// texts deciphered and bare file names turned into full paths.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "detection/threat_db_types.h"
#include "foundation/byte_view.h"

namespace basThreatDBCacheFile {

// The one program-wide registry; replaced in place by every load.
extern ThreatDBRegistryRecord ThreatDBRegistry;

// Data folder + "KorvantaCore.kcb".
std::wstring GetThreatDBRegistryPath();
// Fills ThreatDBRegistry from the file (or the defaults) and prepares it.
void LoadThreatDBRegistry();
// Sets ThreatDBRegistry to the default registry, enciphered, and writes it.
void SaveDefaultThreatDBRegistry();
// Deciphers the texts and turns file names into paths. A group whose texts
// cannot be deciphered or whose cache or source name is not a bare file name
// is left out (and logged): the registry arrives with online updates.
void InitThreatDBRegistry();
// Deciphers the enciphered texts in place (groups that fail are left out).
void DecipherThreatDBRegistry();

// The default registry in plain text (as it reads after preparing, before paths).
ThreatDBRegistryRecord DefaultThreatDBRegistry(const std::wstring& created);
// Enciphers CacheFile of every group and the texts of every source in use.
void EncipherThreatDBRegistry(ThreatDBRegistryRecord& r);
// The file's bytes for a record / the record from a file's bytes (false when
// the bytes do not hold a whole record).
std::vector<uint8_t> SerializeThreatDBRegistry(const ThreatDBRegistryRecord& r);
bool ParseThreatDBRegistry(ByteView bytes, ThreatDBRegistryRecord& r);
// A name without "\", "/", ":" or "..", not empty.
bool IsBareFileName(std::wstring_view name);

}  // namespace basThreatDBCacheFile
