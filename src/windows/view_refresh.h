// What other windows show of records an action or a scan has just changed.
// Each view that is loaded (made, whether or not it was ever shown) reads the
// records again; a view not loaded reads them when it loads (the main window
// makes a page at its first showing), so none is made only to be refreshed. Win32, user-
// interface thread only.
#pragma once
#include <cstdint>

namespace view_refresh {

// The quarantine table changed: the protection page's quarantine row, the
// quarantine page's list and its item dialog.
void QuarantineChanged();
// Only the protection page's quarantine row (a page that reloads itself).
void QuarantineCountChanged();
// The user's trusted files changed: the trusted-files page's list.
void TrustedFilesChanged();
// A scan ended: the protection page's last-scan row.
void ScanFinished();
// The history store changed: the history page's list and the protection
// page's threat row, which counts its entries.
void HistoryChanged();
// The schedule store changed: the schedules page's list.
void SchedulesChanged();
// The file-system automatic actions changed: their editor page.
void AutoActionsChanged();
// Points the threat detail window's refreshes at these.
void ConnectThreatItemRefreshes();
// The pending threats changed: the protection page's pending row and its
// protection-threat counter.
void PendingThreatsChanged();
// Threats changed state (a defend action in any window, ThreatActionCode;
// 0 another change, such as a quarantined file restored): every result
// list's rows and detail window, then the counts above (the protection
// page's rows, the task pane and its balloon).
void ThreatStatusesChanged(int32_t udeDefendAction = 0);

}  // namespace view_refresh
