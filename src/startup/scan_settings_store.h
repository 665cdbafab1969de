// The scan-settings records in the settings file: one set of keys per scan
// method and level ("SystemScan.2.Recursive"), read over the level's preset.
#pragma once
#include <cstdint>
#include <string>

#include "detection/scan_presets.h"

namespace basDefender {

// 0 "SystemScan", 1 "RealtimeShield", anything else empty text.
std::wstring GetScanMethodKeyName(int32_t scanMethod);

// Writes every field (no range checks) under the method's and level's keys.
void SaveScanSettings(const ScanSettingsRecord& record, int32_t level, int32_t scanMethod);

// Reads the stored fields over the record's current values (the defaults of
// absent keys), puts numbers outside their range back to their fall-back, runs
// the one-time migrations and then turns off the fields the command line
// switches off. Leaves the record alone when there is no settings file.
void ReadScanSettings(ScanSettingsRecord& record, int32_t level, int32_t scanMethod);

// The current record of each method, loaded by the main window.
ScanSettingsRecord& SystemScanSettings();
ScanSettingsRecord& RealtimeShieldSettings();

}  // namespace basDefender
