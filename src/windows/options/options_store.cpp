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
  const bool was = basDefender::RealtimeShieldOptions().EnableShield != 0;
  const bool now = record.EnableShield != 0;
  basDefender::RealtimeShieldOptions() = record;
  basDefender::SaveRealtimeShieldOptions(record, L"RealtimeShield.");
  // Only a changed switch starts or stops protection: protection the user
  // stopped from the tray or the page stays stopped through an OK.
  if (now != was) Call(now ? calls.StartMonitorEx : calls.StopMonitorEx);
  Call(calls.SetShieldInfo);
}

}  // namespace options_store
