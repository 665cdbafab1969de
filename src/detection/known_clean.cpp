#include "detection/known_clean.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "detection/own_files.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_lookup.h"
#include "detection/threat_db_support.h"
#include "detection/user_threat_list.h"
#include "foundation/byte_view.h"
#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basCoreEngine {
namespace {

using threat_db::KeyRole;

constexpr size_t kMD5Length = 32;

// The records a binary search reads first are the same for every look-up:
// while a cache stays open, the first few thousand read are kept deciphered
// (a file scan looks up every file, about a dozen reads each).
using ProbeMemo = std::unordered_map<int64_t, std::wstring>;
constexpr size_t kProbeMemoLimit = 4096;

struct OpenCache {
  bool open = false;
  os::ReadOnlyFile file;
  int32_t count = 0;
  int32_t offset = 0;
  ProbeMemo probes;  // by record index; emptied whenever the file is closed
};

struct State {
  // Scans on several threads at once (the headless scan's workers) look up
  // and add marks side by side: the look-ups keep records, the additions
  // fill the buffer and the temp list. Opening, closing and building run
  // between scans.
  std::mutex scans;
  OpenCache system;
  OpenCache user;
  HashCacheHeader user_header;
  CleanMarkDepth user_depth;  // of the user cache's entries
  bool temp_open = false;
  std::vector<std::wstring> buffer;
  int32_t buffer_count = 0;
  bool dirty = false;
  // The marks waiting in the buffer and the temp list, all of one depth.
  bool has_pending = false;
  CleanMarkDepth pending_depth;
};

State& S() {
  static State s;
  return s;
}

void LogStep(std::wstring_view tag) {
  errors::ClearError();
  WriteErrorLog(tag);
}

void ResetBuffer() {
  S().buffer.assign(kCleanHashBufferSize, std::wstring());
  S().buffer_count = 0;
}

// The deciphered MD5 text of record index; raises when it lies outside the file.
std::wstring ReadHashRecord(const os::ReadOnlyFile& file, int32_t offset, int64_t index) {
  int64_t at =
      static_cast<int64_t>(offset) - 1 + index * static_cast<int64_t>(kHashCacheRecordLength);
  uint8_t record[kHashCacheRecordLength];
  if (!file.IsOpen() || at < 0 ||
      static_cast<uint64_t>(at) + kHashCacheRecordLength > file.Size() ||
      file.ReadAt(static_cast<uint64_t>(at), record, sizeof record) != sizeof record)
    errors::Raise(errors::kBadFormat, L"Hash cache record outside the file");
  threat_db::CipherBytes(record, kMD5Length, KeyRole::kHashCache);
  return text::FromAnsi(std::string_view(reinterpret_cast<const char*>(record), kMD5Length));
}

// Reads the header of an existing cache into count and offset; false (both 0)
// when the header cannot be read.
bool ReadCounts(const std::wstring& path, HashCacheHeader& header, int32_t& count,
                int32_t& offset) {
  count = 0;
  offset = 0;
  int32_t c = 0, o = 0;
  if (!ReadHashCacheHeader(path, header) || !threat_db::ValToInt32(header.Count, c) ||
      !threat_db::ValToInt32(header.Offset, o)) {
    errors::SetError(errors::kBadFormat, L"Unreadable hash cache header: " + path);
    return false;
  }
  count = c;
  offset = o;
  return true;
}

// A temp-list line that can become a record: 32 printable ASCII characters.
bool IsRecordText(const std::wstring& s) {
  if (s.size() != kMD5Length) return false;
  for (wchar_t c : s)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

bool AppendTempText(const std::wstring& t) {
  std::string b = text::ToAnsi(t);
  return os::AppendFile(GetUserTempCachePath(), b.data(), b.size());
}

// What two depths have in common: a mark of either depth hides nothing from
// a scan of this one.
CleanMarkDepth Meet(const CleanMarkDepth& a, const CleanMarkDepth& b) {
  CleanMarkDepth m;
  m.steps = a.steps & b.steps;
  m.heuristic = a.heuristic == 0 || b.heuristic == 0 ? 0 : std::max(a.heuristic, b.heuristic);
  return m;
}

// The depth file's text and back: "steps:heuristic", then ":" and the
// identity of the program that wrote the marks. A text that does not read
// gives the shallowest depth and no program.
struct DepthFile {
  CleanMarkDepth depth;
  std::wstring program;
};

std::wstring DepthText(const CleanMarkDepth& d, const std::wstring& program) {
  wchar_t buf[40];
  swprintf(buf, 40, L"%X:%d", d.steps, d.heuristic);
  return program.empty() ? std::wstring(buf) : buf + (L":" + program);
}

DepthFile ReadDepthFile() {
  DepthFile f;
  auto bytes = os::ReadFile(GetUserCacheDepthPath());
  if (!bytes) return f;
  const std::string t(bytes->begin(), bytes->end());
  unsigned steps = 0;
  int heuristic = 0, used = 0;
  if (std::sscanf(t.c_str(), "%8X:%9d%n", &steps, &heuristic, &used) != 2 || heuristic < 0)
    return f;
  size_t rest = static_cast<size_t>(used);
  std::string program;
  if (rest < t.size() && t[rest] == ':') {
    const size_t end = t.find_first_not_of("0123456789ABCDEF", rest + 1);
    program = t.substr(rest + 1, (end == std::string::npos ? t.size() : end) - rest - 1);
    rest = end == std::string::npos ? t.size() : end;
  }
  if (t.find_first_not_of("\r\n", rest) != std::string::npos) return f;
  f.depth.steps = steps;
  f.depth.heuristic = heuristic;
  f.program = text::FromAnsi(program);
  return f;
}

// Marks another program made (an earlier or a later version of this one,
// whose scan may have seen less) are no verdicts of this one: the cache, its
// depth and the marks waiting for a build all go, and the files are scanned
// again. A file that cannot be removed is at least not used.
void ForgetAnotherProgramsMarks() {
  errors::ClearError();
  WriteErrorLog(L"(vEzoruz.UserCache.OtherProgram)");
  for (const std::wstring& path : {GetUserCachePath(), GetUserCacheDepthPath()})
    if (os::FileExists(path) && !os::RemoveFile(path)) {
      errors::SetError(errors::kPathAccess, path);
      WriteErrorLog(L"(vEzoruz.UserCache.OtherProgram)");
    }
  KillUserTempCache();
  S().user.count = 0;
  S().user.offset = 0;
  S().user_depth = CleanMarkDepth();
}

// Marks waiting of another depth go: the buffer, and the temp list unless a
// build holds it closed (then the marks waiting are only in the buffer).
void DropPendingMarks() {
  auto& s = S();
  ResetBuffer();
  if (s.temp_open) {
    KillUserTempCache();
    OpenUserTempCache();
  }
}

}  // namespace

std::wstring GetSystemCachePath() { return DataFolder() + L"KorvantaCore.ksc"; }
std::wstring GetUserCachePath() { return ConfigFolder() + L"KorvantaUserCache.dat"; }
std::wstring GetUserTempCachePath() { return ConfigFolder() + L"KorvantaUserCache.tmp"; }
std::wstring GetUserCacheDepthPath() { return ConfigFolder() + L"KorvantaUserCache.dep"; }

bool CleanMarkCovers(const CleanMarkDepth& mark, const CleanMarkDepth& scan) {
  if ((mark.steps & scan.steps) != scan.steps) return false;
  return scan.heuristic == 0 || (mark.heuristic != 0 && mark.heuristic <= scan.heuristic);
}

CleanMarkDepth UserCacheDepth() { return S().user_depth; }

bool SystemCacheOpen() { return S().system.open; }
bool UserCacheOpen() { return S().user.open; }
bool UserTempCacheOpen() { return S().temp_open; }
bool UserCacheDirty() { return S().dirty; }
int32_t CleanHashBufferCount() { return S().buffer_count; }
int32_t SystemCacheCount() { return S().system.count; }
int32_t UserCacheCount() { return S().user.count; }
const HashCacheHeader& UserCacheHeader() { return S().user_header; }

bool ReadHashCacheHeader(const std::wstring& path, HashCacheHeader& header) {
  const auto texts = threat_db::ReadCacheHeaderTexts(path, 5);
  if (!texts) return false;
  const std::vector<std::wstring>& t = *texts;
  header.Title = t[0];
  header.Created = t[2];
  return threat_db::DecryptText(t[1], KeyRole::kHashCache, header.Version) &&
         threat_db::DecryptText(t[3], KeyRole::kHashCache, header.Count) &&
         threat_db::DecryptText(t[4], KeyRole::kHashCache, header.Offset);
}

namespace {
bool SearchHashCache(bool open, int32_t count, int32_t offset, const os::ReadOnlyFile& file,
                     const std::wstring& md5, ProbeMemo* memo) {
  try {
    if (!open || count <= 0) return false;
    return threat_db::ProbeSearch(count, [&](int64_t mid) {
             const std::wstring* rec = nullptr;
             std::wstring read;
             if (memo) {
               auto it = memo->find(mid);
               if (it != memo->end()) rec = &it->second;
             }
             if (!rec) {
               read = ReadHashRecord(file, offset, mid);
               if (memo && memo->size() < kProbeMemoLimit)
                 rec = &memo->emplace(mid, read).first->second;
               else
                 rec = &read;
             }
             return rec->compare(md5);
           }) >= 0;
  } catch (...) {
    LogCaught(L"(Scan.vEzoruz)");
    return false;
  }
}
}  // namespace

bool FindInHashCache(bool open, int32_t count, int32_t offset, const os::ReadOnlyFile& file,
                     const std::wstring& md5) {
  return SearchHashCache(open, count, offset, file, md5, nullptr);
}

bool InSystemCache(const std::wstring& md5) {
  std::lock_guard<std::mutex> hold(S().scans);
  auto& c = S().system;
  return SearchHashCache(c.open, c.count, c.offset, c.file, md5, &c.probes);
}

bool InUserCache(const std::wstring& md5) {
  std::lock_guard<std::mutex> hold(S().scans);
  auto& c = S().user;
  return SearchHashCache(c.open, c.count, c.offset, c.file, md5, &c.probes);
}

void OpenSystemCache() {
  try {
    std::wstring path = GetSystemCachePath();
    if (!os::FileExists(path)) return;
    CloseSystemCache();
    if (!S().system.file.Open(path)) errors::Raise(errors::kPathAccess, path);
    S().system.open = true;
  } catch (...) {
    LogCaught(L"(vEzoruz.SystemCache.Open)");
  }
}

void OpenUserCache() {
  try {
    CloseUserCache();
    std::wstring path = GetUserCachePath();
    if (!S().user.file.Open(path)) errors::Raise(errors::kPathAccess, path);
    S().user.open = true;
  } catch (...) {
    S().user.file.Close();
    S().user.probes.clear();
    S().user.open = false;
    LogCaught(L"(vEzoruz.UserCache.Open)");
  }
}

void CloseSystemCache() {
  S().system.file.Close();
  S().system.probes.clear();
  S().system.open = false;
}

void CloseUserCache() {
  S().user.file.Close();
  S().user.probes.clear();
  S().user.open = false;
}

void CloseHashCaches() {
  CloseSystemCache();
  CloseUserCache();
}

void ClearUserCache() {
  try {
    CloseUserCache();
    std::wstring path = GetUserCachePath();
    if (os::FileExists(path) && !os::RemoveFile(path)) errors::Raise(errors::kPathAccess, path);
  } catch (...) {
    LogCaught(L"(vEzoruz.UserCache.Clear)");
  }
}

void LoadHashCaches() {
  try {
    if (S().system.open || S().user.open) return;
    CloseHashCaches();
    // A missing system cache counts as an empty one.
    if (os::FileExists(GetSystemCachePath())) {
      HashCacheHeader h;
      if (!ReadCounts(GetSystemCachePath(), h, S().system.count, S().system.offset))
        WriteErrorLog(L"(vEzoruz.Cache.Load)");
    } else {
      S().system.count = 0;
      S().system.offset = 0;
    }
    OpenSystemCache();
    if (os::FileExists(GetUserCachePath())) {
      const DepthFile depth = ReadDepthFile();
      const std::wstring program = basOwnFiles::ProgramIdentity();
      if (!program.empty() && depth.program != program) {
        ForgetAnotherProgramsMarks();
      } else {
        if (!ReadCounts(GetUserCachePath(), S().user_header, S().user.count, S().user.offset))
          WriteErrorLog(L"(vEzoruz.Cache.Load)");
        S().user_depth = depth.depth;
        OpenUserCache();
      }
    }
    // A temp list left by an earlier run holds marks of unknown depth: they
    // count as the shallowest.
    if (!S().temp_open && !S().has_pending &&
        os::FileSize(GetUserTempCachePath()).value_or(0) > 2) {
      S().has_pending = true;
      S().pending_depth = CleanMarkDepth();
    }
    OpenUserTempCache();
    ResetBuffer();
  } catch (...) {
    LogCaught(L"(vEzoruz.Cache.Load)");
  }
}

void CloseThreatCaches() {
  try {
    if (DBCachesOpen()) CloseDBCaches();
    CloseSystemCache();
    CloseUserCache();
    KillUserTempCache();
    ResetBuffer();
    S().has_pending = false;
  } catch (...) {
    LogCaught(L"(vEzoruz.ThreatCaches.Close)");
  }
}

void OpenUserTempCache() {
  try {
    CloseUserTempCache();
    if (!AppendTempText(L"\r\n")) errors::Raise(errors::kPathAccess, GetUserTempCachePath());
    S().temp_open = true;
  } catch (...) {
    S().temp_open = false;
    LogCaught(L"(vEzoruz.UserTempCache.Open)");
  }
}

void CloseUserTempCache() { S().temp_open = false; }

void KillUserTempCache() {
  CloseUserTempCache();
  std::wstring path = GetUserTempCachePath();
  if (os::FileExists(path)) os::RemoveFile(path);
}

void FlushUserTempCache() {
  try {
    auto& s = S();
    if (s.buffer_count < 1) return;
    if (!s.temp_open) errors::Raise(errors::kInvalidCall, L"Temp list not open");
    std::wstring t;
    for (int32_t k = 0; k < s.buffer_count; ++k) {
      if (k) t += L"\r\n";
      t += s.buffer[static_cast<size_t>(k)];
    }
    t += L"\r\n";
    if (!AppendTempText(t)) errors::Raise(errors::kDeviceIO, GetUserTempCachePath());
    ResetBuffer();
  } catch (...) {
    LogCaught(L"(vEzoruz.UserTempCache.Add)");
  }
}

void AddCleanHash(const std::wstring& md5, const CleanMarkDepth& depth) {
  auto& s = S();
  std::lock_guard<std::mutex> hold(s.scans);
  if (!s.has_pending) {
    s.has_pending = true;
    s.pending_depth = depth;
  } else if (!(s.pending_depth == depth)) {
    // One depth for all marks waiting: the deepest settings that mark win.
    if (!CleanMarkCovers(depth, s.pending_depth)) return;
    DropPendingMarks();
    s.pending_depth = depth;
  }
  if (s.buffer.size() != static_cast<size_t>(kCleanHashBufferSize)) ResetBuffer();
  // A full buffer after a failed flush drops the hash; the file is only
  // scanned again next time.
  if (s.buffer_count < kCleanHashBufferSize) s.buffer[static_cast<size_t>(s.buffer_count++)] = md5;
  if (s.buffer_count >= kCleanHashBufferSize) FlushUserTempCache();
  s.dirty = true;
}

int32_t RemoveDuplicates(std::vector<std::wstring>& list, int32_t first, int32_t end) {
  try {
    if (first < 0 || end > static_cast<int32_t>(list.size()) || first > end)
      errors::Raise(errors::kSubscript, L"Range outside the list");
    std::vector<std::wstring> kept;
    for (int32_t i = first; i < end; ++i) {
      const std::wstring& e = list[static_cast<size_t>(i)];
      if (e.empty() || e[0] == L'\0') continue;
      if (i > 0 && e == list[static_cast<size_t>(i) - 1]) continue;
      kept.push_back(e);
    }
    int32_t n = static_cast<int32_t>(kept.size());
    if (n > 0) list = std::move(kept);
    return n;
  } catch (...) {
    LogCaught(L"(Dups.Remove)");
    return 0;
  }
}

std::vector<uint8_t> AssembleHashCache(const std::vector<std::string>& entries,
                                       std::mt19937& random, HashCacheHeader& header) {
  const int32_t f = threat_db::RandomRecordOffset(random, 10000, 20000);
  std::vector<uint8_t> filler = threat_db::MakeFiller(f, random);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> records(entries.size() * kHashCacheRecordLength, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* r = &records[i * kHashCacheRecordLength];
    if (entries[i].size() != kMD5Length)
      errors::Raise(errors::kBadFormat, L"Hash cache entry is not 32 bytes");
    std::memcpy(r, entries[i].data(), kMD5Length);
    threat_db::CipherBytes(r, kMD5Length, KeyRole::kHashCache);
    r[32] = 0;
    r[33] = static_cast<uint8_t>(byte(random));
  }
  header.Title = L"Korvanta Scan Logs";
  header.Version = L"1";
  header.Created = os::GeneralDateText(os::Now());
  header.Count = std::to_wstring(entries.size());
  header.Offset = std::to_wstring(f);
  RecordWriter w;
  w.Text(header.Title);
  w.Text(threat_db::EncryptText(header.Version, KeyRole::kHashCache));
  w.Text(header.Created);
  w.Text(threat_db::EncryptText(header.Count, KeyRole::kHashCache));
  w.Text(threat_db::EncryptText(header.Offset, KeyRole::kHashCache));
  if (!w.ok()) errors::Raise(errors::kBadFormat, L"Hash cache header");
  return threat_db::LayOutCacheFile(f, filler, w.bytes(), records);
}

namespace {

// Which marks a build keeps. The old entries and the new marks go together
// only when of one depth; otherwise the deeper set stays (the new marks when
// neither is deeper).
struct CacheMerge {
  bool old_marks = false;  // the user cache is open and holds entries
  bool keep_old = true, keep_new = true;
  CleanMarkDepth depth;  // of the entries the new cache holds
};

CacheMerge PlanCacheMerge(bool group, const CleanMarkDepth& group_depth) {
  const State& s = S();
  CacheMerge m;
  m.old_marks = s.user.open && s.user.count > 0;
  m.depth = s.user_depth;
  if (group && !(group_depth == s.user_depth)) {
    if (m.old_marks && CleanMarkCovers(s.user_depth, group_depth)) {
      m.keep_new = false;
    } else {
      m.keep_old = false;
      m.depth = group_depth;
    }
  }
  return m;
}

// The temp list holds every mark the new cache takes: the new marks flushed
// to it (or all dropped) and, kept, the old cache's entries added.
void GatherMarksInTempList(const CacheMerge& m) {
  auto& s = S();
  LogStep(L"(vEzoruz.UserCache.Build.1)");
  if (m.keep_new) {
    FlushUserTempCache();
  } else {
    ResetBuffer();
    KillUserTempCache();
    if (!AppendTempText(L"\r\n")) errors::Raise(errors::kDeviceIO, GetUserTempCachePath());
  }
  LogStep(L"(vEzoruz.UserCache.Build.2)");
  if (!m.keep_old || !m.old_marks) return;
  std::wstring kept;
  for (int64_t i = 0; i < s.user.count; ++i) {
    kept += ReadHashRecord(s.user.file, s.user.offset, i);
    kept += L"\r\n";
  }
  LogStep(L"(vEzoruz.UserCache.Build.3a)");
  kept = basHelper2::TrimAtNull(kept);
  size_t a = kept.find_first_not_of(L' ');
  size_t b = kept.find_last_not_of(L' ');
  kept = a == std::wstring::npos ? std::wstring() : kept.substr(a, b - a + 1);
  if (!AppendTempText(kept + L"\r\n\r\n")) errors::Raise(errors::kDeviceIO, GetUserTempCachePath());
}

// The temp list's text, both caches closed first.
std::wstring ReadTempList() {
  LogStep(L"(vEzoruz.UserCache.Build.3)");
  CloseUserCache();
  CloseUserTempCache();
  std::wstring all;
  if (os::FileExists(GetUserTempCachePath())) {
    auto bytes = os::ReadFile(GetUserTempCachePath());
    if (!bytes) errors::Raise(errors::kDeviceIO, GetUserTempCachePath());
    all = text::FromAnsi(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  LogStep(L"(vEzoruz.UserCache.Build.4)");
  return all;
}

// The temp list's marks the new cache takes, after an empty first entry
// (the sort's list starts at 1); lines that are no MD5 text are logged.
std::vector<std::wstring> KeptMarks(const std::wstring& all, int32_t mode, bool checkCore) {
  std::vector<std::wstring> lines = basHelper2::SplitCrLf(all);
  // Line 0 is the empty line every opening writes; it takes no part.
  std::vector<std::wstring> list(1);
  list.reserve(lines.size());
  int32_t rejected = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::wstring& l = lines[i];
    if (l.empty()) continue;
    if (!IsRecordText(l)) {
      ++rejected;
      continue;
    }
    // A file the user declared a threat is never marked clean.
    if (basUserThreatDB::HasUserThreats) {
      std::wstring md5 = l;
      int32_t kind = 0;
      if (basUserThreatDB::FindUserThreatByMD5(md5, kind) >= 0) continue;
    }
    // Mode 1 drops every hash the database now knows, the ones still in the
    // temp list as much as the old cache entries.
    if (mode == 1) {
      std::wstring name;
      int32_t index = -1;
      if (ScanHash(0, l, name, index, checkCore, false)) continue;
    }
    list.push_back(std::move(l));
  }
  if (rejected) {
    errors::SetError(errors::kBadFormat,
                     std::to_wstring(rejected) + L" temp list lines are no MD5 text");
    WriteErrorLog(L"(vEzoruz.UserCache.Build)");
  }
  return list;
}

// The marks from list[1] on, sorted once, each once, as the cache's entries.
std::vector<std::string> SortedUniqueEntries(std::vector<std::wstring> list) {
  threat_db::YieldToMessageLoop();
  LogStep(L"(vEzoruz.UserCache.Build.Pre)");
  const int32_t last = static_cast<int32_t>(list.size()) - 1;
  {
    std::uniform_real_distribution<double> r(0.0, 1.0);
    const int32_t n = last / 2;
    for (int32_t i = 1; i <= n; ++i) {
      int32_t j = n + static_cast<int32_t>(std::nearbyint(r(threat_db::CacheRandom()) * n));
      std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
    }
  }
  cSuperQuickSort sorter;
  sorter.SuperQuickie(list, 1, last);
  LogStep(L"(vEzoruz.UserCache.Build.Post)");
  threat_db::YieldToMessageLoop();
  int32_t kept_count = last >= 1 ? RemoveDuplicates(list, 1, last + 1) : 0;
  if (kept_count == 0) list.clear();  // nothing survived: an empty cache
  LogStep(L"(vEzoruz.UserCache.Build.Dups.Removed)");
  threat_db::YieldToMessageLoop();
  std::vector<std::string> entries;
  entries.reserve(list.size());
  for (const auto& e : list) entries.push_back(text::ToAnsi(e));
  return entries;
}

// The new cache file and its depth in place of the old, the temp list gone,
// both caches open again.
void PutUserCacheInPlace(const std::vector<uint8_t>& file, const HashCacheHeader& header,
                         size_t count, const CleanMarkDepth& depth) {
  auto& s = S();
  LogStep(L"(vEzoruz.UserCache.Build.5)");
  CloseUserCache();
  // The depth goes first and comes back last: a cache found without it
  // counts as marked by the shallowest scan.
  if (os::FileExists(GetUserCacheDepthPath()) && !os::RemoveFile(GetUserCacheDepthPath()))
    errors::Raise(errors::kPathAccess, GetUserCacheDepthPath());
  if (!os::WriteFileReplacing(GetUserCachePath(), file.data(), file.size()))
    errors::Raise(errors::kDeviceIO, GetUserCachePath());
  s.user_depth = depth;
  const std::string depth_text = text::ToAnsi(DepthText(depth, basOwnFiles::ProgramIdentity()));
  if (!os::WriteFileReplacing(GetUserCacheDepthPath(), depth_text.data(), depth_text.size())) {
    errors::SetError(errors::kDeviceIO, GetUserCacheDepthPath());
    WriteErrorLog(L"(vEzoruz.UserCache.Build)");
  }
  KillUserTempCache();
  // Hashes added while the build let messages run are still waiting.
  s.dirty = s.buffer_count > 0;
  s.user_header = header;
  s.user.count = static_cast<int32_t>(count);
  threat_db::ValToInt32(header.Offset, s.user.offset);
  OpenUserCache();
  OpenUserTempCache();
  LogStep(L"(vEzoruz.UserCache.Build.6)");
}

}  // namespace

void BuildUserCache(int32_t mode, bool checkCore) {
  auto& s = S();
  if (!s.dirty && mode == 0) return;
  // The marks waiting are this build's; marks added while it lets messages
  // run start a new set.
  const bool group = s.has_pending;
  const CleanMarkDepth group_depth = s.pending_depth;
  s.has_pending = false;
  try {
    const CacheMerge merge = PlanCacheMerge(group, group_depth);
    // Old entries go to the temp list, so the list alone feeds the new file.
    GatherMarksInTempList(merge);
    // The temp list is deleted only once the new cache is in place, so a failed
    // build loses no hash.
    const std::vector<std::string> entries =
        SortedUniqueEntries(KeptMarks(ReadTempList(), mode, checkCore));
    HashCacheHeader header;
    std::vector<uint8_t> file = AssembleHashCache(entries, threat_db::CacheRandom(), header);
    PutUserCacheInPlace(file, header, entries.size(), merge.depth);
  } catch (...) {
    LogCaught(L"(vEzoruz.UserCache.Build)");
    // The marks stay for a later build, under a depth true of them all.
    if (group) {
      s.pending_depth = s.has_pending ? Meet(s.pending_depth, group_depth) : group_depth;
      s.has_pending = true;
    }
  }
}

void ForgetCleanHash(const std::wstring& md5) {
  if (!S().user.open || !InUserCache(md5)) return;
  S().dirty = true;
  BuildUserCache(0, false);
}

}  // namespace basCoreEngine

int cSuperQuickSort::Compare(const std::wstring& a, const std::wstring& b) {
  // Over the shorter length plus one: the shorter text's end takes part, so a
  // proper prefix sorts first.
  size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    if (a[k] != b[k]) return static_cast<uint32_t>(a[k]) < static_cast<uint32_t>(b[k]) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void cSuperQuickSort::SuperQuickie(std::vector<std::wstring>& SortElems, int32_t xFrom,
                                   int32_t xThru) {
  if (xFrom < 0) xFrom = 0;
  if (xThru >= static_cast<int32_t>(SortElems.size()))
    xThru = static_cast<int32_t>(SortElems.size()) - 1;
  while (xFrom < xThru) {
    std::wstring pivot = std::move(SortElems[static_cast<size_t>(xFrom)]);
    int32_t lo = xFrom, hi = xThru;
    // The hole starts at lo; entries move into it, never copies of texts.
    for (;;) {
      while (lo < hi && Compare(SortElems[static_cast<size_t>(hi)], pivot) >= 0) --hi;
      if (lo == hi) break;
      SortElems[static_cast<size_t>(lo)] = std::move(SortElems[static_cast<size_t>(hi)]);
      ++lo;
      while (lo < hi && Compare(SortElems[static_cast<size_t>(lo)], pivot) <= 0) ++lo;
      if (lo == hi) break;
      SortElems[static_cast<size_t>(hi)] = std::move(SortElems[static_cast<size_t>(lo)]);
      --hi;
    }
    SortElems[static_cast<size_t>(lo)] = std::move(pivot);
    // The smaller part by recursion, the larger in this call.
    if (lo - xFrom < xThru - lo) {
      SuperQuickie(SortElems, xFrom, lo - 1);
      xFrom = lo + 1;
    } else {
      SuperQuickie(SortElems, lo + 1, xThru);
      xThru = lo - 1;
    }
  }
}
