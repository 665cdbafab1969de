#include "windows/options/options_store.h"

#include "foundation/ini.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"

namespace options_store {
namespace {

void Call(const std::function<void()>& f) {
  if (f) f();
}

bool On(int16_t option) { return option != 0; }

// The switches a running protection reads only when it starts: its
// in-process watchers and the keys it asks the server to watch.
bool StartSwitchesChanged(const RealtimeShieldOptionsRecord& a,
                          const RealtimeShieldOptionsRecord& b) {
  return On(a.ShieldClipboard) != On(b.ShieldClipboard) ||
         On(a.ShieldRemovables) != On(b.ShieldRemovables) ||
         On(a.ShieldProcess) != On(b.ShieldProcess) ||
         On(a.ShieldIESettings) != On(b.ShieldIESettings) ||
         On(a.ShieldAutoStart) != On(b.ShieldAutoStart);
}

}  // namespace

ScanSettingsRecord LevelRecord(int32_t scanMethod, int32_t level) {
  ScanSettingsRecord record;
  basCoreEngine::ApplyScanLevelPreset(record, scanMethod, level);
  basDefender::ReadScanSettings(record, level, scanMethod);
  const int32_t forced = basDefender::Switches().ForcePHValue;
  if (forced != 0) record.ProvocativeHeuristic = forced;
  return record;
}

void SaveScanStrategy(int32_t scanMethod, int32_t level, const OptionsCalls& calls) {
  const bool realtime = scanMethod == basCoreEngine::kScanMethodRealtime;
  const int32_t method = realtime ? basCoreEngine::kScanMethodRealtime
                                  : basCoreEngine::kScanMethodSystem;
  GeneralSettings& s = basDefender::Settings();
  basDefender::SettingsINI().SetSection(L"Korvanta");
  basDefender::WriteNumber(realtime ? L"RealtimeShieldStrategyLevel" : L"SystemScanStrategyLevel",
                           level);
  (realtime ? s.RealtimeShieldStrategyLevel : s.SystemScanStrategyLevel) = level;
  ScanSettingsRecord& record =
      realtime ? basDefender::RealtimeShieldSettings() : basDefender::SystemScanSettings();
  // A record of another level would be stored under this level's keys.
  if (record.ScanStrategyLevel != level) record = LevelRecord(method, level);
  basDefender::SaveScanSettings(record, level, method);
  if (realtime) {
    Call(calls.ShieldUpdateScanner);
  } else {
    Call(calls.SystemScanUpdateScanner);
  }
}

void SaveShieldOptions(const RealtimeShieldOptionsRecord& record, const OptionsCalls& calls) {
  const RealtimeShieldOptionsRecord before = basDefender::RealtimeShieldOptions();
  const bool was = On(before.EnableShield);
  const bool now = On(record.EnableShield);
  basDefender::RealtimeShieldOptions() = record;
  basDefender::SaveRealtimeShieldOptions(record, L"RealtimeShield.");
  // Only a changed master switch starts or stops protection: protection the
  // user stopped from the tray or the page stays stopped through an OK.
  if (now != was)
    Call(now ? calls.StartMonitorEx : calls.StopMonitorEx);
  else if (now && StartSwitchesChanged(before, record))
    Call(calls.RestartRunningMonitor);
  Call(calls.SetShieldInfo);
}

}  // namespace options_store
