/*
 * Answers the scanner's hash and pattern questions either from the open compiled caches or, when
 * none are open, from the records in memory. With caches, the registry groups are walked in order,
 * filtered by type and open handle, and the first hit ends the walk. The helpers report a damaged
 * cache by raising an error, which the two scan functions catch, log and turn into "no match".
 */
#include "detection/threat_db_lookup.h"

#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_support.h"
#include "foundation/error_log.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {
namespace {

auto& Registry() { return basThreatDBCacheFile::ThreatDBRegistry; }

// Limits the stored count to the groups that exist, so the loops cannot index past the array: a
// count of 7 over 5 groups gives 5, a negative one 0.
int32_t GroupCount() {
  return std::clamp<int32_t>(Registry().GroupCount, 0,
                             static_cast<int32_t>(Registry().Groups.size()));
}

[[noreturn]] void Damaged(const ThreatDBGroupRecord& g) {
  errors::Raise(errors::kBadFormat, L"Damaged cache " + g.CacheFile);
}

// The records' binary search: the range tests come before the bounds move, so
// the probes (and the record reported among equal signatures) are always the same.
bool SearchCache(const ThreatDBGroupRecord& g, const threat_db::OpenDBCache& cache,
                 const std::wstring& md5, std::wstring& name, int32_t& index) {
  // The probe can only return a comparison, so a record that cannot be read leaves by an exception
  // instead of passing for a smaller or larger signature.
  const int64_t found = threat_db::ProbeSearch(g.RecordCount, [&](int64_t i) {
    int cmp = 0;
    if (!cache.CompareSignature(g.RecordOffset, i, md5, cmp)) Damaged(g);
    return cmp;
  });
  if (found < 0) return false;
  if (!cache.ReadName(g.RecordOffset, found, name)) Damaged(g);
  index = static_cast<int32_t>(found);
  return true;
}

bool SearchMemory(const std::vector<ThreatDBRecord>& v, const std::wstring& md5, std::wstring& name,
                  int32_t& index) {
  if (v.empty()) return false;
  // A binary search, so the records must already be sorted by Signature in the order this compare
  // uses.
  const int64_t found = threat_db::ProbeSearch(static_cast<int64_t>(v.size()), [&](int64_t i) {
    return v[static_cast<size_t>(i)].Signature.compare(md5);
  });
  if (found < 0) return false;
  name = v[static_cast<size_t>(found)].Name;
  index = static_cast<int32_t>(found);
  return true;
}

// The pattern test of the in-memory branch, prepared as the cache build prepares it.
bool MatchRecord(const ThreatDBRecord& r, const std::wstring& hexText, const std::wstring& rawText,
                 int32_t& position) {
  int32_t offset = 0;
  std::string bytes;
  std::wstring why;
  // A record that cannot be prepared counts as no match, and the caller goes on to the next one.
  if (!threat_db::PreparePattern(r.Kind, r.OffsetText, r.Signature, offset, bytes, why))
    return false;
  std::wstring pattern = threat_db::PatternAsRead(bytes);
  if (pattern.empty()) return false;
  // A negative offset marks a text pattern, searched anywhere in the raw text; the others are
  // compared at one fixed place.
  if (offset < 0) {
    size_t p = text::FindNoCase(rawText, pattern);
    if (p == std::wstring::npos) return false;
    position = static_cast<int32_t>(p + 1);
    return true;
  }
  // Two digits stand for one byte, and 64 bits keep the doubling from overflowing. Offset 4 with
  // pattern "4d5a" compares digits 8 to 11 and reports position 4 + 2 = 6.
  uint64_t at = static_cast<uint64_t>(offset) * 2;
  if (at + pattern.size() > hexText.size()) return false;
  if (hexText.compare(static_cast<size_t>(at), pattern.size(), pattern) != 0) return false;
  position = offset + static_cast<int32_t>(pattern.size() / 2);
  return true;
}

}  // namespace

bool ScanHash(int32_t /*fileType*/, const std::wstring& md5, std::wstring& threatName,
              int32_t& index, bool includeCore, bool /*response*/) {
  try {
    index = -1;
    if (DBCachesOpen()) {
      for (int32_t i = 0; i < GroupCount(); ++i) {
        const auto& g = Registry().Groups[static_cast<size_t>(i)];
        if (g.GroupType != kThreatDBCore && g.GroupType != kThreatDBUpdate) continue;
        // Handle 0 means the group has no open cache and is passed over; a handle that is set but
        // finds no cache is treated as damage below.
        if (g.CacheHandle == 0 || (g.GroupType == kThreatDBCore && !includeCore)) continue;
        const auto* cache = FindOpenDBCache(g.CacheHandle);
        if (!cache) Damaged(g);
        std::wstring name;
        int32_t found = -1;
        if (SearchCache(g, *cache, md5, name, found)) {
          threatName = name;
          index = found;
          break;
        }
      }
    } else {
      // Records that were never allocated are an error to be logged, not a plain "not found".
      if (!CoreRecords.IsAllocated()) errors::Raise(errors::kSubscript, L"No database records");
      std::wstring name;
      int32_t found = -1;
      if (SearchMemory(CoreRecords.items, md5, name, found)) {
        threatName = name;
        index = found;
      }
    }
    return index != -1;
  } catch (...) {
    // index needs no reset: it is assigned last on a hit, so an exception leaves it at -1.
    LogCaught(L"(Scan.6)");
    return false;
  }
}

bool ScanPattern(int32_t fileType, const std::wstring& hexText, const std::wstring& rawText,
                 int32_t /*fileSize*/, int32_t& matchPosition, std::wstring& threatName,
                 int32_t& index, int32_t& /*risk*/, bool /*response*/) {
  try {
    index = -1;
    if (DBCachesOpen()) {
      for (int32_t i = 0; i < GroupCount(); ++i) {
        const auto& g = Registry().Groups[static_cast<size_t>(i)];
        if (g.GroupType != kThreatDBPattern || g.CacheHandle == 0) continue;
        const auto* cache = FindOpenDBCache(g.CacheHandle);
        if (!cache) Damaged(g);
        threat_db::PatternMatch m;
        int r = cache->FindPattern(fileType, hexText, rawText, m);
        // A cache that ends early is reported only when no record before its end matched; a match
        // found there still counts.
        if (r < 0) Damaged(g);
        if (r > 0) {
          threatName = m.name;
          index = m.index;
          matchPosition = m.position;
          break;
        }
      }
    } else {
      const auto& v = PatternRecords.items;
      for (size_t j = 0; j < v.size(); ++j) {
        if (v[j].Kind != fileType) continue;
        int32_t pos = 0;
        if (MatchRecord(v[j], hexText, rawText, pos)) {
          threatName = v[j].Name;
          index = static_cast<int32_t>(j);
          matchPosition = pos;
          break;
        }
      }
    }
    return index != -1;
  } catch (...) {
    // A damaged pattern cache: the scanner gets no match and the log says why.
    LogCaught(L"(Scan.Pattern)");
    index = -1;
    return false;
  }
}

}  // namespace basCoreEngine
