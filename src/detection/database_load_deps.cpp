// In-memory stand-ins for the services of database_load_deps.h whose owners
// have not landed yet. They keep the documented behaviour the scanner relies
// on (closed caches answer false, the buffer flushes at 2000 entries) and no
// more.
#include "detection/database_load_deps.h"

#include <algorithm>
#include <set>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basDefender {

ProgramSwitches& Switches() {
  static ProgramSwitches switches;
  return switches;
}

void ParseCommandLine(std::wstring_view command_line) {
  auto has = [&](std::wstring_view s) {
    return text::FindNoCase(command_line, s) != std::wstring_view::npos;
  };
  basCoreEngine::SetDebugMode(has(L"/DebugMode"));
  ProgramSwitches& w = Switches();
  w.DetailLog = has(L"/DetailLog");
  w.NoRecoverInfectedFiles = has(L"/NoRecoverInfectedFiles");
  w.ForcePHOnly = has(L"/ForcePHOnly");
  w.ForceNoCache = has(L"/ForceNoCache");
  w.NoDavazezDetect = has(L"/NoDavazezDetect");
  w.NoPEStreams = has(L"/NoPEStreams");
}

}  // namespace basDefender

namespace basCoreEngine {
namespace {

struct CleanCaches {
  std::set<std::wstring> system_hashes, user_hashes;
  bool open = false;
  std::vector<std::wstring> buffer = std::vector<std::wstring>(kCleanHashBufferSize);
  int32_t count = 0;
  bool dirty = false;
  std::function<void(const std::vector<std::wstring>&)> sink;
};

CleanCaches& Caches() {
  static CleanCaches c;
  return c;
}

}  // namespace

bool InSystemCache(const std::wstring& md5) {
  return Caches().open && Caches().system_hashes.count(md5) > 0;
}
bool InUserCache(const std::wstring& md5) {
  return Caches().open && Caches().user_hashes.count(md5) > 0;
}
bool SystemCacheOpen() { return Caches().open && !Caches().system_hashes.empty(); }
bool UserCacheOpen() { return Caches().open && !Caches().user_hashes.empty(); }
void LoadHashCaches() { Caches().open = true; }
void CloseHashCaches() { Caches().open = false; }

void FlushUserTempCache() {
  CleanCaches& c = Caches();
  if (c.count < 1) return;
  std::vector<std::wstring> filled(c.buffer.begin(), c.buffer.begin() + c.count);
  if (c.sink) c.sink(filled);
  c.buffer.assign(kCleanHashBufferSize, std::wstring());
  c.count = 0;
}

void AddCleanHash(const std::wstring& md5) {
  CleanCaches& c = Caches();
  if (c.count < 0 || c.count >= kCleanHashBufferSize) c.count = 0;
  c.buffer[c.count] = md5;
  ++c.count;
  if (c.count >= kCleanHashBufferSize) FlushUserTempCache();
  c.dirty = true;
}

int32_t CleanHashBufferCount() { return Caches().count; }
bool UserCacheDirty() { return Caches().dirty; }
void BuildUserCache(int32_t, bool) {}

void LoadThreatTypeConfig(bool) {}
std::wstring GetHarmSiteCachePath() { return ConfigFolder() + L"KorvantaSites.kcf"; }
void BuildHarmSiteCache() {}
void LoadHarmSiteCache() {}

std::wstring ScanStateINIPath() { return ConfigFolder() + L"KorvantaScan.cfg"; }

cINI& ScanStateINI() {
  static cINI ini;
  ini.SetSystem(false);
  ini.SetPath(ScanStateINIPath());
  ini.SetSection(L"KorvantaScan");
  ini.SetDefault(L"");
  return ini;
}

void StandInSetCleanCaches(std::vector<std::wstring> system_md5s,
                           std::vector<std::wstring> user_md5s) {
  Caches().system_hashes = std::set<std::wstring>(system_md5s.begin(), system_md5s.end());
  Caches().user_hashes = std::set<std::wstring>(user_md5s.begin(), user_md5s.end());
}

void StandInSetFlushSink(std::function<void(const std::vector<std::wstring>&)> sink) {
  Caches().sink = std::move(sink);
}

}  // namespace basCoreEngine
