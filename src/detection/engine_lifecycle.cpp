/*
 * Brackets the engine's run: start-up fills the tables, shut-down works through a fixed series of
 * releases, first the core's own and then the callbacks other subsystems left in g_steps. Each
 * release goes through Run, which logs what it throws, so the series reaches its end.
 */
#include "detection/engine_lifecycle.h"

#include <array>
#include <cstddef>

#include "detection/extension_plugin.h"
#include "detection/file_type.h"
#include "detection/harm_sites.h"
#include "detection/known_clean.h"
#include "detection/ntfs_drives.h"
#include "detection/threat_db_cache.h"
#include "foundation/error_log.h"

namespace basCoreEngine {
namespace {

// Indexed by the step's enum value; kCount gives the size and has to stay last.
std::array<std::function<void()>, static_cast<size_t>(EngineReleaseStep::kCount)> g_steps;

// At exit every release gets its chance: one failure must not keep plug-in
// modules loaded or caches open.
void Run(const std::function<void()>& release) {
  // Calling an empty std::function would throw and log an error for a step that merely has no
  // owner.
  if (!release) return;
  try {
    release();
  } catch (...) {
    LogCaught(L"(Engine.Shutdown)");
  }
}

void Run(EngineReleaseStep step) { Run(g_steps[static_cast<size_t>(step)]); }

}  // namespace

void SetEngineReleaseStep(EngineReleaseStep step, std::function<void()> release) {
  auto i = static_cast<size_t>(step);
  // kCount itself lies one past the end and is ignored.
  if (i < g_steps.size()) g_steps[i] = std::move(release);
}

void InitEngineTables() {
  BuildNTFSDriveTable(true);
  LoadFileTypeSignatures(false);
}

void ShutdownEngine() {
  Run([] {
    CoreRecords.Release();
    PatternRecords.Release();
  });
  Run([] { UnloadScanExtensions(); });
  Run([] { CloseThreatCaches(); });
  Run([] { CloseHarmSiteCache(); });
  Run([] { DropNTFSDriveTable(); });
  Run(EngineReleaseStep::kPendingFiles);
  Run(EngineReleaseStep::kThreatItems);
  Run(EngineReleaseStep::kSystemObjects);
  Run(EngineReleaseStep::kTemporaryExcludes);
}

}  // namespace basCoreEngine
