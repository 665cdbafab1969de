#include "detection/scan_presets.h"

#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {
namespace {

constexpr int16_t on = -1;
constexpr int16_t off = 0;

// One column of the preset table.
struct Preset {
  int16_t Recursive, CleanRelated, CleanInfected, IdentifyFileFormat, ScanPEResources,
      ScanPEStreams, ScanNTFSStreams, ScanHiddenObject, UseDavazezDetect, SelfExtractExe,
      PackagePassword;
  int32_t ProvocativeHeuristic;
  int16_t IncludeEML, IncludeMailbox, IncludeHTMLScript, IncludeCHM, IncludeMSI, IncludeISO,
      IncludeShortcut, IgnoreCorruptedFile, IgnorePackedFile, IdentifyUnknownPackedPE,
      AddCorruptedFileToExclude;
  int32_t PackageLargestFileSize, MD5LargestFileSize, MaxPackageDepth, FoundAction, FailedAction,
      ThreatUnifiedTypes;
};

// Columns: level 1, level 2 on-demand, level 2 real-time, level 3, level 4
// (levels 3 and 4 on-demand; real-time differs only in FoundAction).
constexpr Preset kLevel1 = {on,  on,  on,  off, off, off, off, off, on,  off, off, 0,
                            off, off, off, off, off, off, off, on,  on,  off, on,
                            0,   26,  0,   0,   2,   7};
constexpr Preset kLevel2System = {on, off, on,  on,  on,  on,  on, on, on, on, off, 67,
                                  on, off, off, on,  on,  off, off, on, on, off, on,
                                  150, 26, 5,   0,   2,   7};
constexpr Preset kLevel2Realtime = {on, off, on,  on,  on,  on,  on, on, on, on, off, 67,
                                    on, off, off, off, off, off, off, on, on, off, on,
                                    20, 10,  5,   3,   2,   7};
constexpr Preset kLevel3 = {on, on, on,  on,  on,  on, on, on, on, on, off, 55,
                            on, on, on,  on,  on,  on, on, off, off, on, on,
                            300, 50, 8,  0,   2,   15};
constexpr Preset kLevel4 = {on, on, on,  on,  on,  on, on, on, on, on, on, 42,
                            on, on, on,  on,  on,  on, on, off, off, on, on,
                            450, 26, 50, 0,   2,   15};

void Write(ScanSettingsRecord& r, const Preset& p) {
  r.Recursive = p.Recursive;
  r.CleanRelated = p.CleanRelated;
  r.CleanInfected = p.CleanInfected;
  r.IdentifyFileFormat = p.IdentifyFileFormat;
  r.ScanPEResources = p.ScanPEResources;
  r.ScanPEStreams = p.ScanPEStreams;
  r.ScanNTFSStreams = p.ScanNTFSStreams;
  r.ScanHiddenObject = p.ScanHiddenObject;
  r.UseDavazezDetect = p.UseDavazezDetect;
  r.SelfExtractExe = p.SelfExtractExe;
  r.PackagePassword = p.PackagePassword;
  r.ProvocativeHeuristic = p.ProvocativeHeuristic;
  r.IncludeEML = p.IncludeEML;
  r.IncludeMailbox = p.IncludeMailbox;
  r.IncludeHTMLScript = p.IncludeHTMLScript;
  r.IncludeCHM = p.IncludeCHM;
  r.IncludeMSI = p.IncludeMSI;
  r.IncludeISO = p.IncludeISO;
  r.IncludeShortcut = p.IncludeShortcut;
  r.IgnoreCorruptedFile = p.IgnoreCorruptedFile;
  r.IgnorePackedFile = p.IgnorePackedFile;
  r.IdentifyUnknownPackedPE = p.IdentifyUnknownPackedPE;
  r.AddCorruptedFileToExclude = p.AddCorruptedFileToExclude;
  r.PackageLargestFileSize = p.PackageLargestFileSize;
  r.MD5LargestFileSize = p.MD5LargestFileSize;
  r.MaxPackageDepth = p.MaxPackageDepth;
  r.FoundAction = p.FoundAction;
  r.FailedAction = p.FailedAction;
  r.ThreatUnifiedTypes = p.ThreatUnifiedTypes;
}

// Every occurrence removed in one pass, as a text replace does.
std::wstring RemoveAllNoCase(std::wstring_view s, std::wstring_view what) {
  std::wstring out;
  size_t from = 0;
  for (size_t p; (p = text::FindNoCase(s, what, from)) != std::wstring_view::npos;
       from = p + what.size())
    out.append(s.substr(from, p - from));
  out.append(s.substr(from));
  return out;
}

}  // namespace

ScanSwitchFlags& CommandLineScanSwitches() {
  static ScanSwitchFlags flags;
  return flags;
}

void ApplyScanLevelPreset(ScanSettingsRecord& record, int32_t scanMethod, int32_t level) {
  const bool realtime = scanMethod == kScanMethodRealtime;
  switch (level) {
    case 1:
      Write(record, kLevel1);
      break;
    case 2:
      Write(record, realtime ? kLevel2Realtime : kLevel2System);
      break;
    case 3:
      Write(record, kLevel3);
      if (realtime) record.FoundAction = 3;
      break;
    case 4:
      Write(record, kLevel4);
      if (realtime) record.FoundAction = 3;
      break;
  }
  record.ScanStrategyLevel = level;
  const ScanSwitchFlags& f = CommandLineScanSwitches();
  if (f.NoPEResources) record.ScanPEResources = off;
  if (f.NoPEStreams) record.ScanPEStreams = off;
  if (f.NoNTFSStreams) record.ScanNTFSStreams = off;
  if (f.NoHiddenObject) record.ScanHiddenObject = off;
}

void LastScanFileSetting(std::wstring& value, bool read) {
  cINI& ini = ScanStateINI();
  ini.SetSystem(false);
  ini.SetKey(L"LastScanFile");
  ini.SetDefault(L"");
  if (read)
    value = ini.Value();
  else
    ini.SetValue(value);
}

std::wstring GetThreatDisplayName(std::wstring_view threatName) {
  std::wstring s = RemoveAllNoCase(threatName, L"Bind.");
  s = RemoveAllNoCase(s, L"Threat.");
  for (auto& c : s)
    if (c == L'.') c = L' ';
  return s;
}

std::wstring CompleteSystemFilePath(std::wstring_view name) {
  if (name.empty() || name.find(L':') != std::wstring_view::npos) return std::wstring(name);
  std::wstring in_system = SystemPaths().SystemFolder + std::wstring(name);
  if (os::FileExists(in_system)) return in_system;
  return SystemPaths().WindowsFolder + std::wstring(name);
}

}  // namespace basCoreEngine
