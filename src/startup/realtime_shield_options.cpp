/*
 * Moves the real-time protection options between the settings file and a record, each option's key
 * being the caller's prefix plus its name. Both directions first ensure that the settings file
 * exists and select its section, since the read and write helpers are given none. A failure is
 * logged and not passed on, so a record or file may be left partly updated.
 */
#include "startup/realtime_shield_options.h"

#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "foundation/ini_profile.h"
#include "startup/settings_files.h"

namespace basDefender {
namespace {

int16_t Sw(bool on) { return on ? -1 : 0; }

}  // namespace

void InitRealtimeShieldOptions(RealtimeShieldOptionsRecord& r, const std::wstring& prefix) {
  ini_profile::ReadBatch batch;  // many keys: the file is read once
  try {
    basHelper2::EnsureSettingsFile();
    MainSettingsINI().SetSection(L"Korvanta");
    auto sw = [&](const wchar_t* name, bool def) { return Sw(ReadSwitch(prefix + name, def)); };
    r.EnableShield = sw(L"EnableShield", true);
    r.ShieldFileSystem = sw(L"ShieldFileSystem", true);
    r.ShieldClipboard = sw(L"ShieldClipboard", true);
    r.ShieldAutoStart = sw(L"ShieldAutoStart", true);
    r.ShieldIESettings = sw(L"ShieldIESettings", false);
    // Browser watching, on in older settings files, is switched off once; a
    // marker that is not a number reads as 0.
    if (r.ShieldIESettings != 0 && ReadNumber(L"ShieldIESettingsVersion", L"0") < 1) {
      // Record and file both get 0, so they agree at once. The marker's key has no prefix; once it
      // holds 1, later reads leave a switch that is on alone.
      WriteText(L"ShieldIESettingsVersion", L"1");
      r.ShieldIESettings = 0;
      WriteText(prefix + L"ShieldIESettings", L"0");
    }
    r.ShieldMinimizedShowAlert = sw(L"ShieldMinimizedShowAlert", true);
    r.ShieldRemovables = sw(L"ShieldRemovables", true);
    r.ShieldProcess = sw(L"ShieldProcess", true);
    r.ShieldNetwork = sw(L"ShieldNetwork", true);
    r.ShieldAutoDetectAtStartup = sw(L"ShieldAutoDetectAtStartup", false);
    // After the key come the default for an absent one, the lowest and highest value, and the
    // fall-back: an absent action reads as 1, a stored 7 as 3.
    r.PendingDefenceAutoAction = ReadRanged(prefix + L"PendingDefenceAutoAction", 1, 0, 4, 3);
    r.PendingDefenceAutoActionInterval =
        ReadRanged(prefix + L"PendingDefenceAutoActionInterval", 30, 0, 600, 30);
    r.ProvocativeDefenceLevel = ReadRanged(prefix + L"ProvocativeDefenceLevel", 1, 0, 2, 1);
    r.PendingDefenceAutoActionAtClose = sw(L"PendingDefenceAutoActionAtClose", true);
  } catch (...) {
    // Fields read before the failure keep their new values, the others what the caller passed in.
    basCoreEngine::LogCaught(L"(InitRealtimeShieldOptions)");
  }
  // Placed after the handler so that it also runs when reading failed.
  MainSettingsINI().SetDefault(L"");
}

void SaveRealtimeShieldOptions(const RealtimeShieldOptionsRecord& r, const std::wstring& prefix) {
  try {
    basHelper2::EnsureSettingsFile();
    MainSettingsINI().SetSection(L"Korvanta");
    // Any nonzero value counts as on, so 1 is stored like -1.
    auto sw = [&](const wchar_t* name, int16_t v) { WriteSwitch(prefix + name, v != 0); };
    sw(L"EnableShield", r.EnableShield);
    sw(L"ShieldFileSystem", r.ShieldFileSystem);
    sw(L"ShieldClipboard", r.ShieldClipboard);
    sw(L"ShieldAutoStart", r.ShieldAutoStart);
    sw(L"ShieldIESettings", r.ShieldIESettings);
    sw(L"ShieldMinimizedShowAlert", r.ShieldMinimizedShowAlert);
    sw(L"ShieldRemovables", r.ShieldRemovables);
    sw(L"ShieldProcess", r.ShieldProcess);
    sw(L"ShieldNetwork", r.ShieldNetwork);
    sw(L"ShieldAutoDetectAtStartup", r.ShieldAutoDetectAtStartup);
    WriteNumber(prefix + L"PendingDefenceAutoAction", r.PendingDefenceAutoAction);
    sw(L"PendingDefenceAutoActionAtClose", r.PendingDefenceAutoActionAtClose);
    WriteNumber(prefix + L"ProvocativeDefenceLevel", r.ProvocativeDefenceLevel);
    // Ranges are applied on reading only: 700 written here comes back as 30.
    WriteNumber(prefix + L"PendingDefenceAutoActionInterval", r.PendingDefenceAutoActionInterval);
  } catch (...) {
    basCoreEngine::LogCaught(L"(RealtimeShieldOptions.Save)");
  }
}

// Until InitRealtimeShieldOptions fills it, the record holds the struct's initial values, with
// EnableShield on.
RealtimeShieldOptionsRecord& RealtimeShieldOptions() {
  static RealtimeShieldOptionsRecord record;
  return record;
}

}  // namespace basDefender
