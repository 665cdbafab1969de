// A fresh base folder for one test, with the settings accessors pointed at it,
// and direct access to the keys of the settings file.
#pragma once
#include <string>

#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "startup/command_line.h"
#include "startup/settings_files.h"
#include "support/test_support.h"

class SettingsEnv {
 public:
  SettingsEnv() : old_base_(BaseFolder()) {
    SetBaseFolder(dir_.path());
    FileFuncs().MakePath(ConfigFolder());  // start-up makes it before any settings read
    basDefender::OpenSettingsFiles();
    basDefender::ParseCommandLine(L"");
  }
  ~SettingsEnv() {
    basDefender::ParseCommandLine(L"");
    SetBaseFolder(old_base_);
  }
  const testing_support::TempFolder& dir() const { return dir_; }
  std::wstring file() const { return basDefender::GetSettingsFilePath(); }

  // The stored text of a key of section "Korvanta", "<absent>" when missing.
  std::wstring Key(const std::wstring& key) const {
    cINI ini;
    ini.SetPath(file());
    ini.SetSection(L"Korvanta");
    ini.SetKey(key);
    ini.SetDefault(L"<absent>");
    return ini.Value();
  }
  void SetKey(const std::wstring& key, const std::wstring& value) const {
    cINI ini;
    ini.SetPath(file());
    ini.SetSection(L"Korvanta");
    ini.SetKey(key);
    ini.SetValue(value);
  }
  // The settings file with just these lines.
  void WriteFile(const std::string& lines) const {
    testing_support::WriteAll(ConfigFolder() + L"Korvanta.cfg", "[Korvanta]\r\n" + lines);
  }

 private:
  testing_support::TempFolder dir_;
  std::wstring old_base_;
};

// The fields of two scan-settings records that differ, by name (empty: none).
#include "detection/scan_presets.h"
inline std::wstring DifferingFields(const ScanSettingsRecord& a, const ScanSettingsRecord& b) {
  std::wstring out;
#define KV_CMP(f) \
  if (a.f != b.f) out += L"" #f L" ";
  KV_CMP(ScanStrategyLevel) KV_CMP(Recursive) KV_CMP(CleanRelated) KV_CMP(CleanInfected)
  KV_CMP(IdentifyFileFormat) KV_CMP(ScanPEResources) KV_CMP(ScanPEStreams)
  KV_CMP(ScanNTFSStreams) KV_CMP(ScanHiddenObject) KV_CMP(UseDavazezDetect)
  KV_CMP(SelfExtractExe) KV_CMP(PackagePassword) KV_CMP(ProvocativeHeuristic)
  KV_CMP(IncludeEML) KV_CMP(IncludeMailbox) KV_CMP(IncludeHTMLScript) KV_CMP(IncludeCHM)
  KV_CMP(IncludeMSI) KV_CMP(IncludeISO) KV_CMP(IncludeShortcut) KV_CMP(IgnoreCorruptedFile)
  KV_CMP(IgnorePackedFile) KV_CMP(IdentifyUnknownPackedPE) KV_CMP(AddCorruptedFileToExclude)
  KV_CMP(PackageLargestFileSize) KV_CMP(MD5LargestFileSize) KV_CMP(MaxPackageDepth)
  KV_CMP(FoundAction) KV_CMP(FailedAction) KV_CMP(ThreatUnifiedTypes)
#undef KV_CMP
  return out;
}
