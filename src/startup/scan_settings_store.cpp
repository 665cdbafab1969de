/*
 * Moves scan-settings records between memory and the settings file, driven by tables that pair
 * each key name with a record member. Saving and reading walk the same tables through
 * ForEachField, so a field added there is both stored and loaded. Reading goes in a fixed order:
 * stored values, range checks and migrations first, command-line switches last. Both directions
 * use the shared settings accessor, and exceptions are logged here instead of reaching the caller.
 */
#include "startup/scan_settings_store.h"

#include <iterator>
#include <string_view>

#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "foundation/ini_profile.h"
#include "startup/command_line.h"
#include "startup/settings_files.h"

namespace basDefender {
namespace {

// One stored field: a switch (16-bit, -1 on) or a 32-bit number.
struct Field {
  std::wstring_view name;
  // Exactly one of sw and num is set; the readers and writers test sw to choose the type.
  int16_t ScanSettingsRecord::*sw = nullptr;
  int32_t ScanSettingsRecord::*num = nullptr;
};

// The member's name is also the key's text in the file, so renaming a member loses the values
// stored under the old name.
#define KV_SW(f) Field{L## #f, &ScanSettingsRecord::f, nullptr}
#define KV_NUM(f) Field{L## #f, nullptr, &ScanSettingsRecord::f}

// Record order, but for the three limits: the reader takes them as listed,
// the writer in the opposite order.
constexpr Field kLeadingFields[] = {
    KV_NUM(ScanStrategyLevel),
    KV_SW(Recursive),
    KV_SW(CleanRelated),
    KV_SW(CleanInfected),
    KV_SW(IdentifyFileFormat),
    KV_SW(ScanPEResources),
    KV_SW(ScanPEStreams),
    KV_SW(ScanNTFSStreams),
    KV_SW(ScanHiddenObject),
    KV_SW(UseDavazezDetect),
    KV_SW(SelfExtractExe),
    KV_SW(PackagePassword),
    KV_NUM(ProvocativeHeuristic),
    KV_SW(IncludeEML),
    KV_SW(IncludeMailbox),
    KV_SW(IncludeHTMLScript),
    KV_SW(IncludeCHM),
    KV_SW(IncludeMSI),
    KV_SW(IncludeISO),
    KV_SW(IncludeShortcut),
    KV_SW(IgnoreCorruptedFile),
    KV_SW(IgnorePackedFile),
    KV_SW(IdentifyUnknownPackedPE),
    KV_SW(AddCorruptedFileToExclude),
};
constexpr Field kLimitFields[] = {KV_NUM(MD5LargestFileSize), KV_NUM(PackageLargestFileSize),
                                  KV_NUM(MaxPackageDepth)};
constexpr Field kTrailingFields[] = {KV_NUM(FoundAction), KV_NUM(FailedAction),
                                     KV_NUM(ThreatUnifiedTypes)};

template <class Visit>
void ForEachField(bool saving, Visit visit) {
  for (const Field& f : kLeadingFields) visit(f);
  // Saving visits index 2, 1, 0, so MaxPackageDepth is written first and MD5LargestFileSize last.
  for (size_t i = 0; i < std::size(kLimitFields); ++i)
    visit(kLimitFields[saving ? std::size(kLimitFields) - 1 - i : i]);
  for (const Field& f : kTrailingFields) visit(f);
}

#undef KV_SW
#undef KV_NUM

const ScanSettingsRange* RangeOf(std::wstring_view name) {
  for (const ScanSettingsRange& r : kScanSettingsRanges)
    if (name == r.field) return &r;
  // A number without a listed range is taken as read.
  return nullptr;
}

// Method 0 and level 2 give "SystemScan.2."; an unknown method leaves the first part empty, giving
// ".2.".
std::wstring Prefix(int32_t scanMethod, int32_t level) {
  return GetScanMethodKeyName(scanMethod) + L"." + std::to_wstring(level) + L".";
}

}  // namespace

std::wstring GetScanMethodKeyName(int32_t scanMethod) {
  switch (scanMethod) {
    case 0:
      return L"SystemScan";
    case 1:
      return L"RealtimeShield";
    default:
      return {};
  }
}

void SaveScanSettings(const ScanSettingsRecord& record, int32_t level, int32_t scanMethod) {
  try {
    basHelper2::EnsureSettingsFile();
    const std::wstring prefix = Prefix(scanMethod, level);
    MainSettingsINI().SetSection(L"Korvanta");
    ForEachField(true, [&](const Field& f) {
      const std::wstring key = prefix + std::wstring(f.name);
      if (f.sw)
        WriteSwitch(key, record.*f.sw != 0);
      else
        WriteNumber(key, record.*f.num);
    });
  } catch (...) {
    // Keys written before the exception stay in the file, so a record can be stored in part.
    basCoreEngine::LogCaught(L"(SaveScanSettings)");
  }
}

void ReadScanSettings(ScanSettingsRecord& record, int32_t level, int32_t scanMethod) {
  ini_profile::ReadBatch batch;  // some thirty keys: the file is read once
  try {
    if (!basHelper2::SettingsFileExists()) return;
    const std::wstring prefix = Prefix(scanMethod, level);
    MainSettingsINI().SetSection(L"Korvanta");
    ForEachField(false, [&](const Field& f) {
      const std::wstring key = prefix + std::wstring(f.name);
      if (f.sw) {
        record.*f.sw = ReadSwitch(key, record.*f.sw != 0) ? -1 : 0;
      } else {
        // The record's present value is the default, so the caller must fill in the level's preset
        // before the call.
        int32_t v = ReadNumber(key, std::to_wstring(record.*f.num));
        if (const ScanSettingsRange* r = RangeOf(f.name); r && (v < r->low || v > r->high))
          v = r->fallback;
        record.*f.num = v;
      }

      // One-time migrations: skipping corrupted files was turned on, and the
      // report of unknown packers off, once for every stored record.
      if (f.name == L"IgnoreCorruptedFile" && record.IgnoreCorruptedFile == 0 &&
          ReadText(key + L".1", L"").empty()) {
        // The marker key, such as "SystemScan.2.IgnoreCorruptedFile.1", ends the migration for
        // this method and level: a user who turns the switch off again later keeps that choice.
        WriteText(key + L".1", L"1");
        WriteText(key, L"1");
        record.IgnoreCorruptedFile = -1;
      }
      if (f.name == L"IdentifyUnknownPackedPE" && record.IdentifyUnknownPackedPE != 0 &&
          ReadText(key + L".1", L"").empty()) {
        WriteText(key + L".1", L"1");
        WriteText(key, L"0");
        record.IdentifyUnknownPackedPE = 0;
      }
    });
    // The threat-type mask was reset to 7 once; the marker is shared by every
    // method and level. A marker that is not a number reads as 0.
    if (record.ThreatUnifiedTypes != 7 && ReadNumber(L"ThreatUnifiedTypesVersion", L"0") < 1) {
      WriteText(L"ThreatUnifiedTypesVersion", L"1");
      record.ThreatUnifiedTypes = 7;
      // Stores the whole record, including numbers just put back into range. It must come before
      // the command-line switches below, or their zeros would be saved as the user's settings.
      SaveScanSettings(record, level, scanMethod);
    }
    const CommandLineSwitches& s = Switches();
    if (s.NoPEResources) record.ScanPEResources = 0;
    if (s.NoPEStreams) record.ScanPEStreams = 0;
    if (s.NoNTFSStreams) record.ScanNTFSStreams = 0;
    if (s.NoHiddenObject) record.ScanHiddenObject = 0;
    MainSettingsINI().SetDefault(L"");
  } catch (...) {
    basCoreEngine::LogCaught(L"(ReadScanSettings)");
    // The default is cleared on the failure path too, since the reads above leave the last field's
    // default in the shared accessor.
    MainSettingsINI().SetDefault(L"");
  }
}

ScanSettingsRecord& SystemScanSettings() {
  // One object until the program ends: callers hold the same record, and a change through the
  // reference is seen by the others.
  static ScanSettingsRecord record;
  return record;
}

ScanSettingsRecord& RealtimeShieldSettings() {
  static ScanSettingsRecord record;
  return record;
}

}  // namespace basDefender
