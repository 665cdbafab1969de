#include "startup/settings_files.h"

#include <cstdint>
#include <optional>

#include "foundation/error_log.h"
#include "foundation/ini.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/store_files.h"
#include "foundation/text_helpers.h"
#include "startup/command_line.h"

namespace basDefender {

std::wstring GetSettingsFilePath() { return ConfigFolder() + L"Korvanta.cfg"; }
std::wstring GetScanStateFilePath() { return ConfigFolder() + L"KorvantaScan.cfg"; }
std::wstring GetProgramFilePath() { return basHelper2::GetAppFolder() + L"Korvanta.exe"; }
std::wstring GetOEMFilePath() { return basHelper2::GetDataFolder() + L"\\KorvantaOEM.dat"; }

namespace {

// A full settings file holds a few hundred short keys, some tens of KB; a
// file far larger is none of ours, and every read of a key would parse it.
constexpr uint64_t kMaxSettingsFileBytes = 1024 * 1024;

void SetAsideUnusable(const std::wstring& path) {
  if (!os::FileExists(path)) return;
  const std::optional<uint64_t> size = os::FileSize(path);
  const bool too_large = size && *size > kMaxSettingsFileBytes;
  if (size && !too_large && os::ReadFile(path, 0, 1)) return;
  const std::wstring why = too_large ? L"过大（" + std::to_wstring(*size) + L" 字节）" : L"无法读取";
  const bool kept = basStoreFiles::SetAside(path);
  const std::wstring notice =
      L"设置文件 " + path + L" " + why +
      (kept ? L"，已另存为 " + basStoreFiles::BadFilePath(path) : L"，也无法另存") +
      L"；改用默认设置。";
  errors::SetError(errors::kBadFormat, notice);
  basCoreEngine::WriteErrorLog(L"(Korvanta.SettingsFiles)", true);
  basStoreFiles::Tell(notice);
}

}  // namespace

void OpenSettingsFiles() {
  // A settings file that cannot be read, or far larger than a real one, is
  // set aside as "<name>.bad" (the user told through basStoreFiles' notices):
  // the defaults stand at once, and no key read parses megabytes.
  SetAsideUnusable(GetSettingsFilePath());
  SetAsideUnusable(GetScanStateFilePath());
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
