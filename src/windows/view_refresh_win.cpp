/*
 * Passes news of changed records on to the windows that show them. Most functions first ask
 * whether the page is loaded and then have it read its data again. Each catches and logs its own
 * exceptions, so a failing view does not disturb the caller whose action is already done.
 * ConnectThreatItemRefreshes hands some of these functions to the threat detail window.
 */
#include "windows/view_refresh.h"

#include "foundation/error_log.h"
#include "windows/auto_actions/auto_action_pages.h"
#include "windows/exclude_files/exclude_files_page.h"
#include "windows/history/history_page.h"
#include "windows/quarantine/quarantine_page.h"
#include "windows/scan_result/scan_result.h"
#include "windows/schedules/schedules_page.h"
#include "windows/shield_page/shield_page.h"
#include "windows/threat_item/threat_item.h"

namespace view_refresh {

void QuarantineCountChanged() {
  try {
    if (ShieldPage().IsInitialized()) ShieldPage().UpdateQuarantineCount();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.Quarantine)");
  }
}

void QuarantineChanged() {
  // Has its own try block, so a failure in the count does not keep the list from reloading.
  QuarantineCountChanged();
  try {
    if (QuarantinePage().Loaded()) {
      QuarantinePage().LoadQuarantinesToUI();
      QuarantinePage().ItemDialog().UpdateItems();
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.Quarantine)");
  }
}

void TrustedFilesChanged() {
  try {
    if (ExcludeFileListPage().IsInitialized()) ExcludeFileListPage().LoadExcludeListToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.Trusted)");
  }
}

void ScanFinished() {
  try {
    if (ShieldPage().IsInitialized()) ShieldPage().UpdateLastScanDateTime();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.LastScan)");
  }
}

void HistoryChanged() {
  try {
    // Shares one try block with the row below: if the list throws, the row is not updated.
    if (HistoryPage().IsInitialized()) HistoryPage().LoadHistoriesToUI();
    // The protection page's threat row counts the history's entries.
    if (ShieldPage().IsInitialized()) ShieldPage().UpdateLastScanDateTime();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.History)");
  }
}

void SchedulesChanged() {
  try {
    if (SchedulePage().Loaded()) SchedulePage().LoadSchedulesToUI();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.Schedules)");
  }
}

void AutoActionsChanged() {
  try {
    // Called without a loaded check here, unlike the page refreshes above.
    RefreshFileSystemAutoActionList();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.AutoActions)");
  }
}

void ConnectThreatItemRefreshes() {
  threat_item::PageRefreshes& r = threat_item::Refreshes();
  // One call refreshes the quarantine count, list and item dialog together.
  r.QuarantineCount = QuarantineChanged;
  // Left empty because the slot above already reloads the list; filling both would load it twice.
  r.QuarantineList = nullptr;
  r.HistoryList = HistoryChanged;
  r.ExcludeList = TrustedFilesChanged;
  r.AutoActionList = AutoActionsChanged;
}

void PendingThreatsChanged() {
  try {
    if (!ShieldPage().IsInitialized()) return;
    ShieldPage().UpdatePendingInfo();
    ShieldPage().UpdateShieldThreats();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.Pending)");
  }
}

void ThreatStatusesChanged(int32_t udeDefendAction) {
  try {
    // Every result list (the scan's, real-time protection's, the unhandled
    // threats') and detail window shows its threats as they are now.
    ucScanResult::RefreshEveryView(udeDefendAction);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Refresh.Threats)");
  }
  // Stands outside the try block, so the counts are brought up to date even when a result list
  // failed to refresh.
  PendingThreatsChanged();
}

}  // namespace view_refresh
