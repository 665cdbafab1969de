// The detection core's two brackets: start-up builds the NTFS drive table and
// loads the file-type signatures; the engine's shut-down releases what the
// core holds, just before the process ends.
//
// Some of what the shut-down releases belongs to other subsystems (the
// database's record arrays and caches, the protection's held files, the
// program-wide threat, handle and exclusion collections). Each owner hands its
// release to the shut-down with SetEngineReleaseStep; a step nobody set is
// skipped.
#pragma once
#include <functional>

namespace basCoreEngine {

// The owned releases, in the order the shut-down runs them.
enum class EngineReleaseStep {
  kRecordArrays,       // CoreRecords and PatternRecords (UpdateRecords, FixRecords stay)
  kThreatCaches,       // compiled caches, both known-clean caches, the clean-hash list
  kHarmSiteCache,      // the harmful-site cache
  kPendingFiles,       // files held for behaviour defence (cPendingFile collection)
  kThreatItems,        // the program-wide cThreatItem collection
  kSystemObjects,      // the cached cSystemObject list of open handles
  kTemporaryExcludes,  // basTemporaryExcludeFiles' exclusions of this run
  kCount
};

// Sets (or with an empty function clears) the release of one step.
void SetEngineReleaseStep(EngineReleaseStep step, std::function<void()> release);

// Start-up, once, after the data and configuration folders exist: the NTFS
// drive table (forced), then the file-type signatures (rebuilt when unusable).
void InitEngineTables();

// Exit, once: record arrays; plug-ins unloaded; threat caches; harmful-site
// cache; then the NTFS drive table, held files, threats, handle list and
// temporary exclusions dropped. The file-type table lives on. A failing step
// is logged "(Engine.Shutdown)" and the rest still run.
void ShutdownEngine();

}  // namespace basCoreEngine
