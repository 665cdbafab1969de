// Reading and writing INI-format settings files (cINI). A caller sets Path,
// Section, Key and Default, then reads or writes Value. Every build reads and
// writes a settings file through the portable reader of ini_profile.h (by its
// wide path, bytes in code page 936); only WIN.INI (an empty Path) is the
// platform's, and only in the Windows build.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class cINI {
 public:
  int32_t CacheSize() const { return cache_size_; }
  void SetCacheSize(int32_t size) { cache_size_ = size; }
  // True: the system's WIN.INI instead of Path.
  void SetSystem(bool system) { system_ = system; }
  // Result of the last write or delete: non-zero for success.
  int32_t LastReturnCode() const { return last_return_code_; }
  // Returned by Value when the key, the section or the file is missing; stays set
  // for every later read until changed.
  void SetDefault(std::wstring_view value) { default_ = value; }
  const std::wstring& Default() const { return default_; }
  void SetPath(std::wstring_view path) { path_ = path; }
  const std::wstring& Path() const { return path_; }
  void SetKey(std::wstring_view key) { key_ = key; }
  const std::wstring& Key() const { return key_; }
  void SetSection(std::wstring_view section) { section_ = section; }
  const std::wstring& Section() const { return section_; }

  // The stored value of Key (at most CacheSize - 1 ANSI bytes), or Default.
  std::wstring Value() const;
  // Writes Key=text (NUL characters removed), creating file, section and key as needed.
  void SetValue(std::wstring_view text);
  void DeleteValue();
  void DeleteSection();
  // The key names of Section, each followed by NUL (Default when there are none).
  std::wstring INISection() const;
  // Hands the text to the profile write without a key name, which removes the section.
  void SetINISection(std::wstring_view text);
  // The key names of Section of Path (also in WIN.INI mode), in file order; names
  // that are blank are left out. True when there is at least one.
  bool GetKeys(std::vector<std::wstring>& keys, int32_t& count) const;

 private:
  std::wstring path_;
  std::wstring key_;
  std::wstring section_;
  std::wstring default_;
  int32_t last_return_code_ = 0;
  int32_t cache_size_ = 8192;
  bool system_ = false;
};

// The program-wide objects for the main settings file and the scan-state file;
// the program's entry points them at their files.
cINI& MainSettingsINI();
cINI& ScanStateINI();

namespace basHelper2 {

// The main settings file: "Korvanta.cfg" in the configuration folder.
std::wstring SettingsFilePath();
// The main settings file exists.
bool SettingsFileExists();
// Creates the main settings file with the line "[Korvanta]" when it is missing;
// an existing file is left untouched.
void EnsureSettingsFile();

// "ShieldQueueMax": the most objects real-time protection keeps waiting, in
// the program's queue and in the protection server's queue to it. The program
// writes it into its settings file; both programs read it by this one rule,
// the server without linking the program's settings code.
inline constexpr std::wstring_view kShieldQueueMaxKey = L"ShieldQueueMax";
inline constexpr int32_t kShieldQueueMaxDefault = 10000;
// The stored text's value: its leading number when that lies in
// 100..10000000, else the default (an absent key reads as the default).
int32_t ShieldQueueMaxOf(std::wstring_view stored);
// The value in the main settings file of the base folder set now, read by a
// reader of its own: the shared accessor is left alone, nothing is written.
int32_t StoredShieldQueueMax();

}  // namespace basHelper2

// The profile functions of the platform, with texts in code page 936 bytes.
// Windows: ini_win.cpp; POSIX: ini_posix.cpp (the portable reader; no WIN.INI).
namespace ini_platform {

using Text = std::optional<std::string_view>;

// An empty file means WIN.INI. Fills the whole buffer as the platform does and
// answers its count.
uint32_t Read(std::wstring_view file, std::string_view section, Text key, Text def,
              std::string& buffer);
int32_t Write(std::wstring_view file, std::string_view section, Text key, Text value);

}  // namespace ini_platform
