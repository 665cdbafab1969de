// The headless scan (ScanSaveReport) at a chosen level of the system-scan
// presets. The program's headless start always takes level 2, which opens
// neither ISO images nor Foxmail mailboxes; bench/scan-bombs scans the bombs
// of those readers with this program at a level that opens them. It runs from
// a copy in the laid-out program folder (tools/program-folder), where the
// program finds its database, rules, libraries and settings, and takes the
// start-up steps of the program's headless run that the scan rests on
// (folders, settings, database, heuristic rules, the budget of the settings).
//   level_scan_bench_win.exe <level 2..4> <target> <report>
// Exit status: 0 report written, 1 no report, 64 bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>

#include "actions/threat_action.h"
#include "detection/database_load.h"
#include "detection/engine_lifecycle.h"
#include "detection/scan_presets.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_db_sources.h"
#include "foundation/program_folders.h"
#include "protection/defence_rules.h"
#include "scanner/heuristic/behavior_rules.h"
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/data_folders.h"
#include "startup/general_settings.h"
#include "startup/headless_report.h"
#include "startup/settings_files.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: level_scan_bench_win <level> <target> <report>\n");
    return 64;
  }
  const int level = _wtoi(argv[1]);
  if (level < 2 || level > 4) {
    std::fprintf(stderr, "bench: the level is 2, 3 or 4\n");
    return 64;
  }
  const std::wstring target = argv[2], report = argv[3];
  basCoreEngine::SetHeadlessQuestions(true);
  basHelper2::InitBaseFolder();
  basDefender::InitDataFolders();
  basDefender::OpenSettingsFiles();
  basCoreEngine::InitEngineTables();
  basThreatDBCacheFile::LoadThreatDBRegistry();
  basCoreEngine::MoveDatabaseFiles();
  basDefender::GeneralSettingsServices services;
  basDefender::ReadGeneralSettings(services);
  basCoreEngine::LoadDefinitions();
  basProvocativeHeuristic::LoadRules();
  basProvocativeDefence::LoadDefenceRules();
  if (!basCoreEngine::IsThreatDBLoaded()) {
    std::fprintf(stderr, "bench: the database did not load\n");
    return 1;
  }
  ScanSettingsRecord settings;
  basCoreEngine::ApplyScanLevelPreset(settings, basCoreEngine::kScanMethodSystem, level);
  cThreatScanner scanner;
  basCoreEngine::ApplyScanSettings(scanner, settings);
  scanner.SetBudgetLimits(basDefender::ScanBudgetFromSettings(basDefender::Settings()));
  const auto outcome = basDefender::ScanSaveReport(scanner, target, report);
  basCoreEngine::ShutdownEngine();
  return outcome == basDefender::HeadlessOutcome::kReportWritten ? 0 : 1;
}
