// What other windows show of records an action or a scan has just changed.
// Each view that is loaded (made, whether or not it was ever shown) reads the
// records again; a view not loaded reads them when it loads (the main window
// makes a page at its first showing), so none is made only to be refreshed. Win32, user-
// interface thread only.
#pragma once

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
// Threats changed state outside the windows listing them (a quarantined file
// restored): the pending-threats window's rows, then the counts above.
void ThreatStatusesChanged();

}  // namespace view_refresh
