// The threat database's start-up: database files dropped into the program
// folder are moved into the data folder, the core database's presence is
// checked, and the load pass compiles the groups whose sources are newer than
// their caches, opens every cache and has the other caches loaded.
#pragma once
#include <cstdint>
#include <functional>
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
// A failed pass is logged "(Definitions.Load)" and handed, with its
// description, to the failure handler; the program goes on.
void LoadDefinitions();
// Who tells the user of a failed start-up load (the window side sets it; a
// headless run leaves it unset, so the failure is only logged).
void SetDefinitionsFailureHandler(std::function<void(const std::wstring& description)> handler);
// The message that tells the user: the fixed text followed by the description.
std::wstring DefinitionsFailureMessage(const std::wstring& description);
// The load pass. False when it failed: a step raised, a source file that is
// there could not be read, or no compiled cache could be opened; then
// ThreatDBsLoadFailure() describes the first such failure ("" after a pass
// that ran through). The heuristic-only switch follows the caches
// (FollowCacheState).
bool LoadThreatDBs(bool forceHarmSiteRebuild, bool checkCore);
const std::wstring& ThreatDBsLoadFailure();
// The heuristic-only switch after a pass that could (true) or could not
// open the compiled caches: on without them; off again once they open, when
// it was this step that put it on (a "/ForcePHOnly" of the command line stays).
void FollowCacheState(bool cachesOpen);

// True when the stored version text of a source is older than the published
// one: whole numbers compare as numbers ("99999" before "100000"), other texts
// in binary text order; an empty stored text is older than any non-empty one.
bool IsOlderDBVersion(std::wstring_view stored, std::wstring_view published);

}  // namespace basCoreEngine
