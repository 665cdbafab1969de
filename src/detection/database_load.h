// The threat database's start-up: database files dropped into the program
// folder are moved into the data folder, the core database's presence is
// checked, and the load pass compiles the groups whose sources are newer than
// their caches, opens every cache and has the other caches loaded.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace basCoreEngine {

// The names of the database files the program ships beside itself: the
// registry, the loaded registry's sources and caches, and the fixed rule and
// list files (not the scan extensions, found by their pattern).
std::vector<std::wstring> DatabaseFileNames();
// Moves every database file that stands in the program folder into the data folder.
void MoveDatabaseFiles();
// Moves the file at path into folder (ending with "\"), replacing a file of the
// same name there. Where the file cannot be moved (a read-only program folder)
// it is copied instead, unless the folder already holds a copy at least as new.
// A missing file is no error; a failed copy is logged.
void MoveFileToFolder(const std::wstring& path, const std::wstring& folder);
// A source file of a group of that type exists.
bool ThreatDBFileExists(int32_t groupType);
// The start-up load: the pass when a core source exists, else a log entry.
void LoadDefinitions();
// The load pass.
void LoadThreatDBs(bool forceHarmSiteRebuild, bool checkCore);

// True when the stored version text of a source is older than the published
// one: whole numbers compare as numbers ("99999" before "100000"), other texts
// in binary text order; an empty stored text is older than any non-empty one.
bool IsOlderDBVersion(std::wstring_view stored, std::wstring_view published);

}  // namespace basCoreEngine
