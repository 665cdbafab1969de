/*
 * Fills a scan settings record from a table of built-in presets and gives the engine a few small
 * text and path helpers. A preset is applied in a fixed order: the table column for level and
 * method, then the real-time change to FoundAction, then the command-line switches. The switches
 * sit in one process-wide object, so they must be set before a preset is applied to have any
 * effect on it.
 */
#include "detection/scan_presets.h"

#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {
namespace {

constexpr int16_t on = -1;
constexpr int16_t off = 0;

// The preset table, one row per field: its value at level 1, level 2
// on-demand, level 2 real-time, level 3 and level 4 (levels 3 and 4 alike for
// both methods but for FoundAction, which real-time sets to 3 afterwards).
// A row names a 16-bit switch or a 32-bit number of the record.
struct PresetRow {
  // Exactly one of the two member pointers is set; the null one tells WritePresetColumn which type
  // to write.
  int16_t ScanSettingsRecord::*flag;
  int32_t ScanSettingsRecord::*number;
  int32_t column[5];
};

constexpr PresetRow Flag(int16_t ScanSettingsRecord::*field, int16_t l1, int16_t l2,
                         int16_t l2Realtime, int16_t l3, int16_t l4) {
  return {field, nullptr, {l1, l2, l2Realtime, l3, l4}};
}
constexpr PresetRow Number(int32_t ScanSettingsRecord::*field, int32_t l1, int32_t l2,
                           int32_t l2Realtime, int32_t l3, int32_t l4) {
  return {nullptr, field, {l1, l2, l2Realtime, l3, l4}};
}

using R = ScanSettingsRecord;
// A field without a row here would keep whatever the record held before the preset.
constexpr PresetRow kPresetTable[] = {
    Flag(&R::Recursive, on, on, on, on, on),
    Flag(&R::CleanRelated, on, off, off, on, on),
    Flag(&R::CleanInfected, on, on, on, on, on),
    Flag(&R::IdentifyFileFormat, off, on, on, on, on),
    Flag(&R::ScanPEResources, off, on, on, on, on),
    Flag(&R::ScanPEStreams, off, on, on, on, on),
    Flag(&R::ScanNTFSStreams, off, on, on, on, on),
    Flag(&R::ScanHiddenObject, off, on, on, on, on),
    Flag(&R::UseDavazezDetect, on, on, on, on, on),
    Flag(&R::SelfExtractExe, off, on, on, on, on),
    Flag(&R::PackagePassword, off, off, off, off, on),
    Number(&R::ProvocativeHeuristic, 0, 67, 67, 55, 42),
    Flag(&R::IncludeEML, off, on, on, on, on),
    Flag(&R::IncludeMailbox, off, off, off, on, on),
    Flag(&R::IncludeHTMLScript, off, off, off, on, on),
    Flag(&R::IncludeCHM, off, on, off, on, on),
    Flag(&R::IncludeMSI, off, on, off, on, on),
    Flag(&R::IncludeISO, off, off, off, on, on),
    Flag(&R::IncludeShortcut, off, off, off, on, on),
    Flag(&R::IgnoreCorruptedFile, on, on, on, off, off),
    Flag(&R::IgnorePackedFile, on, on, on, off, off),
    Flag(&R::IdentifyUnknownPackedPE, off, off, off, on, on),
    Flag(&R::AddCorruptedFileToExclude, on, on, on, on, on),
    Number(&R::PackageLargestFileSize, 0, 150, 20, 300, 450),
    Number(&R::MD5LargestFileSize, 26, 26, 10, 50, 26),
    Number(&R::MaxPackageDepth, 0, 5, 5, 8, 50),
    Number(&R::FoundAction, 0, 0, 3, 0, 0),
    Number(&R::FailedAction, 2, 2, 2, 2, 2),
    Number(&R::ThreatUnifiedTypes, 7, 7, 7, 15, 15),
};

void WritePresetColumn(ScanSettingsRecord& r, int column) {
  for (const PresetRow& row : kPresetTable) {
    if (row.flag)
      r.*row.flag = static_cast<int16_t>(row.column[column]);
    else
      r.*row.number = row.column[column];
  }
}

// Every occurrence removed in one pass, as a text replace does.
std::wstring RemoveAllNoCase(std::wstring_view s, std::wstring_view what) {
  // The search runs over the source text, not the result, so a match formed by a removal stays:
  // "BinBind.d.X" without "Bind." gives "Bind.X". The text to remove must not be empty, as the
  // position advances by its length.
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
  if (level >= 1 && level <= 4) {
    // Level 2 is where the methods part: PackageLargestFileSize comes from column 1 on-demand (150
    // units, 300 MiB) and from column 2 in real-time (20 units, 40 MiB).
    constexpr int kColumnOfLevel[2][4] = {{0, 1, 3, 4}, {0, 2, 3, 4}};  // on-demand, real-time
    WritePresetColumn(record, kColumnOfLevel[realtime][level - 1]);
    // Columns 3 and 4 are shared with on-demand scans and hold 0 here. Real-time level 2 gets its
    // 3 from its own column, and level 1 keeps 0.
    if (realtime && level >= 3) record.FoundAction = 3;
  }
  record.ScanStrategyLevel = level;
  const ScanSwitchFlags& f = CommandLineScanSwitches();
  // The switches come last so that no preset turns a field back on; they only clear fields and run
  // for levels outside 1 to 4 too.
  if (f.NoPEResources) record.ScanPEResources = off;
  if (f.NoPEStreams) record.ScanPEStreams = off;
  if (f.NoNTFSStreams) record.ScanNTFSStreams = off;
  if (f.NoHiddenObject) record.ScanHiddenObject = off;
}

void LastScanFileSetting(std::wstring& value, bool read) {
  // The settings object is shared, so the key and its default are set again before each access.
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
  // Dots turn into blanks last, because both removed texts end in one: "Threat.Bind.Worm.A"
  // becomes "Threat.Worm.A", "Worm.A", then "Worm A".
  std::wstring s = RemoveAllNoCase(threatName, L"Bind.");
  s = RemoveAllNoCase(s, L"Threat.");
  for (auto& c : s)
    if (c == L'.') c = L' ';
  return s;
}

std::wstring CompleteSystemFilePath(std::wstring_view name) {
  if (name.empty() || name.find(L':') != std::wstring_view::npos) return std::wstring(name);
  // Folder and name are joined as they are, so the folder text must end in its separator. The
  // Windows folder's path is returned without a check that the file exists.
  std::wstring in_system = SystemPaths().SystemFolder + std::wstring(name);
  if (os::FileExists(in_system)) return in_system;
  return SystemPaths().WindowsFolder + std::wstring(name);
}

}  // namespace basCoreEngine
