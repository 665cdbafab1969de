/*
 * Turns wide-text settings access into byte-level profile calls and back. Each cINI call converts
 * its section, key and texts to ANSI, hands them to ini_platform, and either decodes the filled
 * buffer or keeps the write's result for LastReturnCode. Path, section, key and default must be
 * set beforehand and stay in the object between calls. The helpers at the end locate and create
 * the main settings file and read one limit from it.
 */
#include "foundation/ini.h"

#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace {

std::string A(std::wstring_view s) { return text::ToAnsi(s); }

}  // namespace

std::wstring cINI::Value() const {
  // Gives empty text here, not Default; the check also keeps a negative size from becoming a huge
  // size_t.
  if (cache_size_ < 1) return {};
  std::string buffer(static_cast<size_t>(cache_size_), ' ');
  std::string section = A(section_), key = A(key_), def = A(default_);
  ini_platform::Read(system_ ? L"" : path_, section, key, def, buffer);
  size_t nul = buffer.find('\0');
  if (nul == std::string::npos) return {};
  return text::FromAnsi(std::string_view(buffer).substr(0, nul));
}

void cINI::SetValue(std::wstring_view text) {
  std::wstring clean(text);
  // Value stops at the first NUL, so text stored after one could not be read back.
  std::erase(clean, L'\0');
  std::string section = A(section_), key = A(key_), value = A(clean);
  last_return_code_ = ini_platform::Write(system_ ? L"" : path_, section, key, value);
}

// In a readable file, a key that is already absent counts as success.
void cINI::DeleteValue() {
  std::string section = A(section_), key = A(key_);
  last_return_code_ = ini_platform::Write(system_ ? L"" : path_, section, key, std::nullopt);
}

void cINI::DeleteSection() {
  std::string section = A(section_);
  last_return_code_ =
      ini_platform::Write(system_ ? L"" : path_, section, std::nullopt, std::nullopt);
}

std::wstring cINI::INISection() const {
  if (cache_size_ < 1) return {};
  std::string buffer(static_cast<size_t>(cache_size_), ' ');
  std::string section = A(section_), def = A(default_);
  uint32_t n = ini_platform::Read(system_ ? L"" : path_, section, std::nullopt, def, buffer);
  // NULs separate the names, so the returned count marks the end, not the first NUL.
  return text::FromAnsi(std::string_view(buffer).substr(0, std::min<size_t>(n, buffer.size())));
}

void cINI::SetINISection(std::wstring_view text) {
  std::string section = A(section_), value = A(text);
  last_return_code_ = ini_platform::Write(system_ ? L"" : path_, section, std::nullopt, value);
}

bool cINI::GetKeys(std::vector<std::wstring>& keys, int32_t& count) const {
  keys.clear();
  count = 0;
  if (cache_size_ < 1) return false;
  std::string buffer(static_cast<size_t>(cache_size_), ' ');
  std::string section = A(section_);
  // The empty default keeps Default's text from being taken for a key name.
  uint32_t n = ini_platform::Read(path_, section, std::nullopt, std::string_view(), buffer);
  std::string_view list = std::string_view(buffer).substr(0, std::min<size_t>(n, buffer.size()));
  size_t at = 0;
  // For "a\0b\0" (count 4) the pieces are "a", "b" and an empty one at 4, which is dropped.
  while (at <= list.size()) {
    size_t nul = list.find('\0', at);
    if (nul == std::string_view::npos) nul = list.size();
    std::string_view piece = list.substr(at, nul - at);
    if (piece.find_first_not_of(' ') != std::string_view::npos)
      keys.push_back(text::FromAnsi(piece));
    at = nul + 1;
  }
  count = static_cast<int32_t>(keys.size());
  return count > 0;
}

// One object for all callers: a section or key set by one remains for the next.
cINI& MainSettingsINI() {
  static cINI ini;
  return ini;
}

cINI& ScanStateINI() {
  static cINI ini;
  return ini;
}

namespace basHelper2 {

// The same path the start-up's GetSettingsFilePath gives (foundation cannot
// reach up to it).
std::wstring SettingsFilePath() { return ConfigFolder() + L"Korvanta.cfg"; }

bool SettingsFileExists() { return FileFuncs().DoesFileExist(SettingsFilePath()); }

void EnsureSettingsFile() {
  if (SettingsFileExists()) return;
  FileFuncs().SaveTextToFile(SettingsFilePath(), L"[Korvanta]", false);
}

int32_t ShieldQueueMaxOf(std::wstring_view stored) {
  const std::optional<int32_t> value = ValInt32(stored);
  // Out-of-range numbers are not clamped: 20000000 gives 10000, not 10000000.
  if (!value || *value < 100 || *value > 10000000) return kShieldQueueMaxDefault;
  return *value;
}

int32_t StoredShieldQueueMax() {
  cINI ini;
  ini.SetPath(SettingsFilePath());
  ini.SetSection(L"Korvanta");
  ini.SetKey(kShieldQueueMaxKey);
  ini.SetDefault(L"");
  return ShieldQueueMaxOf(ini.Value());
}

}  // namespace basHelper2
