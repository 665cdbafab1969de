// Compiled signature caches (".kcf"): a random record offset, a block of random
// filler with a header of texts over it, fixed-size records enciphered one by
// one, the filler again after them. Built from the record arrays of a load pass,
// then opened for the look-ups.
#pragma once
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "detection/threat_db_types.h"

namespace basCoreEngine {

// Record arrays of the load pass.
extern ThreatDBRecords CoreRecords;
extern ThreatDBRecords UpdateRecords;
extern ThreatDBRecords PatternRecords;
extern ThreatDBRecords FixRecords;
// The array of a group type (core, update, pattern, fix); null for any other.
ThreatDBRecords* RecordArrayOf(int32_t groupType);

// The open step of the caches completed; selects the cache branch of the look-ups.
bool DBCachesOpen();

// Writes the cache of the group at groupIndex when its Rebuild flag is set and
// its type is groupType. The file is written under a temporary name and then
// put in place, so a cache file is always whole. True when a cache was written.
bool BuildDBCache(int32_t groupType, int32_t groupIndex);
// Opens every existing cache (other than the fix group's) for reading.
void OpenDBCaches();
// Closes every open cache.
void CloseDBCaches();
// Closes and deletes the open caches and the two scan temporary files.
void ClearDBCaches();
// Closes caches and deletes the source files of every group (all) or of the groups of one type.
void KillDBFiles(bool all, int32_t groupType);
// Sum of the caches' record counts when open, else the number of core records.
int32_t GetSignatureCount();
// A copy of the first group of that type; an empty record when there is none.
ThreatDBGroupRecord GetThreatDBGroup(int32_t groupType);

// The seven header texts of a cache, texts 4 to 7 deciphered.
struct DBCacheHeader {
  std::wstring Title, Version, Built, MaxVersion, MaxDate, RecordCountText, RecordOffsetText;
};
bool ReadDBCacheHeader(const std::wstring& path, DBCacheHeader& header);
// For every group other than the fix group whose cache exists: MaxVersion,
// MaxDate, RecordCount and RecordOffset from the cache header (the load pass
// does this before opening the caches). A cache whose header cannot be read is
// logged and its group gets no records.
void LoadDBCacheHeaders();

// The bytes of a cache file for the records of a group (MD5 or pattern kind):
// fix holds signatures to leave out of an MD5 cache (may be null). written
// receives the number of records written. Pattern records that cannot be
// compiled are skipped and logged.
std::vector<uint8_t> AssembleDBCache(int32_t groupType, const std::vector<ThreatDBRecord>& records,
                                     const std::vector<ThreatDBRecord>* fix,
                                     const std::wstring& maxVersion, const std::wstring& maxDate,
                                     std::mt19937& random, int32_t& written);

}  // namespace basCoreEngine

#include "detection/threat_db_index.h"

namespace basCoreEngine {
// The open cache behind a group's CacheHandle; null when none.
const threat_db::OpenDBCache* FindOpenDBCache(int32_t cacheHandle);
}  // namespace basCoreEngine

namespace threat_db {
// The layout every compiled cache shares (the signature caches, the known-clean
// caches and the harmful-site cache).
// Filler block of a cache whose records start at 1-based recordOffset:
// recordOffset + 1 bytes; 1,501 random bytes repeated every 1,500 bytes, last byte 0.
std::vector<uint8_t> MakeFiller(int32_t recordOffset, std::mt19937& random);
// count filler bytes from start on, kept inside the block.
const uint8_t* FillerAt(const std::vector<uint8_t>& filler, size_t start, size_t count);
// A random record offset round(r x span + low), r in [0, 1).
int32_t RandomRecordOffset(std::mt19937& random, int32_t low, int32_t span);
// The generator the caches' fillers and offsets are drawn from when built.
std::mt19937& CacheRandom();
// The first count texts of a cache file, its header (inside the filler block,
// at most 30,000 bytes from the start); nothing when they cannot be read.
std::optional<std::vector<std::wstring>> ReadCacheHeaderTexts(const std::wstring& path,
                                                              size_t count);
// The whole file: the filler at byte 0 with the header over its beginning, the
// records from byte recordOffset - 1, the filler again after them, two zero
// bytes. Raises when the header does not fit before the records.
std::vector<uint8_t> LayOutCacheFile(int32_t recordOffset, const std::vector<uint8_t>& filler,
                                     const std::vector<uint8_t>& header,
                                     const std::vector<uint8_t>& records);
}  // namespace threat_db
