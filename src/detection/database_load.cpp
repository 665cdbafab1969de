#include "detection/database_load.h"

#include <algorithm>
#include <tuple>

#include "detection/database_load_deps.h"
#include "detection/extension_plugin.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "detection/threat_db_types.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_ops.h"
#include "foundation/file_search.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {
namespace {

ThreatDBRegistryRecord& Registry() { return basThreatDBCacheFile::ThreatDBRegistry; }

std::function<void(const std::wstring&)>& FailureHandler() {
  static std::function<void(const std::wstring&)> handler;
  return handler;
}

// What the last pass found wrong (the first failure only).
std::wstring g_load_failure;
// The heuristic-only switch was switched on by a pass (not by the command
// line), so a pass that opens the caches may switch it off again.
bool g_ph_only_by_pass = false;

void NoteFailure(const std::wstring& description) {
  if (g_load_failure.empty()) g_load_failure = description.empty() ? L"?" : description;
}

void LogStep(const std::wstring& tag) {
  errors::ClearError();
  WriteErrorLog(tag, false);
}

std::wstring FileNamePart(const std::wstring& path) { return FileFuncs().GetFileName(path); }

bool IsWholeNumber(std::wstring_view s) {
  if (s.empty() || s.size() > 18) return false;
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// "2008-6-12 12:49:12", "2008/1/17 21:50" or a date alone.
bool IsDateText(std::wstring_view s) {
  int32_t part[6] = {0, 0, 0, 0, 0, 0};
  size_t n = 0, i = 0, digits = 0;
  while (i < s.size() && s[i] == L' ') ++i;
  for (; i <= s.size(); ++i) {
    wchar_t c = i < s.size() ? s[i] : L'\0';
    if (c >= L'0' && c <= L'9') {
      if (++digits > 4 || n >= 6) return false;
      part[n] = part[n] * 10 + (c - L'0');
      continue;
    }
    if (digits == 0) return false;
    digits = 0;
    ++n;
    const bool dateSep = n < 3 && (c == L'-' || c == L'/');
    const bool gap = n == 3 && c == L' ';
    const bool timeSep = n > 3 && n < 6 && c == L':';
    if (c == L'\0') break;
    if (!dateSep && !gap && !timeSep) return false;
  }
  if (n != 3 && n != 5 && n != 6) return false;
  return part[0] >= 100 && part[1] >= 1 && part[1] <= 12 && part[2] >= 1 && part[2] <= 31 &&
         part[3] < 24 && part[4] < 60 && part[5] < 60;
}

std::wstring StoredVersion(const ThreatDBSourceRecord& s) {
  cINI& ini = PointedScanStateINI();
  ini.SetKey(s.Name + L".Version");
  return ini.Value();
}

void WriteStoredVersion(const ThreatDBSourceRecord& s) {
  cINI& ini = PointedScanStateINI();
  ini.SetKey(s.Name + L".Version");
  ini.SetValue(s.Version);
  ini.SetKey(s.Name + L".LastUpdate");
  ini.SetValue(s.Date);
}

bool SourceIsNewer(const ThreatDBGroupRecord& g) {
  for (int32_t k = 0; k < g.FileCount && k < static_cast<int32_t>(g.Sources.size()); ++k)
    if (IsOlderDBVersion(StoredVersion(g.Sources[k]), g.Sources[k].Version)) return true;
  return false;
}

// A missing source is no failure (its group is simply not searched); one
// that is there but cannot be read, or reads as no database (no header with
// a date: damaged bytes may still inflate to something), is.
void NoteUnreadSource(const std::wstring& file, bool readWhole, const ThreatDBFileHeader& header) {
  if (!os::FileExists(file)) return;
  if (!readWhole) {
    const std::wstring why = errors::Current().description;
    NoteFailure(file + L": " + (why.empty() ? L"the file cannot be read" : why));
  } else if (!IsDateText(header.Date)) {
    NoteFailure(file + L": the file holds no database header");
  }
}

// Reads the group's sources into its array; true when one of them counts as
// loaded data (records, and a header date that is a date).
bool LoadGroupSources(int32_t index, ThreatDBGroupRecord& g, ThreatDBRecords& arr) {
  bool loaded = false;
  const bool fix = g.GroupType == kThreatDBFix;
  for (int32_t k = 0; k < g.FileCount && k < static_cast<int32_t>(g.Sources.size()); ++k) {
    ThreatDBFileHeader header;
    bool readWhole = false;
    errors::ClearError();
    if (!LoadThreatDBFile(arr, g.Sources[k].File, true, header, &readWhole)) {
      // A source read whole that holds no records yet is current too: without
      // its version stored it would count as newer at every start, and an
      // empty fix list would then rebuild the MD5 caches each time.
      if (readWhole && IsDateText(header.Date))
        WriteStoredVersion(g.Sources[k]);
      NoteUnreadSource(g.Sources[k].File, readWhole, header);
      continue;
    }
    if (arr.items.empty() || !IsDateText(header.Date)) {
      NoteUnreadSource(g.Sources[k].File, readWhole, header);
      continue;
    }
    std::wstring n = std::to_wstring(index);
    LogStep(L"(ThreatDBs.Load." + n + (fix ? L".b)" : L".a)"));
    SortThreatRecords(arr, 0, static_cast<int32_t>(arr.items.size()) - 1);
    LogStep(L"(ThreatDBs.Load." + n + (fix ? L".c)" : L".b)"));
    WriteStoredVersion(g.Sources[k]);
    loaded = true;
  }
  return loaded;
}

}  // namespace

bool IsOlderDBVersion(std::wstring_view stored, std::wstring_view published) {
  if (IsWholeNumber(stored) && IsWholeNumber(published))
    return std::stoll(std::wstring(stored)) < std::stoll(std::wstring(published));
  return stored < published;
}

namespace {
// The target exists and is at least as new as the source.
bool CopyIsCurrent(const std::wstring& source, const std::wstring& target) {
  auto key = [](const os::LocalTime& t) {
    return std::tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  };
  auto s = file_ops::LastWriteLocalTime(source);
  auto t = file_ops::LastWriteLocalTime(target);
  return s && t && key(*s) <= key(*t);
}

// The harm-site cache is compiled again when it is missing or asked for, and
// when the list was written after it: a list an update put in place reaches
// its cache at the next load, whichever way the update ended.
bool HarmSiteCacheIsStale(bool forced) {
  const std::wstring list = GetHarmSiteListPath(), cache = GetHarmSiteCachePath();
  if (forced || !os::FileExists(cache)) return true;
  return os::FileExists(list) && !CopyIsCurrent(list, cache);
}
}  // namespace

void MoveFileToFolder(const std::wstring& path, const std::wstring& folder) {
  try {
    std::wstring target = folder + FileNamePart(path);
    if (!os::FileExists(path)) return;
    if (FileFuncs().MoveFile(path, target) == kFileOpDone) return;
    // A read-only program folder keeps its files: use a copy, refreshed only
    // when the program folder's file is newer, so an updated database in the
    // data folder is not overwritten by the shipped one at every start.
    if (CopyIsCurrent(path, target)) return;
    if (!FileFuncs().CopyFileToFile(path, target, true))
      errors::Raise(errors::kPathAccess, L"Cannot move " + path + L" to " + target);
  } catch (...) {
    LogCaught(L"(Init.MoveFile)", true);
  }
}

std::vector<std::wstring> DatabaseFileNames() {
  std::vector<std::wstring> names = {L"KorvantaCore.kcb"};
  auto& r = Registry();
  for (int32_t i = 0; i < r.GroupCount && i < static_cast<int32_t>(r.Groups.size()); ++i) {
    const auto& g = r.Groups[i];
    for (int32_t k = 0; k < g.FileCount && k < static_cast<int32_t>(g.Sources.size()); ++k)
      names.push_back(FileNamePart(g.Sources[k].File));
    // The fix group has no cache file; an empty name names nothing.
    if (!g.CacheFile.empty()) names.push_back(FileNamePart(g.CacheFile));
  }
  for (const wchar_t* name :
       {L"KorvantaCore.kft", L"KorvantaCore.ktc", L"KorvantaCore.kri", L"KorvantaCore.kph",
        L"KorvantaCore.kex", L"KorvantaCore.kpd", L"KorvantaUpdate.ktx", L"KorvantaCore.khs",
        L"KorvantaCore.ksc", L"KorvantaExtension.kpv"})
    names.push_back(name);
  std::erase(names, std::wstring());
  return names;
}

void MoveDatabaseFiles() {
  const std::wstring from = basHelper2::GetDataFolder() + L"\\";
  const std::wstring to = DataFolder();
  if (to.empty() || text::EqualsNoCase(from, to)) return;
  for (const std::wstring& name : DatabaseFileNames()) MoveFileToFolder(from + name, to);
  cSearchCore search;
  search.SetReturnArrary(true);
  search.SetFileIndex(0);
  search.SearchForFilesEx(basHelper2::GetDataFolder(), false, L"KorvantaExtension*.kpi", L"");
  for (int32_t i = search.FileIndex(); i < search.FoundFileCount(); ++i) {
    std::wstring f = search.FoundFile(i);
    if (!f.empty()) MoveFileToFolder(f, to);
  }
}

bool ThreatDBFileExists(int32_t groupType) {
  try {
    auto& r = Registry();
    for (int32_t i = 0; i < r.GroupCount && i < static_cast<int32_t>(r.Groups.size()); ++i) {
      const auto& g = r.Groups[i];
      if (g.GroupType != groupType) continue;
      for (int32_t k = 0; k < g.FileCount && k < static_cast<int32_t>(g.Sources.size()); ++k)
        if (os::FileExists(g.Sources[k].File)) return true;
    }
  } catch (...) {
    LogCaught(L"(Core.ThreatDB.File.Exists)Type=" + std::to_wstring(groupType), true);
  }
  return false;
}

void LoadDefinitions() {
  try {
    if (ThreatDBFileExists(kThreatDBCore)) {
      CoreRecords.Reset();
      PatternRecords.Reset();
      const bool ran = LoadThreatDBs(false, false);
      if (!IsThreatDBLoaded()) LogStep(L"数据库格式错误：1");
      // A failed pass is this load's failure: the user is told below.
      if (!ran) errors::Raise(errors::kBadFormat, g_load_failure);
    } else {
      LogStep(L"数据库丢失：0");
    }
  } catch (...) {
    LogCaught(L"(Definitions.Load)");
    // The engine only logs; the window side, through its handler, shows it.
    const std::wstring description = errors::Current().description;
    if (FailureHandler()) FailureHandler()(description);
  }
}

void SetDefinitionsFailureHandler(std::function<void(const std::wstring&)> handler) {
  FailureHandler() = std::move(handler);
}

std::wstring DefinitionsFailureMessage(const std::wstring& description) {
  return L"在加载数据库的过程中出现严重错误：" + description;
}

const std::wstring& ThreatDBsLoadFailure() { return g_load_failure; }

void FollowCacheState(bool cachesOpen) {
  // Without a cache the scanner keeps away from the pattern look-up; once a
  // pass opens them again it uses them, unless the command line said no.
  bool& phOnly = CommandLineScanSwitches().ForcePHOnly;
  if (!cachesOpen) {
    if (!phOnly) g_ph_only_by_pass = true;
    phOnly = true;
  } else if (g_ph_only_by_pass) {
    phOnly = false;
    g_ph_only_by_pass = false;
  }
}

bool LoadThreatDBs(bool forceHarmSiteRebuild, bool checkCore) {
  g_load_failure.clear();
  try {
    LogStep(L"(ThreatDBs.Load.Pre)");
    MoveDatabaseFiles();
    basThreatDBCacheFile::LoadThreatDBRegistry();
    MoveDatabaseFiles();
    auto& r = Registry();
    const int32_t groups = std::min<int32_t>(r.GroupCount, static_cast<int32_t>(r.Groups.size()));

    // Decide the rebuilds first. A newer fix list changes what the MD5 caches
    // leave out, so it rebuilds them as well.
    bool fixNewer = false;
    for (int32_t i = 0; i < groups; ++i) {
      auto& g = r.Groups[i];
      g.Rebuild = false;
      if (g.GroupType == kThreatDBFix) {
        fixNewer = fixNewer || SourceIsNewer(g);
        continue;
      }
      g.Rebuild = SourceIsNewer(g) || g.CacheFile.empty() || !os::FileExists(g.CacheFile);
    }
    if (fixNewer)
      for (int32_t i = 0; i < groups; ++i)
        if (r.Groups[i].GroupType == kThreatDBCore || r.Groups[i].GroupType == kThreatDBUpdate)
          r.Groups[i].Rebuild = true;

    // The fix list is read before any MD5 group so that every MD5 cache built
    // in this pass leaves its signatures out; its sources stay on disk.
    bool loadedData = false;
    FixRecords.Reset();
    for (int32_t i = 0; i < groups; ++i)
      if (r.Groups[i].GroupType == kThreatDBFix)
        loadedData = LoadGroupSources(i, r.Groups[i], FixRecords) || loadedData;

    for (int32_t i = 0; i < groups; ++i) {
      auto& g = r.Groups[i];
      LogStep(L"(ThreatDBs.Load." + std::to_wstring(i) + L".a)");
      if (g.GroupType == kThreatDBFix || !g.Rebuild) continue;
      ThreatDBRecords* arr = RecordArrayOf(g.GroupType);
      if (!arr) continue;
      CloseDBCaches();
      g.CacheHandle = 0;
      arr->Reset();
      os::RemoveFile(g.CacheFile);
      loadedData = LoadGroupSources(i, g, *arr) || loadedData;
      if (loadedData) BuildDBCache(g.GroupType, i);
    }
    FixRecords.Release();

    LoadDBCacheHeaders();
    errors::ClearError();
    OpenDBCaches();
    SetThreatDBLoaded(true);
    if (!DBCachesOpen()) {
      const std::wstring why = errors::Current().description;
      NoteFailure(why.empty() ? L"the compiled signature caches cannot be opened" : why);
    }
    FollowCacheState(DBCachesOpen());

    LogStep(L"(ThreatDBs.Load.PreUserCache)");
    if (loadedData) {
      LoadHashCaches();
      BuildUserCache(1, checkCore);
    }
    LoadHashCaches();
    LoadThreatTypeConfig(true);
    LoadVerifiedPluginHashes();

    LogStep(L"(ThreatDBs.Load.PreHarmsiteCache)");
    if (HarmSiteCacheIsStale(forceHarmSiteRebuild)) BuildHarmSiteCache();
    LoadHarmSiteCache();
    LogStep(L"(ThreatDBs.Load.Post)");
  } catch (...) {
    LogCaught(L"(ThreatDBs.Load)");
    NoteFailure(errors::Current().description);
  }
  return g_load_failure.empty();
}

}  // namespace basCoreEngine
