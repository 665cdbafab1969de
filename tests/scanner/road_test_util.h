// Shared set-up of the scanner tests: a base folder of its own with the
// scanner's test database (made by the maker's tool) loaded by the load pass,
// the built-in file types, and the program-wide state reset around each test.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "detection/database_load.h"
#include "detection/database_load_deps.h"
#include "detection/file_type.h"
#include "detection/known_clean.h"
#include "detection/threat_db_cache.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "detection/user_threat_list.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "startup/command_line.h"
#include "support/test_support.h"

namespace sctest {

inline void ResetEngineState() {
  basCoreEngine::CloseDBCaches();
  basThreatDBCacheFile::ThreatDBRegistry = ThreatDBRegistryRecord();
  basCoreEngine::CoreRecords.Release();
  basCoreEngine::UpdateRecords.Release();
  basCoreEngine::PatternRecords.Release();
  basCoreEngine::FixRecords.Release();
  basCoreEngine::SetThreatDBLoaded(false);
  basCoreEngine::CloseThreatCaches();
  basUserThreatDB::UserThreats = UserThreatListRecord();
  basUserThreatDB::HasUserThreats = false;
  basDefender::Switches() = basDefender::ProgramSwitches();
  basCoreEngine::SetDetailLogEnabled(false);
  basCoreEngine::CommandLineScanSwitches() = basCoreEngine::ScanSwitchFlags();
  basCoreEngine::SetDebugMode(false);
}

// A user cache's marks as made by a scan that ran every step.
inline constexpr basCoreEngine::CleanMarkDepth kDeepestMarks{0xFFFFFFFFu, 1};

// Writes the known-clean caches (system and user; an empty list leaves no
// file) of the current folders and opens them again. The user cache's marks
// are of the depth given.
inline void WriteCleanCache(const std::wstring& path, std::vector<std::wstring> md5s) {
  if (md5s.empty()) {
    os::RemoveFile(path);
    return;
  }
  std::sort(md5s.begin(), md5s.end());
  md5s.erase(std::unique(md5s.begin(), md5s.end()), md5s.end());
  std::vector<std::string> entries;
  for (const auto& m : md5s) entries.push_back(text::ToAnsi(m));
  std::mt19937 random(7);
  basCoreEngine::HashCacheHeader header;
  testing_support::WriteAll(path, basCoreEngine::AssembleHashCache(entries, random, header));
}

inline void SetCleanCaches(std::vector<std::wstring> system_md5s,
                           std::vector<std::wstring> user_md5s,
                           const basCoreEngine::CleanMarkDepth& depth = kDeepestMarks) {
  basCoreEngine::CloseHashCaches();
  WriteCleanCache(basCoreEngine::GetSystemCachePath(), std::move(system_md5s));
  WriteCleanCache(basCoreEngine::GetUserCachePath(), std::move(user_md5s));
  char text[40];
  std::snprintf(text, sizeof text, "%X:%d", depth.steps, depth.heuristic);
  testing_support::WriteAll(basCoreEngine::GetUserCacheDepthPath(), std::string(text));
  basCoreEngine::LoadHashCaches();
}

#ifndef SCTEST_FIXTURE_DIR
#define SCTEST_FIXTURE_DIR "scanner"
#endif

inline std::wstring FixtureFile(const std::wstring& name) {
  return testing_support::FixtureDir(SCTEST_FIXTURE_DIR) + name;
}

inline void CopyFile(const std::wstring& from, const std::wstring& to) {
  testing_support::WriteAll(to, testing_support::ReadAll(from));
}

// Copies the database fixture into a folder (the data folder or the program folder).
// fixture: "scanner_db", or "scanner_db_empty" (empty fix and update lists).
inline void CopyDatabase(const std::wstring& folder, const std::wstring& fixture = L"scanner_db") {
  for (const wchar_t* f :
       {L"KorvantaCore.kcb", L"SFix.ktf", L"SCore.ktf", L"SUpdate.ktf", L"SPattern.ktf"})
    CopyFile(FixtureFile(fixture + L"\\" + f), folder + f);
}

class EngineFolder {
 public:
  EngineFolder() {
    ResetEngineState();
    SetBaseFolder(dir_.path());
    os::MakeFolders(DataFolder());
    os::MakeFolders(ConfigFolder());
    SystemPathGlobals p;
    p.WindowsFolder = dir_.path() + L"win\\";
    p.WindowsFolderNoSlash = dir_.path() + L"win";
    p.SystemFolder = dir_.path() + L"win\\system32\\";
    p.TempFolder = dir_.path() + L"tmp\\";
    os::MakeFolders(p.SystemFolder);
    os::MakeFolders(p.TempFolder);
    SetSystemPaths(p);
    basCoreEngine::BuildDefaultFileTypeSignatures();
  }
  ~EngineFolder() {
    ResetEngineState();
    SetBaseFolder(L"");
    SetSystemPaths(SystemPathGlobals());
  }
  std::wstring operator/(const std::wstring& name) const { return dir_ / name; }
  const std::wstring& path() const { return dir_.path(); }

 private:
  testing_support::TempFolder dir_;
};

}  // namespace sctest
