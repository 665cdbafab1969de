// The save steps of the options page apart from its windows: the scan level
// of a scan method, the real-time protection options, and the record the
// custom scan-settings page edits. What a step asks of the scanners and of
// the protection goes through OptionsCalls, so the steps run without them.
// Portable.
#pragma once
#include <cstdint>
#include <functional>

#include "detection/scan_presets.h"
#include "startup/realtime_shield_options.h"

namespace options_store {

// The calls a save makes on other windows; an empty one is skipped.
struct OptionsCalls {
  // frmSystemScan.UpdateScanner: the on-demand record to the scanners.
  std::function<void()> SystemScanUpdateScanner;
  // frmShield.UpdateScanner: the real-time record to the protection's scanner.
  std::function<void()> ShieldUpdateScanner;
  // frmShield.StartMonitorEx (restarts a running protection), StopMonitorEx, SetShieldInfo.
  std::function<void()> StartMonitorEx, StopMonitorEx, SetShieldInfo;
  // frmShield.RestartRunningMonitor: a running protection started again, a
  // stopped one left stopped.
  std::function<void()> RestartRunningMonitor;
};

// The record a level gives a method, as start-up reads it: the level's
// preset overlaid by the keys stored for that level and method, and the
// heuristic threshold of "/ForcePHValue=" when that is not 0.
ScanSettingsRecord LevelRecord(int32_t scanMethod, int32_t level);

// The scan-level save (method 1 real-time, any other on-demand): stores the
// level as the method's current level ("RealtimeShieldStrategyLevel" or
// "SystemScanStrategyLevel"), makes the method's current record the level's
// own unless it already names that level (the default button or the custom
// page set it), stores it under the level's keys and applies it.
void SaveScanStrategy(int32_t scanMethod, int32_t level, const OptionsCalls& calls);

// The protection-options save: the record becomes the program's, is stored
// under "RealtimeShield.", and a changed master switch starts or stops the
// protection; with the switch left on, a changed switch that a running
// protection reads only at its start restarts a running one. Protection the
// user stopped stays stopped.
void SaveShieldOptions(const RealtimeShieldOptionsRecord& record, const OptionsCalls& calls);

}  // namespace options_store
