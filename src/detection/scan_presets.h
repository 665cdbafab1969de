// The scan settings record, the built-in presets of the four scan levels (with
// the real-time variants), and small engine helpers of the same module: the
// last-scanned-file setting, the search form of a threat name and the
// completion of a bare system file name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

using ScanStrategyLevelCode = int32_t;  // 1 lightning, 2 standard, 3 advanced, 4 full

// Switches are 16-bit: -1 on, 0 off. Sizes count units of 2 MiB.
struct ScanSettingsRecord {
  int32_t ScanStrategyLevel = 0;
  int32_t Unused1 = 0;   // declared; nothing reads or writes it
  std::wstring Unused2;  // declared; nothing reads or writes it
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
  int32_t MaxPackageDepth = 0;  // containers allowed on the path to an item
  int32_t FoundAction = 0;
  int32_t FailedAction = 0;
  int32_t ThreatUnifiedTypes = 0;
};

// The range the settings reader enforces for a number field, and the value it
// puts in place of one outside it.
struct ScanSettingsRange {
  const wchar_t* field;
  int32_t low, high, fallback;
};
inline constexpr ScanSettingsRange kScanSettingsRanges[] = {
    {L"ProvocativeHeuristic", 0, 100, 0},
    {L"PackageLargestFileSize", 0, 500, 150},
    {L"MD5LargestFileSize", 1, 200, 26},
    {L"MaxPackageDepth", 1, 50, 7},
    {L"FoundAction", 0, 4, 0},
    {L"FailedAction", 0, 3, 0},
    {L"ThreatUnifiedTypes", 1, 15, 7},
};

namespace basCoreEngine {

constexpr int32_t kScanMethodSystem = 0;
constexpr int32_t kScanMethodRealtime = 1;

// The command-line switches the engine obeys, handed over by the command-line
// module when it reads the program's arguments: those that turn scan fields
// off ("/NoPEResources", "/NoPEStreams", "/NoNTFSStreams", "/NoHiddenObject"),
// "/NoDavazezDetect" for the option transfer, and "/ForcePHOnly", which the
// load pass also sets when no compiled cache could be opened (the scanner
// reads it here).
struct ScanSwitchFlags {
  bool NoPEResources = false;
  bool NoPEStreams = false;
  bool NoNTFSStreams = false;
  bool NoHiddenObject = false;
  bool NoDavazezDetect = false;
  bool ForcePHOnly = false;
};
ScanSwitchFlags& CommandLineScanSwitches();

// Fills the record with the preset of level 1 to 4 (method 1 real-time, any
// other on-demand); any other level leaves the fields. Then sets
// ScanStrategyLevel and applies the command-line switches.
void ApplyScanLevelPreset(ScanSettingsRecord& record, int32_t scanMethod, int32_t level);

// Reads (read true) or writes "LastScanFile" of the scan-state settings object.
void LastScanFileSetting(std::wstring& value, bool read);

// The name without "Bind." and "Threat." (any case, every occurrence), dots as blanks.
std::wstring GetThreatDisplayName(std::wstring_view threatName);

// A bare name becomes the system folder's file when it exists there, else the
// Windows folder's; empty names and names with ":" stay.
std::wstring CompleteSystemFilePath(std::wstring_view name);

}  // namespace basCoreEngine
