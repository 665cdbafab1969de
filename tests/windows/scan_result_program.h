// The program's real pieces under a scan-result control of a test: a store
// folder with the shipped threat-type settings loaded, the standard level's
// settings for both scan methods and an empty threat collection.
#pragma once
#include <string>

#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "detection/threat_names.h"
#include "detection/threat_types_config.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "support/call_log.h"
#include "support/test_support.h"
#include "windows/history_page_fixture.h"
#include "windows/main/main_window_services.h"
#include "windows/scan_result/report_threat_files.h"
#include "windows/scan_result/scan_report_window.h"

namespace scan_result_test {

struct Program {
  history_fixture::Store store;
  ScanSettingsRecord old_system = basDefender::SystemScanSettings();
  ScanSettingsRecord old_shield = basDefender::RealtimeShieldSettings();
  GeneralSettings old_general = basDefender::Settings();
  Program() {
    testing_support::WriteAll(basCoreEngine::GetThreatTypeConfigPath(),
                              testing_support::ReadAll(testing_support::SourcePath(
                                  "data/threat_types/KorvantaCore.ktc")));
    basCoreEngine::LoadThreatTypeConfig(true);
    basCoreEngine::ApplyScanLevelPreset(basDefender::SystemScanSettings(), 0, 2);
    basCoreEngine::ApplyScanLevelPreset(basDefender::RealtimeShieldSettings(), 1, 2);
    basCoreEngine::ResetFoundThreats();
    basCoreEngine::SetHeadlessQuestions(true);
    report_threat::ClearFiles();
    testing_support::MainCalls().clear();
  }
  ~Program() {
    if (frmScanReport* report = ScanReportWindow()) report->Unload();
    basCoreEngine::SetHeadlessQuestions(false);
    basCoreEngine::ResetFoundThreats();
    // The shipped threat-type settings stay loaded, as in the program after
    // its first database load.
    basDefender::SystemScanSettings() = old_system;
    basDefender::RealtimeShieldSettings() = old_shield;
    basDefender::Settings() = old_general;
    report_threat::ClearFiles();
  }
  std::wstring File(const std::wstring& name) {
    const std::wstring path = store.folder() + name;
    testing_support::WriteAll(path, std::string("MZ sample threat bytes"));
    return path;
  }
};

}  // namespace scan_result_test
