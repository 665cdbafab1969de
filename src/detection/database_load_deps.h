// Services the load pass, the option transfer and the scanner use from areas
// that have not landed yet: the program-wide command-line switches, the
// known-clean hash caches with their clean-hash buffer, the scan settings
// record, the scan-state settings file and the load steps of the threat-type
// file and the harmful-site cache. The names are those the owning modules
// declare; database_load_deps.cpp holds small in-memory stand-ins that go away
// when the owners land (this header then includes their headers instead).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ini.h"

namespace basDefender {
// Program-wide switches of the command line ("/DetailLog" ...), letter case
// ignored. DebugMode itself lives with the error log.
struct ProgramSwitches {
  bool DetailLog = false;
  bool NoRecoverInfectedFiles = false;
  bool ForcePHOnly = false;
  bool ForceNoCache = false;
  bool NoDavazezDetect = false;
  bool NoPEStreams = false;
};
ProgramSwitches& Switches();
// Sets every switch (and the debug flag) from a command line.
void ParseCommandLine(std::wstring_view command_line);
}  // namespace basDefender

// Switches are 16-bit: -1 on, 0 off. Sizes count units of 2 MiB.
struct ScanSettingsRecord {
  int32_t ScanStrategyLevel = 0;
  int32_t Unused1 = 0;
  std::wstring Unused2;
  int16_t Recursive = 0;
  int16_t CleanRelated = 0;
  int16_t CleanInfected = 0;
  int16_t IdentifyFileFormat = 0;
  int16_t ScanPEResources = 0;
  int16_t ScanPEStreams = 0;
  int16_t ScanNTFSStreams = 0;
  int16_t ScanHiddenObject = 0;
  int16_t UseDavazezDetect = 0;
  int16_t SelfExtractExe = 0;
  int16_t PackagePassword = 0;
  int32_t ProvocativeHeuristic = 0;
  int16_t IncludeEML = 0;
  int16_t IncludeMailbox = 0;
  int16_t IncludeHTMLScript = 0;
  int16_t IncludeCHM = 0;
  int16_t IncludeMSI = 0;
  int16_t IncludeISO = 0;
  int16_t IncludeShortcut = 0;
  int16_t IgnoreCorruptedFile = 0;
  int16_t IgnorePackedFile = 0;
  int16_t IdentifyUnknownPackedPE = 0;
  int16_t AddCorruptedFileToExclude = 0;
  int32_t PackageLargestFileSize = 0;
  int32_t MD5LargestFileSize = 0;
  int32_t MaxPackageDepth = 0;
  int32_t FoundAction = 0;
  int32_t FailedAction = 0;
  int32_t ThreatUnifiedTypes = 0;
};

namespace basCoreEngine {
constexpr int32_t kCleanHashBufferSize = 2000;

// Known-clean caches: the system cache (files below the Windows folder) and the
// user cache. Look-ups answer false while a cache is closed.
bool InSystemCache(const std::wstring& md5);
bool InUserCache(const std::wstring& md5);
bool SystemCacheOpen();
bool UserCacheOpen();
void LoadHashCaches();
void CloseHashCaches();
// Writes the buffered clean hashes out and empties the buffer.
void FlushUserTempCache();
// The scanner's step for a file scanned clean: buffer the MD5, flush when full.
void AddCleanHash(const std::wstring& md5);
int32_t CleanHashBufferCount();
bool UserCacheDirty();
void BuildUserCache(int32_t mode, bool checkCore);

// Load steps of the threat-type file and the harmful-site cache.
void LoadThreatTypeConfig(bool reload);
std::wstring GetHarmSiteCachePath();
void BuildHarmSiteCache();
void LoadHarmSiteCache();

// The scan-state settings file "KorvantaScan.cfg" (configuration folder),
// section "KorvantaScan".
cINI& ScanStateINI();
std::wstring ScanStateINIPath();

// Test seams of the stand-ins: the hashes the known-clean caches hold, the
// outlet of flushed clean hashes.
void StandInSetCleanCaches(std::vector<std::wstring> system_md5s,
                           std::vector<std::wstring> user_md5s);
void StandInSetFlushSink(std::function<void(const std::vector<std::wstring>&)> sink);
}  // namespace basCoreEngine
