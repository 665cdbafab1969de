// ucScanResult: what a scan found, and the commands on it. Three pages behind
// a tab strip ("威胁", "事件", "统计"), each a toolbar over a list: the
// threat rows, the event log and the nine statistics rows. Hosted by the
// system-scan page (scan method 0), the real-time results window (1) and the
// pending-threats window (2); each instance owns one detail window.
//
//   ucScanResult result;
//   result.Create(host, L"srScanResult", 0, 0, 9000, 6000);
//   result.SetThreatScanMethod(0);
//   result.InitUI();
//   result.SetListState(false);
//   result.AddFile.Subscribe([&](const std::wstring& f, int32_t, bool& cancel) { ... });
//
// Each threat row holds its own threat item (SetRowItem), so actions and
// details reach that row's item whatever was removed or sorted meanwhile;
// column 12 still shows the item's position when it was added.
// Lengths are twips. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actions/history_store.h"
#include "actions/threat_collection.h"
#include "controls/base/control_host.h"
#include "controls/listview/listview.h"
#include "controls/tabs/tab_control.h"
#include "controls/toolbar/toolbar.h"
#include "detection/scan_presets.h"
#include "foundation/event.h"
#include "foundation/file_search.h"
#include "foundation/prec_timer.h"
#include "windows/pending_threats/pending_threat_rows.h"
#include "windows/scan_result/scan_result_tables.h"
#include "windows/scan_result/scan_statistics.h"
#include "windows/scan_result/threat_item_window.h"

namespace scan_result {
// Shows the busy pointer while it lives.
class BusyCursor {
 public:
  BusyCursor() : old_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~BusyCursor() { SetCursor(old_ ? old_ : LoadCursorW(nullptr, IDC_ARROW)); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  HCURSOR old_;
};
}  // namespace scan_result

// The control is also the row target of the pending-threat loading: its rows
// come through the same row routine as a scan's findings.
class ucScanResult : public controls::UserControl, public pending_threats::IThreatRows {
 public:
  ucScanResult();
  ~ucScanResult() override;
  // Expires when the control goes: a window that acts on it later checks it.
  std::weak_ptr<void> Life() const { return life_; }

  // Properties.
  const std::wstring& ScanTargets() const { return scan_targets_; }
  void SetScanTargets(const std::wstring& strScanTargets) { scan_targets_ = strScanTargets; }
  int32_t SourceType() const { return source_type_; }
  void SetSourceType(int32_t udeSourceType) { source_type_ = udeSourceType; }
  // Set stores it here and in the detail window; get answers the window's copy.
  int32_t ThreatScanMethod() const;
  void SetThreatScanMethod(int32_t udeThreatScanMethod);
  int32_t TotalThreats() const { return lvScanResults.Count(); }

  // Brings page 1 (threats), 2 (events) or 3 (statistics) to the front; any
  // other value does nothing.
  void ShowOptions(int32_t lTab);
  // The visible page (1 to 3).
  int32_t FrontPage() const { return front_page_; }
  // Builds the three lists; once, after the scan method is set.
  void InitUI();
  // The enabled states of the threat toolbar and popup.
  void SetListState(bool blnState);
  void SetThreatItemState(bool blnState);
  void UpdateItems();
  // The detail window on the item at that collection position (0: its current item).
  void ShowThreatInfo(int32_t lngIndex);
  // The detail window on the current row's own item.
  void ShowThreatInfoEx();
  // Shows or hides one threat toolbar button.
  void SetCommand(int32_t udeThreatCommand, bool blnVisible);

  // A threat row's own item (nullptr when none was set or the item has
  // left the collection; listed reports which).
  void SetRowItem(int32_t row, ThreatItemRef item);
  ThreatItemRef RowItem(int32_t row, bool* listed = nullptr) const;
  // Drops a row's own item before the row goes.
  void ForgetRowItem(int32_t row);

  // The threat toolbar's commands and the popup's and arrow menus' entries,
  // by name as in the menus ("mnuVirOpCheckReverse"), as a click runs them.
  void RunThreatCommand(int32_t command);
  void RunMenuEntry(const std::wstring& name);
  void RunLogCommand(int32_t command);
  void RunStatisticsCommand(int32_t command);
  // The drop of paths onto the threat list, in drop order.
  void DropPaths(const std::vector<std::wstring>& paths, DWORD& effect);
  // The popup menus (built at creation): mnuVirOp and the arrow menu of a command.
  HMENU ThreatPopupMenu() const { return mnuVirOp; }
  HMENU ArrowMenu(int32_t command) const;
  // The menu command identifier of an entry (0 when unknown).
  UINT MenuId(const std::wstring& name) const;

  frmThreatItem& DetailWindow() { return *detail_; }
  // The threat-details window is on the screen.
  bool ThreatDetailsVisible() const;
  std::wstring ActionConfirmation() const { return confirmation_; }
  std::wstring FileColumnTemplate() const { return file_caption_; }
  // Screen width the captions follow (0: the real screen's), for tests of
  // small screens; read at creation.
  static int32_t& ScreenWidthOverride();

  // Child controls.
  controls::ucTabControl tabItems;
  controls::Surface fraThreats, fraLogs, fraStatistics;
  controls::ucToolbar tbThreats, tbLogs, tbStatistics;
  controls::ucListView lvScanResults, lvLogs, lvStatistics;

  // Intake: every scanned object, its statistics and its threat row.
  void AddThreat(const std::wstring& strFile, bool blnIsThreat, const std::wstring& strFullPathInfo,
                 int32_t lngIndex, int32_t lngStreamIndex, int32_t lngStreamType,
                 const std::wstring& strThreatName, int32_t udeFileType, int32_t udeScanContent,
                 int32_t udeThreatScanMethod, int32_t lngIdentifiedIndex = -1);
  void AddActualTotal(int32_t udeScanContent);
  void AddAllStatistics(int32_t udeScanContent);
  void SetScanStatistics(int32_t udeScanContent, int32_t udeStatisticsType, bool blnAdd);
  // While a run holds them back (the system-scan page's), counts change only
  // in memory and FlushStatistics writes the cells that differ from what they
  // show; turning it off flushes. Under Wine a cell write costs more than
  // scanning a small file, and a run counts several cells per object.
  void SetDeferStatistics(bool on);
  bool DefersStatistics() const { return defer_statistics_; }
  void FlushStatistics();
  // Books one handled threat (ThreatActionCode); the last argument is not read.
  void UpdateStatistics(int32_t udeDefendAction, int32_t udeScanContent, bool blnPerformed);
  // The counters of one statistics row (0 "全部" is TotalScanStatistics).
  const scan_result::cScanStatistics& ScanStatistics(int32_t udeScanContent) const;
  const scan_result::cScanStatistics& TotalScanStatistics() const { return ScanStatistics(0); }
  void AddLog(const std::wstring& strLog, int32_t udeLogType = 0) override;
  // While held, log lines and statistics cells are kept and reach the lists
  // at the release, only as far as they are still to be seen then: the log's
  // last lines, each cell's last value. A stream of objects (real-time
  // protection in a burst) then costs a few list updates per release instead
  // of several per object. Anything else that reads or changes those two
  // lists through this control releases first.
  void HoldListUpdates() { hold_updates_ = true; }
  void ReleaseListUpdates();
  bool ListUpdatesHeld() const { return hold_updates_; }
  // Puts what is held into the lists; a hold goes on.
  void ApplyHeldUpdates();
  // The pending-threat loading's ways in (bulk check: check marks set by code
  // do not spread, and the file column's count is refreshed once at the end).
  void SetListVisible(bool visible) override;
  void ClearRows() override;
  int32_t RowCount() const override { return lvScanResults.Count(); }
  void SetBulkCheck(bool on) override;
  void AddRow(const pending_threats::ThreatRow& row) override;
  void LetMessagesRun() override;
  void InitScan();
  void StopStatistics();
  std::wstring EllapsedTime() const;
  int32_t ElapsedMilliseconds() const { return elapsed_ms_; }
  void UpdateCount();
  void UpdateState();
  // Each row shown again from its own threat (status, result, icon); a
  // threat that was unhandled and was handled elsewhere is booked in the
  // statistics as that action.
  void UpdateResultList() {
    if (RefreshRows(0) > 0) RecordScanAgain();
  }
  // The rows and detail windows of every result control there is, after a
  // defend action (ThreatActionCode; 0 another change, a restore): a row
  // it changed takes that action's picture, and a scan with rows changed
  // writes its history entry again.
  static void RefreshEveryView(int32_t udeDefendAction = 0);
  // The threats left the collection (discarded in the view from): the
  // other views' rows of them go too, and every detail window follows.
  static void ThreatsRemoved(const std::vector<ThreatItemRef>& gone, const ucScanResult* from);
  // After the detail window ran a defend action on threats (handled of them
  // carried out): every view and count follows, and the action is recorded
  // as the toolbar's are (the event to the host, the scan's history entry).
  void ThreatsActedOn(int32_t udeDefendAction, int32_t lngHandled);
  int32_t GetThreatTypeCount(bool blnIncludePending, int32_t udeState) const;
  int32_t GetRemainThreatCount(bool blnIncludePending) const;
  int32_t GetUnknownRemainThreatCount() const;
  void ShowScanResult();
  void AddScanStartHistory();
  void AddScanFinishHistory(const std::wstring& strTitle, int32_t udeActionType, bool blnAdd,
                            int32_t udeSourceType, int32_t lngInfected = 0,
                            int32_t lngCleaned = 0);
  const HistoryEntryRecord& ScanHistoryEntry() const { return history_; }

  // The scan report after a scan: the suggestion from the remaining rows, the
  // report text of the rows and the run's statistics.
  void ShowScanReportEx();
  std::wstring ReportText(const std::wstring& start_time, int32_t elapsed_ms,
                          int32_t remaining) const;
  // The clock at InitScan, hours and minutes ("18:02:00").
  std::wstring StartTimeText() const;

  // Discarding and reporting rows.
  // The items of every row (True) or the checked rows leave the collection; rows stay.
  void RemoveThreats(bool blnAll);
  void ClearListEx(bool blnAll);
  void ClearLog();
  // The files of the checked rows (True) or of the unknown-threat rows to the
  // threat-report page, which is then shown.
  void ReportThreats(bool blnChecked);
  void DiscardThreats(bool blnAll);
  // Asks first (No the default); discards on Yes.
  void ConfirmDiscardThreats(bool blnAll);

  // Runs one ThreatActionCode (1 clean, 2 delete, 3 quarantine, 4 ignore)
  // over the checked rows or every row, last to first, each on its own item;
  // with blnAlert it asks first, opens the report afterwards and complains
  // when nothing was checked. Answers the rows processed.
  int32_t PerformDefendAction(int32_t udeAction, bool blnAll = false, bool blnAlert = true);
  // Ignores the rows and adds their files to the user exclusion list.
  void Trust(bool blnAll);

  // The scan report's request for a restart to finish the clean-up.
  void TriggerReboot() { Reboot.Raise(); }

  // Events to the host.
  Event<> Reboot;
  Event<const std::wstring&, int32_t, bool&> AddFile;  // file, ScanContentCode 7, cancel
  Event<const std::wstring&> SearchPath;
  Event<const std::wstring&> Progress;
  Event<> ActionPerformed;

 protected:
  void InitProperties() override;
  void ReadProperties(const controls::PropertyBag&) override { InitProperties(); }
  void OnResize() override;

 private:
  void CreateChildren();
  void BuildToolbar(controls::ucToolbar& bar, std::span<const int32_t> icons,
                    std::span<const scan_result::ToolbarButtonSpec> buttons, int32_t screen_width);
  void BuildMenus();
  void InitList(controls::ucListView& list, std::span<const scan_result::ColumnSpec> columns,
                std::span<const int32_t> icons, bool checks);
  void LayoutPage(controls::Surface& frame, controls::ucToolbar& bar, controls::ucListView& list);
  void ConnectEvents();
  void ShowMenu(HMENU menu, int x, int y);  // screen pixels
  void OnThreatCheck(int32_t item);
  void OnColumnClick(int16_t column);
  void OnDrop(IDataObject* data, DWORD& effect);
  void Locate();
  void WebQuery();
  void Find(controls::ucListView& list, HWND owner);
  HWND MainOwner() const;
  HWND HostWindow() const;
  void RemoveCheckedLogs();
  // The key a threat row carries (its item's place in row_items_).
  std::optional<LPARAM> RowKey(int32_t row) const;

  // The user's files and folder for scanning (through AddFile).
  void AddFiles();
  void AddFolder();
  // The defend and trust commands on rows.
  void DefendThreats(int32_t action, bool all) { PerformDefendAction(action, all, true); }
  void TrustThreats(bool all) { Trust(all); }
  int Ask(const std::wstring& text, UINT style);
  // Fills and opens the report window.
  void OpenReport(int32_t cleaned, int32_t remaining, int32_t unknown, int32_t pending,
                  const std::wstring& suggestion, const std::wstring& start_time,
                  int32_t elapsed_ms);
  void SetRowIcon(int32_t row, int32_t icon);
  // UpdateResultList after that defend action (0 none known); answers the
  // rows whose status changed.
  int32_t RefreshRows(int32_t udeDefendAction);
  // The row's cells and icon as its threat's status says; true when its
  // status changed.
  bool ShowRowState(int32_t row, const cThreatItem& item, int32_t udeDefendAction);
  // The rows of those threats leave this list.
  void DropRowsOf(const std::vector<ThreatItemRef>& gone);
  // What follows every run of actions on threats: the host's event, the
  // history entry of the run (titled by its action, the rows as they are
  // now) and its page.
  void RecordActions(int32_t udeDefendAction, int32_t succeeded);
  // The scan's history entry written again with the rows as they are now
  // (another window acted on its threats); nothing in a view that ran no
  // scan of its own.
  void RecordScanAgain();
  // Every row loaded from the unhandled threats counted as found, and by
  // its status (ThreatStatusCode) as unhandled or handled.
  void CountListedThreat(int32_t status, int32_t udeScanContent);
  // The statistics rows and their cells back to 0.
  void ResetStatistics();
  ScanSettingsRecord MethodSettings() const;
  // Answers the row's ThreatStatusCode; -1 when no row was added.
  int32_t AddThreatToList(const std::wstring& strFile, const std::wstring& strFullPathInfo,
                       int32_t lngIndex, int32_t lngStreamIndex, int32_t lngStreamType,
                       const std::wstring& strThreatName, int32_t udeFileType,
                       int32_t udeScanContent, int32_t udeThreatScanMethod,
                       int32_t lngIdentifiedIndex, const std::wstring& strText,
                       bool blnCheckDuplicate, bool blnReload);
  std::wstring FormatFileColumn(int32_t rows) const;
  void ShowStatisticsCell(int32_t row, int32_t column, int32_t value);

  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::wstring scan_targets_;
  int32_t source_type_ = 0;
  int32_t scan_method_ = 0;
  int32_t front_page_ = 1;
  bool list_state_ = false;
  bool bulk_check_ = false;
  bool spreading_ = false;
  bool created_ = false, ui_ready_ = false;
  std::wstring confirmation_, file_caption_;
  std::vector<int32_t> sort_orders_, sort_types_;
  std::unique_ptr<frmThreatItem> detail_;
  HMENU mnuVirOp = nullptr;
  std::map<int32_t, HMENU> arrow_menus_;
  std::map<std::wstring, UINT> menu_ids_;
  std::map<UINT, std::wstring> menu_names_;
  std::map<LPARAM, ThreatItemRef> row_items_;
  LPARAM next_row_key_ = 0x10000;
  scan_result::ScanStatisticsRows statistics_{};
  // Held list updates: log lines (time, text, kind); held cells are the
  // statistics' own counts, written by FlushStatistics.
  struct HeldLog {
    std::wstring time, text;
    int32_t kind;
  };
  bool hold_updates_ = false;
  std::vector<HeldLog> held_logs_;
  // Puts held lines into the log list as AddLog would have, one by one.
  void PutLogLines(std::vector<HeldLog> lines);
  bool defer_statistics_ = false;
  // The number each statistics cell shows (-1: empty or not written by us).
  static constexpr int32_t kStatisticsColumns = 13;
  std::array<std::array<int32_t, kStatisticsColumns>, scan_result::kScanContentRows> shown_cells_;
  std::unique_ptr<cPrecTimer> stopwatch_;
  int32_t elapsed_ms_ = 0;
  int32_t start_hour_ = 0, start_minute_ = 0, start_second_ = 0;  // the clock at InitScan
  HistoryEntryRecord history_;
  std::unique_ptr<cSearchCore> search_;
  std::vector<std::shared_ptr<void>> connections_;  // event subscriptions
};
