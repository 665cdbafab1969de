// The detection core's two brackets: start-up builds the NTFS drive table and
// loads the file-type signatures; the engine's shut-down releases what the
// core holds, just before the process ends.
//
// The detection core's own state (the record arrays, the threat caches, the
// harmful-site cache, the plug-ins, the drive table) is released directly.
// What belongs to other subsystems (the protection's held files, the
// program-wide threat, handle and exclusion collections) is handed to the
// shut-down by its owner with SetEngineReleaseStep; a step nobody set is skipped.
#pragma once
#include <functional>

namespace basCoreEngine {

// The releases other subsystems own, in the order the shut-down runs them.
enum class EngineReleaseStep {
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

// Exit, once: CoreRecords and PatternRecords released (UpdateRecords and
// FixRecords stay); plug-ins unloaded; CloseThreatCaches (which also deletes
// the clean-hash temp list); CloseHarmSiteCache; then the NTFS drive table, held files, threats, handle list and
// temporary exclusions dropped. The file-type table lives on. A failing step
// is logged "(Engine.Shutdown)" and the rest still run.
void ShutdownEngine();

}  // namespace basCoreEngine
