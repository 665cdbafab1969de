/*
 * Builds, opens, closes and deletes the cache files that hold the threat records, one per registry
 * group. A build lays the records out between two stretches of random filler, writes the file and
 * then empties the record array. The start of the records is drawn at random for each build and
 * stored enciphered in the header, so LoadDBCacheHeaders must read a new file before OpenDBCaches
 * can use it. The registry's groups, the record arrays and the table of open caches are shared
 * state without a lock here.
 */
#include "detection/threat_db_cache.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_db_support.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {

ThreatDBRecords CoreRecords;
ThreatDBRecords UpdateRecords;
ThreatDBRecords PatternRecords;
ThreatDBRecords FixRecords;

// Gives null for an unknown group type, so callers must test the result.
ThreatDBRecords* RecordArrayOf(int32_t groupType) {
  switch (groupType) {
    case kThreatDBCore:
      return &CoreRecords;
    case kThreatDBUpdate:
      return &UpdateRecords;
    case kThreatDBPattern:
      return &PatternRecords;
    case kThreatDBFix:
      return &FixRecords;
  }
  return nullptr;
}

namespace {

using threat_db::KeyRole;
using threat_db::kMD5RecordLength;
using threat_db::kNameFieldLength;
using threat_db::kPatternRecordLength;

// Tells that the last opening pass ran to its end, even if it found no cache file to open.
bool g_caches_open = false;
std::vector<std::unique_ptr<threat_db::OpenDBCache>> g_open;  // slot k is CacheHandle k + 1

// Marks progress, not a failure: the current error is cleared first, so a caller that still needs
// it must save it.
void LogStep(std::wstring_view tag) {
  errors::ClearError();
  WriteErrorLog(tag);
}

void LogFailure(std::wstring_view tag, std::wstring_view what) {
  errors::SetError(errors::kBadFormat, what);
  WriteErrorLog(tag);
}

auto& Registry() { return basThreatDBCacheFile::ThreatDBRegistry; }

// The stored count is held to the groups really present, so a loop up to it stays inside the
// array; a negative count gives 0.
int32_t GroupCount() {
  return std::clamp<int32_t>(Registry().GroupCount, 0,
                             static_cast<int32_t>(Registry().Groups.size()));
}

// The slot is emptied but not erased, so the handles of the other groups keep pointing at their
// own slots.
void CloseGroupCache(ThreatDBGroupRecord& g) {
  size_t slot = static_cast<size_t>(g.CacheHandle) - 1;
  if (g.CacheHandle > 0 && slot < g_open.size()) g_open[slot].reset();
  g.CacheHandle = 0;
}

using threat_db::FillerAt;
using threat_db::MakeFiller;

// Only the name's bytes are enciphered; the end mark and the filler stay plain. A 10-byte name has
// zeros at 10 to 12 and 55 filler bytes at 13 to 67. Names above 64 bytes get neither, and longer
// ones are cut at the field's length.
void WriteNameField(const std::wstring& name, const std::vector<uint8_t>& filler, uint8_t* field) {
  std::string b = text::ToAnsi(name);
  size_t n = b.size();
  size_t keep = std::min(n, kNameFieldLength);
  std::memcpy(field, b.data(), keep);
  threat_db::CipherBytes(field, keep, KeyRole::kCacheRecord);
  if (n <= 64) {
    // Three zero bytes end the name; filler bytes n to 64 fill the field.
    std::memset(field + n, 0, 3);
    std::memcpy(field + n + 3, FillerAt(filler, n, 65 - n), 65 - n);
  }
}

// Compares as text, in code unit order; a group without sources gives an empty text.
std::wstring MaxOver(const ThreatDBGroupRecord& g, std::wstring ThreatDBSourceRecord::*field) {
  std::wstring best;
  int32_t files = std::min<int32_t>(g.FileCount, static_cast<int32_t>(g.Sources.size()));
  for (int32_t k = 0; k < files; ++k)
    best = std::max(best, g.Sources[static_cast<size_t>(k)].*field);
  return best;
}

// A pattern record: kind, offset, name, pattern field, filler. False when
// the record's pattern is bad (logged).
bool WritePatternRecord(const ThreatDBRecord& rec, const std::vector<uint8_t>& filler,
                        uint8_t* out) {
  int32_t offset = 0;
  std::string bytes;
  std::wstring why;
  // The pattern is checked before a byte is written, so a rejected record leaves its slot
  // untouched for the next one.
  if (!threat_db::PreparePattern(rec.Kind, rec.OffsetText, rec.Signature, offset, bytes, why)) {
    LogFailure(L"(Init2)" + rec.Name, why);
    return false;
  }
  out[0] = static_cast<uint8_t>(rec.Kind);
  // The offset is stored lowest byte first: 0x1234 becomes 34 12 00 00. Going through an unsigned
  // value keeps the bits of a negative offset, so -1 becomes four FF bytes.
  uint32_t u = static_cast<uint32_t>(offset);
  for (int k = 0; k < 4; ++k) out[1 + k] = static_cast<uint8_t>(u >> (8 * k));
  WriteNameField(rec.Name, filler, out + 5);
  threat_db::MakePatternField(bytes, out + threat_db::kPatternFieldOffset);
  std::memcpy(out + 273, FillerAt(filler, bytes.size(), 10), 10);
  return true;
}

// An MD5 record: name, signature field, filler.
void WriteMD5Record(const ThreatDBRecord& rec, const std::vector<uint8_t>& filler, uint8_t* out) {
  WriteNameField(rec.Name, filler, out);
  std::string sig = text::ToAnsi(rec.Signature);
  // A signature longer than its field is cut; the filler at 100 to 149 starts at a place that
  // depends on the uncut length.
  size_t keep = std::min(sig.size(), threat_db::kSignatureFieldLength);
  std::memcpy(out + threat_db::kSignatureFieldOffset, sig.data(), keep);
  threat_db::CipherBytes(out + threat_db::kSignatureFieldOffset, keep, KeyRole::kCacheRecord);
  std::memcpy(out + 100, FillerAt(filler, sig.size(), 50), 50);
}

// The cache's header texts; raises when they do not fit before the records.
std::vector<uint8_t> DBCacheHeaderBytes(bool pattern, const std::wstring& maxVersion,
                                        const std::wstring& maxDate, int32_t written, int32_t f) {
  // ReadDBCacheHeader takes these seven texts by position, so both must change together. The first
  // three are plain, the last four enciphered.
  RecordWriter header;
  header.Text(pattern ? L"Korvanta Scan Logs" : L"Korvanta Report Logs");
  header.Text(pattern ? L"1.2" : L"3.2");
  header.Text(os::GeneralDateText(os::Now()));
  header.Text(threat_db::EncryptText(maxVersion, KeyRole::kCacheHeader));
  header.Text(threat_db::EncryptText(maxDate, KeyRole::kCacheHeader));
  header.Text(threat_db::EncryptText(std::to_wstring(written), KeyRole::kCacheHeader));
  header.Text(threat_db::EncryptText(std::to_wstring(f), KeyRole::kCacheHeader));
  // The records begin at index f - 1, so a longer header would run into the first of them.
  if (!header.ok() || header.bytes().size() > static_cast<size_t>(f) - 1)
    errors::Raise(errors::kBadFormat, L"Cache header too long");
  return header.bytes();
}

}  // namespace

bool DBCachesOpen() { return g_caches_open; }

// The cache stays owned by the table: the pointer is good only until its group is closed or
// CloseDBCaches runs.
const threat_db::OpenDBCache* FindOpenDBCache(int32_t cacheHandle) {
  size_t slot = static_cast<size_t>(cacheHandle) - 1;
  if (cacheHandle <= 0 || slot >= g_open.size()) return nullptr;
  return g_open[slot].get();
}

// Returns the whole file as bytes and sets written to the number of records that went in. Neither
// record list may change during the call, although it yields to the message loop.
std::vector<uint8_t> AssembleDBCache(int32_t groupType, const std::vector<ThreatDBRecord>& records,
                                     const std::vector<ThreatDBRecord>* fix,
                                     const std::wstring& maxVersion, const std::wstring& maxDate,
                                     std::mt19937& random, int32_t& written) {
  const bool pattern = groupType == kThreatDBPattern;
  const size_t length = pattern ? kPatternRecordLength : kMD5RecordLength;
  std::uniform_real_distribution<double> r(0.0, 1.0);
  // The start lies between 10000 and 30000 for patterns and between 100000 and 300000 otherwise; a
  // draw of 0.5 gives 20000 or 200000.
  const int32_t f = pattern ? static_cast<int32_t>(std::nearbyint(r(random) * 20000 + 10000))
                            : static_cast<int32_t>(std::nearbyint(r(random) * 200000 + 100000));
  std::vector<uint8_t> filler = MakeFiller(f, random);

  std::unordered_set<std::wstring> leave_out;
  // Records are left out when their signature text equals one in the fix list exactly, case
  // included. Pattern caches ignore the list.
  if (fix && !pattern)
    for (const auto& x : *fix) leave_out.insert(x.Signature);

  const size_t n = records.size();
  // Room for f - 1 bytes in front, all n records, f + 1 bytes of filler behind and two zeros.
  // Skipped records do not shrink the file; their room ends up as zeros at its tail.
  std::vector<uint8_t> file(2 * static_cast<size_t>(f) + n * length + 2, 0);
  uint8_t* area = file.data() + f - 1;
  written = 0;
  size_t since_yield = 0;
  const size_t yield_every = pattern ? 2000 : 20000;
  for (const auto& rec : records) {
    if (++since_yield == yield_every) {
      since_yield = 0;
      threat_db::YieldToMessageLoop();
    }
    // The place follows from the records written, not from the loop's position, so a skipped
    // record leaves no gap.
    uint8_t* out = area + static_cast<size_t>(written) * length;
    if (pattern) {
      // One bad record is left out; the rest of the cache stands.
      if (!WritePatternRecord(rec, filler, out)) continue;
    } else {
      if (!leave_out.empty() && leave_out.count(rec.Signature)) continue;
      WriteMD5Record(rec, filler, out);
    }
    ++written;
  }
  // Filler before the records (its last two bytes lie under the record area) and after them.
  std::memcpy(file.data(), filler.data(), static_cast<size_t>(f) - 1);
  std::memcpy(area + static_cast<size_t>(written) * length, filler.data(), filler.size());

  // The header can only be made now, as it carries the final count; it then covers the start of
  // the front filler.
  const std::vector<uint8_t> h = DBCacheHeaderBytes(pattern, maxVersion, maxDate, written, f);
  std::memcpy(file.data(), h.data(), h.size());
  return file;
}

// True only when a cache was written. A group that needs no rebuild, a type that does not match,
// the fix group and a bad index all give false without an error.
bool BuildDBCache(int32_t groupType, int32_t groupIndex) {
  LogStep(L"(vEzoruz.DBCache.Build.Pre)");
  bool done = false;
  try {
    // All caches are closed before the file is replaced, since open ones still rely on the old
    // file and its record offset. They stay closed afterwards, even when nothing is built.
    CloseDBCaches();
    if (groupIndex >= 0 && groupIndex < GroupCount()) {
      auto& g = Registry().Groups[static_cast<size_t>(groupIndex)];
      ThreatDBRecords* arr = RecordArrayOf(groupType);
      if (g.Rebuild && g.GroupType == groupType && arr && groupType != kThreatDBFix) {
        std::wstring index = std::to_wstring(groupIndex);
        LogStep(L"(vEzoruz.DBCache.Build." + index + L".a)");
        // The fix list is applied at every MD5 build that has it; its sources are kept.
        const std::vector<ThreatDBRecord>* fix =
            groupType != kThreatDBPattern && !FixRecords.items.empty() ? &FixRecords.items
                                                                       : nullptr;
        int32_t written = 0;
        auto bytes = AssembleDBCache(
            groupType, arr->items, fix, MaxOver(g, &ThreatDBSourceRecord::Version),
            MaxOver(g, &ThreatDBSourceRecord::Date), threat_db::CacheRandom(), written);
        // The records are dropped only after this write succeeds; a failure raises past that step
        // and keeps them in memory.
        if (!os::WriteFileReplacing(g.CacheFile, bytes.data(), bytes.size()))
          errors::Raise(errors::kDeviceIO, L"Cannot write " + g.CacheFile);
        // The file image can be large, so it is given up before the process memory is trimmed.
        bytes.clear();
        bytes.shrink_to_fit();
        if (groupType == kThreatDBPattern)
          arr->Release();
        else
          arr->Reset();
        RecycleProcessMemory();
        LogStep(L"(vEzoruz.DBCache.Build." + index + L".b)");
        done = true;
      }
    }
  } catch (...) {
    LogCaught(L"(Init2)");
    CloseDBCaches();
    return false;
  }
  LogStep(L"(vEzoruz.DBCache.Build.Post)");
  return done;
}

void OpenDBCaches() {
  CloseDBCaches();
  try {
    for (int32_t i = 0; i < GroupCount(); ++i) {
      auto& g = Registry().Groups[static_cast<size_t>(i)];
      if (g.GroupType == kThreatDBFix || g.CacheFile.empty() || !os::FileExists(g.CacheFile))
        continue;
      // LoadDBCacheHeaders leaves 0 here for a header it could not read. The other groups are
      // still opened.
      if (g.RecordOffset < 1) {  // no readable header: the group is not searched
        LogFailure(L"(DBCache.Header)", L"No record offset for " + g.CacheFile);
        continue;
      }
      auto cache = std::make_unique<threat_db::OpenDBCache>();
      // A file that cannot be opened ends the whole pass, unlike a missing file or a bad header,
      // which costs only its own group.
      if (!cache->Open(g.CacheFile, g.GroupType, g.RecordOffset, g.RecordCount))
        errors::Raise(errors::kPathAccess, L"Cannot open " + g.CacheFile);
      g_open.push_back(std::move(cache));
      // Taken after the push, so the first cache gets handle 1 and 0 stays free to mean closed.
      g.CacheHandle = static_cast<int32_t>(g_open.size());
    }
    g_caches_open = true;
  } catch (...) {
    LogCaught(L"(DBCache.Close)");
    g_caches_open = false;
  }
}

void CloseDBCaches() {
  for (int32_t i = 0; i < GroupCount(); ++i)
    CloseGroupCache(Registry().Groups[static_cast<size_t>(i)]);
  // Slots of an earlier registry (replaced by a reload) are closed as well.
  g_open.clear();
  g_caches_open = false;
}

void ClearDBCaches() {
  for (int32_t i = 0; i < GroupCount(); ++i) {
    auto& g = Registry().Groups[static_cast<size_t>(i)];
    // Only groups with an open cache lose their file here, so this has to run before CloseDBCaches
    // sets the handles to 0.
    if (g.GroupType == kThreatDBFix || g.CacheHandle == 0) continue;
    // Closed first, because Windows may refuse to delete a file that is still open.
    CloseGroupCache(g);
    os::RemoveFile(g.CacheFile);
  }
  os::RemoveFile(ConfigFolder() + L"KorvantaLog.tmp");
  os::RemoveFile(ConfigFolder() + L"KorvantaScan.tmp");
}

// Deletes the source files the groups were loaded from, not their caches. With all set, groupType
// is ignored and three fixed names in the data folder go too.
void KillDBFiles(bool all, int32_t groupType) {
  for (int32_t i = 0; i < GroupCount(); ++i) {
    auto& g = Registry().Groups[static_cast<size_t>(i)];
    if (!all && g.GroupType != groupType) continue;
    if (g.CacheHandle != 0) CloseGroupCache(g);
    int32_t files = std::min<int32_t>(g.FileCount, static_cast<int32_t>(g.Sources.size()));
    for (int32_t k = 0; k < files; ++k) {
      const auto& f = g.Sources[static_cast<size_t>(k)].File;
      if (!f.empty()) os::RemoveFile(f);
    }
  }
  if (all) {
    os::RemoveFile(DataFolder() + L"KorvantaCore.ktf");
    os::RemoveFile(DataFolder() + L"KorvantaUpdate.ktf");
    os::RemoveFile(DataFolder() + L"KorvantaExtension.ktf");
  }
}

// While the caches are closed, only the core array is counted. Otherwise the header counts of all
// groups are added in 64 bits and clamped, so a large sum cannot wrap.
int32_t GetSignatureCount() {
  if (!g_caches_open) return static_cast<int32_t>(CoreRecords.items.size());
  int64_t sum = 0;
  for (int32_t i = 0; i < GroupCount(); ++i)
    sum += Registry().Groups[static_cast<size_t>(i)].RecordCount;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Returns a copy of the first group of that type, so changes to it do not reach the registry; no
// match gives a default record.
ThreatDBGroupRecord GetThreatDBGroup(int32_t groupType) {
  for (int32_t i = 0; i < GroupCount(); ++i)
    if (Registry().Groups[static_cast<size_t>(i)].GroupType == groupType)
      return Registry().Groups[static_cast<size_t>(i)];
  return {};
}

bool ReadDBCacheHeader(const std::wstring& path, DBCacheHeader& h) {
  const auto texts = threat_db::ReadCacheHeaderTexts(path, 7);
  if (!texts) return false;
  const std::vector<std::wstring>& t = *texts;
  h.Title = t[0];
  h.Version = t[1];
  h.Built = t[2];
  // Deciphering stops at the first text that fails, so after false the header may be partly
  // filled.
  return threat_db::DecryptText(t[3], KeyRole::kCacheHeader, h.MaxVersion) &&
         threat_db::DecryptText(t[4], KeyRole::kCacheHeader, h.MaxDate) &&
         threat_db::DecryptText(t[5], KeyRole::kCacheHeader, h.RecordCountText) &&
         threat_db::DecryptText(t[6], KeyRole::kCacheHeader, h.RecordOffsetText);
}

void LoadDBCacheHeaders() {
  for (int32_t i = 0; i < GroupCount(); ++i) {
    auto& g = Registry().Groups[static_cast<size_t>(i)];
    if (g.GroupType == kThreatDBFix || g.CacheFile.empty() || !os::FileExists(g.CacheFile))
      continue;
    DBCacheHeader h;
    int32_t count = 0, offset = 0;
    if (!ReadDBCacheHeader(g.CacheFile, h) || !threat_db::ValToInt32(h.RecordCountText, count) ||
        !threat_db::ValToInt32(h.RecordOffsetText, offset)) {
      // A bad header resets both numbers, even if one was read, and the zero offset makes
      // OpenDBCaches pass the group over.
      LogFailure(L"(DBCache.Header)", L"Unreadable cache header: " + g.CacheFile);
      count = 0;
      offset = 0;
    }
    g.MaxVersion = h.MaxVersion;
    g.MaxDate = h.MaxDate;
    g.RecordCount = count;
    g.RecordOffset = offset;
  }
}

}  // namespace basCoreEngine

namespace threat_db {

// Filler block: F + 1 bytes; 1,501 random bytes, repeated every 1,500 bytes, last byte 0.
std::vector<uint8_t> MakeFiller(int32_t f, std::mt19937& random) {
  std::uniform_real_distribution<double> r(0.0, 1.0);
  std::vector<uint8_t> block(static_cast<size_t>(f) + 1, 0);
  for (size_t k = 0; k <= 1500 && k < block.size(); ++k)
    block[k] = static_cast<uint8_t>(std::nearbyint(r(random) * 255));
  // Byte 1500 is overwritten with byte 0, which makes the period exactly 1500. With f = 2000, byte
  // 1999 repeats byte 499 and byte 2000 is the closing zero.
  for (size_t k = 1500; k < static_cast<size_t>(f); ++k) block[k] = block[k % 1500];
  block[static_cast<size_t>(f)] = 0;
  return block;
}

// Filler bytes from start on, kept inside the block.
const uint8_t* FillerAt(const std::vector<uint8_t>& filler, size_t start, size_t count) {
  // A start too near the end is moved back: 10 bytes from 10000 in a block of 10001 begin at 9991.
  // The count must not exceed the block's size, or the subtraction wraps.
  return filler.data() + std::min(start, filler.size() - count);
}

int32_t RandomRecordOffset(std::mt19937& random, int32_t low, int32_t span) {
  std::uniform_real_distribution<double> r(0.0, 1.0);
  // Both ends can occur: low 10000 and span 20000 give 10000 to 30000, and a draw of 0.25 gives
  // 15000.
  return static_cast<int32_t>(std::nearbyint(r(random) * span + low));
}

std::mt19937& CacheRandom() {
  // Seeded once, on first use; the generator has no lock, so two threads must not draw from it at
  // once.
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

std::optional<std::vector<std::wstring>> ReadCacheHeaderTexts(const std::wstring& path,
                                                              size_t count) {
  // Room for the longest case of 2 + 65535 bytes per text, which is 458,759 bytes for seven texts.
  auto bytes = os::ReadFile(path, 0, count * (2 + 0xFFFF));
  if (!bytes) return std::nullopt;
  RecordReader rd{ByteView(*bytes)};
  std::vector<std::wstring> texts(count);
  for (auto& s : texts) s = rd.Text();
  if (rd.failed()) return std::nullopt;
  return texts;
}

std::vector<uint8_t> LayOutCacheFile(int32_t recordOffset, const std::vector<uint8_t>& filler,
                                     const std::vector<uint8_t>& header,
                                     const std::vector<uint8_t>& records) {
  const size_t f = static_cast<size_t>(recordOffset);
  // The offset is tested first, so f - 1 is never computed from 0 and a negative offset is refused
  // before its huge unsigned form is used.
  if (recordOffset < 2 || filler.size() != f + 1 || header.size() > f - 1)
    errors::Raise(errors::kBadFormat, L"Cache header too long");
  // The layout matches AssembleDBCache: with offset 10000 and 300 record bytes, the records fill
  // 9999 to 10298, the filler follows up to 20299, and two zeros end the file at 20302 bytes.
  std::vector<uint8_t> file(2 * f + records.size() + 2, 0);
  std::memcpy(file.data(), filler.data(), f - 1);
  std::memcpy(file.data(), header.data(), header.size());
  if (!records.empty()) std::memcpy(file.data() + f - 1, records.data(), records.size());
  std::memcpy(file.data() + f - 1 + records.size(), filler.data(), filler.size());
  return file;
}

}  // namespace threat_db
