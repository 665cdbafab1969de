/*
 * Keeps the registry that lists the database groups, their cache files and their sources. Loading
 * parses the stored file or, failing that, builds and saves a default; both leave enciphered texts
 * in the global registry. InitThreatDBRegistry then deciphers them, drops groups with bad texts or
 * names, and turns bare names into full paths. Writing and parsing share the same field lists, so
 * the two directions keep one layout.
 */
#include "detection/threat_db_registry.h"

#include "detection/threat_db_support.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/record_codec.h"

namespace basThreatDBCacheFile {

// Its texts change form in place: enciphered after loading or saving the default, plain with full
// paths after InitThreatDBRegistry.
ThreatDBRegistryRecord ThreatDBRegistry;

namespace {

using threat_db::KeyRole;

constexpr uint32_t kMinGroupBytes = 30;   // a group of empty texts and no sources
constexpr uint32_t kMinSourceBytes = 12;  // a source of empty texts

// The error is set first because WriteErrorLog is handed only the tag, not the description.
void LogFailure(std::wstring_view tag, std::wstring_view what) {
  errors::SetError(errors::kBadFormat, what);
  basCoreEngine::WriteErrorLog(tag);
}

// All four parameters have the same type, so the compiler will not notice a swapped file and
// version; keep the order name, file, version, date.
ThreatDBSourceRecord Source(const wchar_t* name, const wchar_t* file, const wchar_t* version,
                            const wchar_t* date) {
  ThreatDBSourceRecord s;
  s.Name = name;
  s.File = file;
  s.Version = version;
  s.Date = date;
  return s;
}

ThreatDBGroupRecord Group(int32_t type, const wchar_t* cache,
                          std::vector<ThreatDBSourceRecord> src) {
  ThreatDBGroupRecord g;
  // Counted before src is moved from, so that FileCount agrees with Sources.
  g.FileCount = static_cast<int32_t>(src.size());
  g.GroupType = type;
  g.CacheFile = cache;
  g.Sources = std::move(src);
  return g;
}

// Deciphers one group's texts into a copy; false when a text is not valid cipher text.
// Element count of a one-dimensional array from index 0 (none for an array
// never sized); any other shape fails the record.
uint32_t OneDimension(RecordReader& rd, uint64_t min_element_bytes) {
  auto dims = rd.ArrayHeader(min_element_bytes);
  if (rd.failed() || dims.empty()) return 0;
  if (dims.size() != 1 || dims[0].lower != 0) {
    rd.Fail();
    return 0;
  }
  return dims[0].count;
}

// Works on a copy, so a failure halfway leaves the group as it was instead of half deciphered.
// FileCount must already be within Sources, which ClampCounts sees to.
bool DecipherGroup(ThreatDBGroupRecord& g) {
  ThreatDBGroupRecord c = g;
  if (!threat_db::DecryptText(g.CacheFile, KeyRole::kRegistry, c.CacheFile)) return false;
  for (int32_t k = 0; k < c.FileCount; ++k) {
    auto& s = c.Sources[static_cast<size_t>(k)];
    if (!threat_db::DecryptText(s.File, KeyRole::kRegistry, s.File) ||
        !threat_db::DecryptText(s.Name, KeyRole::kRegistry, s.Name) ||
        !threat_db::DecryptText(s.Date, KeyRole::kRegistry, s.Date) ||
        !threat_db::DecryptText(s.Version, KeyRole::kRegistry, s.Version))
      return false;
  }
  g = std::move(c);
  return true;
}

// Keeps count and array in step. The next group slides into index, so a caller's loop must not
// advance after a drop, and references to groups from index onwards are no longer valid.
void DropGroup(ThreatDBRegistryRecord& r, int32_t index) {
  r.Groups.erase(r.Groups.begin() + index);
  --r.GroupCount;
}

// Counts larger than the arrays (or negative) are cut to what exists, so no
// loop over the groups or sources reaches past them.
void ClampCounts(ThreatDBRegistryRecord& r) {
  int32_t groups = static_cast<int32_t>(r.Groups.size());
  if (r.GroupCount < 0 || r.GroupCount > groups) {
    LogFailure(L"(ThreatDBCacheBaseFile.Init)", L"GroupCount=" + std::to_wstring(r.GroupCount));
    // With 5 groups stored, a count of 9 becomes 5 and -1 becomes 0. A count below the array size
    // is kept, and the groups beyond it are not visited.
    r.GroupCount = r.GroupCount < 0 ? 0 : groups;
  }
  for (int32_t i = 0; i < r.GroupCount; ++i) {
    auto& g = r.Groups[static_cast<size_t>(i)];
    int32_t n = static_cast<int32_t>(g.Sources.size());
    if (g.FileCount < 0 || g.FileCount > n) {
      LogFailure(L"(ThreatDBCacheBaseFile.Init)",
                 L"Group " + std::to_wstring(i) + L" FileCount=" + std::to_wstring(g.FileCount));
      g.FileCount = g.FileCount < 0 ? 0 : n;
    }
  }
}

}  // namespace

// Accepts only names that stay in the folder later put in front of them. The colon rules out drive
// prefixes such as "C:x"; two dots in a row are refused anywhere, so "a..b" fails too.
bool IsBareFileName(std::wstring_view name) {
  if (name.empty()) return false;
  if (name.find_first_of(L"\\/:") != std::wstring_view::npos) return false;
  return name.find(L"..") == std::wstring_view::npos;
}

std::wstring GetThreatDBRegistryPath() { return DataFolder() + L"KorvantaCore.kcb"; }

ThreatDBRegistryRecord DefaultThreatDBRegistry(const std::wstring& created) {
  ThreatDBRegistryRecord r;
  r.Title = L"Korvanta Threat DB Base";
  r.Version = L"1.11";
  r.Created = created;
  // Must equal the number of groups added below: a smaller value would leave the last ones
  // unvisited. The order of the groups is also the order in which a hash is searched.
  r.GroupCount = 5;
  r.Groups.push_back(
      Group(kThreatDBFix, L"", {Source(L"KorvantaFix", L"KorvantaFix.ktf", L"", L"")}));
  r.Groups.push_back(
      Group(kThreatDBCore, L"KorvantaCore1.kcf",
            {Source(L"KorvantaCore", L"KorvantaCore.ktf", L"144500", L"2008-6-12 12:49:12")}));
  r.Groups.push_back(
      Group(kThreatDBCore, L"KorvantaCore2.kcf",
            {Source(L"KorvantaCore1", L"KorvantaCore1.ktf", L"200000", L"2008-6-12 12:49:12")}));
  r.Groups.push_back(
      Group(kThreatDBUpdate, L"KorvantaCore3.kcf",
            {Source(L"KorvantaUpdate", L"KorvantaUpdate.ktf", L"24470", L"2008-8-2 15:20:27"),
             Source(L"KorvantaUpdate1", L"KorvantaUpdate1.ktf", L"66000", L"2008-8-4 15:50:30")}));
  r.Groups.push_back(
      Group(kThreatDBPattern, L"KorvantaCore4.kcf",
            {Source(L"KorvantaExtension", L"KorvantaExtension.ktf", L"3", L"2008-1-17 21:50")}));
  return r;
}

// The counterpart of DecipherGroup: both must cover the same five texts with the same key role.
// Title, Version and Created stay plain.
void EncipherThreatDBRegistry(ThreatDBRegistryRecord& r) {
  int32_t groups = std::min<int32_t>(r.GroupCount, static_cast<int32_t>(r.Groups.size()));
  for (int32_t i = 0; i < groups; ++i) {
    auto& g = r.Groups[static_cast<size_t>(i)];
    g.CacheFile = threat_db::EncryptText(g.CacheFile, KeyRole::kRegistry);
    int32_t files = std::min<int32_t>(g.FileCount, static_cast<int32_t>(g.Sources.size()));
    for (int32_t k = 0; k < files; ++k) {
      auto& s = g.Sources[static_cast<size_t>(k)];
      s.File = threat_db::EncryptText(s.File, KeyRole::kRegistry);
      s.Name = threat_db::EncryptText(s.Name, KeyRole::kRegistry);
      s.Date = threat_db::EncryptText(s.Date, KeyRole::kRegistry);
      s.Version = threat_db::EncryptText(s.Version, KeyRole::kRegistry);
    }
  }
}

// The stored fields, before the groups, before a group's sources, and of a source.
constexpr auto kRegistryHead = [](auto& io, auto& r) {
  io(r.Title);
  io(r.Version);
  io(r.Reserved1);
  io(r.Reserved2);
  io(r.GroupCount);
};
constexpr auto kGroupHead = [](auto& io, auto& g) {
  io(g.FileCount);
  io(g.GroupType);
  io(g.Rebuild);
  io(g.CacheFile);
  io(g.CacheHandle);
  io(g.RecordOffset);
  io(g.MaxVersion);
  io(g.MaxDate);
  io(g.RecordCount);
};
constexpr auto kSourceFields = [](auto& io, auto& s) {
  io(s.Name);
  io(s.File);
  io(s.Version);
  io(s.Date);
  io(s.Reserved);
};

std::vector<uint8_t> SerializeThreatDBRegistry(const ThreatDBRegistryRecord& r) {
  RecordWriter w;
  WriteFields(w, r, kRegistryHead);
  // The array headers carry the real vector sizes, not GroupCount or FileCount, so the reader
  // finds every element even where those counts differ.
  w.ArrayHeader(static_cast<uint32_t>(r.Groups.size()));
  for (const auto& g : r.Groups) {
    WriteFields(w, g, kGroupHead);
    w.ArrayHeader(static_cast<uint32_t>(g.Sources.size()));
    for (const auto& s : g.Sources) WriteFields(w, s, kSourceFields);
  }
  w.Text(r.Created);
  return w.Take();
}

// Fills a local registry and moves it to out only when no read has failed, so out stays untouched
// on failure. The stored counts are taken as they are; ClampCounts checks them against the arrays
// later.
bool ParseThreatDBRegistry(ByteView bytes, ThreatDBRegistryRecord& out) {
  RecordReader rd(bytes);
  ThreatDBRegistryRecord r;
  ReadFields(rd, r, kRegistryHead);
  uint32_t groups = OneDimension(rd, kMinGroupBytes);
  for (uint32_t i = 0; i < groups && !rd.failed(); ++i) {
    ThreatDBGroupRecord g;
    ReadFields(rd, g, kGroupHead);
    uint32_t sources = OneDimension(rd, kMinSourceBytes);
    for (uint32_t k = 0; k < sources && !rd.failed(); ++k) {
      ThreatDBSourceRecord s;
      ReadFields(rd, s, kSourceFields);
      g.Sources.push_back(std::move(s));
    }
    // Run-time fields never come from a file: a stored handle would pose as an open cache.
    g.Rebuild = false;
    g.CacheHandle = 0;
    r.Groups.push_back(std::move(g));
  }
  r.Created = rd.Text();
  if (rd.failed()) return false;
  out = std::move(r);
  return true;
}

void LoadThreatDBRegistry() {
  std::wstring path = GetThreatDBRegistryPath();
  if (os::FileExists(path)) {
    // Cleared before reading, so a default built after a failed parse takes blank reserved values
    // and not those of an earlier load.
    ThreatDBRegistry = ThreatDBRegistryRecord();
    auto bytes = os::ReadFile(path);
    if (!bytes || !ParseThreatDBRegistry(ByteView(*bytes), ThreatDBRegistry)) {
      LogFailure(L"(ThreatDBCacheBaseFile.Load)", L"Unreadable registry: " + path);
      SaveDefaultThreatDBRegistry();
    }
  } else {
    SaveDefaultThreatDBRegistry();
  }
  // Both paths arrive here with enciphered texts, so one initialisation serves a loaded and a
  // default registry.
  InitThreatDBRegistry();
}

void SaveDefaultThreatDBRegistry() {
  ThreatDBRegistryRecord d = DefaultThreatDBRegistry(os::GeneralDateText(os::Now()));
  d.Reserved1 = ThreatDBRegistry.Reserved1;
  d.Reserved2 = ThreatDBRegistry.Reserved2;
  // Enciphered before it becomes the global registry, so memory and file hold the same form.
  // InitThreatDBRegistry has to follow before the names can be used. A failed write is only
  // logged, and the default stays in use.
  EncipherThreatDBRegistry(d);
  ThreatDBRegistry = std::move(d);
  auto bytes = SerializeThreatDBRegistry(ThreatDBRegistry);
  std::wstring path = GetThreatDBRegistryPath();
  if (!os::WriteFileReplacing(path, bytes.data(), bytes.size()))
    LogFailure(L"(ThreatDBCacheBaseFile.Save)", L"Cannot write " + path);
}

void DecipherThreatDBRegistry() {
  auto& r = ThreatDBRegistry;
  ClampCounts(r);
  // i moves on only after a success. If groups 1 and 2 are both bad, both are logged as group 1,
  // because the second has moved up by then.
  for (int32_t i = 0; i < r.GroupCount;) {
    if (DecipherGroup(r.Groups[static_cast<size_t>(i)])) {
      ++i;
      continue;
    }
    LogFailure(L"(ThreatDBCacheBaseFile.Init)",
               L"Group " + std::to_wstring(i) + L" holds a text that cannot be deciphered");
    DropGroup(r, i);
  }
}

void InitThreatDBRegistry() {
  DecipherThreatDBRegistry();
  auto& r = ThreatDBRegistry;
  for (int32_t i = 0; i < r.GroupCount;) {
    auto& g = r.Groups[static_cast<size_t>(i)];
    // The fix group has no cache; every other name must stay inside its folder.
    bool ok = g.CacheFile.empty() ? g.GroupType == kThreatDBFix : IsBareFileName(g.CacheFile);
    // An empty source name is allowed and stays empty; the first name that is not bare ends the
    // loop and costs the whole group.
    for (int32_t k = 0; ok && k < g.FileCount; ++k) {
      const auto& f = g.Sources[static_cast<size_t>(k)].File;
      ok = f.empty() || IsBareFileName(f);
    }
    if (!ok) {
      LogFailure(L"(ThreatDBCacheBaseFile.Init)",
                 L"Group " + std::to_wstring(i) + L" names a file that is not a bare file name");
      DropGroup(r, i);
      continue;
    }
    // Folders are added only after every name of the group has passed, since a full path would
    // fail the bare-name test. For the same reason this function must run just once per load.
    if (!g.CacheFile.empty()) g.CacheFile = ConfigFolder() + g.CacheFile;
    for (int32_t k = 0; k < g.FileCount; ++k) {
      auto& f = g.Sources[static_cast<size_t>(k)].File;
      if (!f.empty()) f = DataFolder() + f;
    }
    ++i;
  }
}

}  // namespace basThreatDBCacheFile
