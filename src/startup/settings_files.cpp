#include "startup/settings_files.h"

#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "foundation/text_helpers.h"
#include "startup/command_line.h"

namespace basDefender {

std::wstring GetSettingsFilePath() { return ConfigFolder() + L"Korvanta.cfg"; }
std::wstring GetScanStateFilePath() { return ConfigFolder() + L"KorvantaScan.cfg"; }
std::wstring GetProgramFilePath() { return basHelper2::GetAppFolder() + L"Korvanta.exe"; }
std::wstring GetOEMFilePath() { return basHelper2::GetDataFolder() + L"\\KorvantaOEM.dat"; }

void OpenSettingsFiles() {
  cINI& scan = ScanStateINI();
  scan.SetSystem(false);
  scan.SetPath(GetScanStateFilePath());
  scan.SetSection(L"KorvantaScan");
  SettingsINI();
}

cINI& SettingsINI() {
  cINI& ini = MainSettingsINI();
  ini.SetSystem(false);
  ini.SetPath(GetSettingsFilePath());
  ini.SetSection(L"Korvanta");
  return ini;
}

std::wstring ReadText(std::wstring_view key, std::wstring_view def) {
  cINI& ini = MainSettingsINI();
  ini.SetKey(key);
  ini.SetDefault(def);
  return ini.Value();
}

int32_t ReadNumber(std::wstring_view key, std::wstring_view def) {
  return LenientInt32(ReadText(key, def));
}

bool SwitchText(std::wstring_view text) { return basHelper2::Val(text) == 1.0; }
std::wstring SwitchValue(bool on) { return on ? L"1" : L"0"; }

bool ReadSwitch(std::wstring_view key, bool def) {
  return SwitchText(ReadText(key, SwitchValue(def)));
}

int32_t ReadRanged(std::wstring_view key, int32_t def, int32_t low, int32_t high,
                   int32_t fallback) {
  int32_t v = ReadNumber(key, std::to_wstring(def));
  return v < low || v > high ? fallback : v;
}

void WriteText(std::wstring_view key, std::wstring_view value) {
  cINI& ini = MainSettingsINI();
  ini.SetKey(key);
  ini.SetValue(value);
}

void WriteNumber(std::wstring_view key, int32_t value) { WriteText(key, std::to_wstring(value)); }
void WriteSwitch(std::wstring_view key, bool on) { WriteText(key, SwitchValue(on)); }

}  // namespace basDefender
