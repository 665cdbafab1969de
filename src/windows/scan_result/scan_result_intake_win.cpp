// What comes into the scan-result control: every scanned object through
// AddThreat (statistics, threat rows, their automatic action, event lines),
// the counts over the rows, the history entries of a scan, the tray message
// at its end, and the files and folders the user adds for scanning.
#include <windows.h>

#include <algorithm>

#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/threat_action.h"
#include "controls/dialogs/common_dialogs.h"
#include "detection/threat_names.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_search.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "startup/command_line.h"
#include "startup/entry_services.h"
#include "startup/general_settings.h"
#include "startup/scan_settings_store.h"
#include "windows/helpers/drop_helpers.h"
#include "windows/main/main_window_services.h"
#include "windows/scan_result/scan_result.h"

using namespace scan_result;

namespace {

std::wstring NowText() { return os::GeneralDateText(os::Now()); }

// A path without a backslash comes back whole, and one that ends in a backslash gives an empty
// name. C:\a\b.exe gives b.exe.
std::wstring FileNamePart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The folder comes without its closing backslash, so C:\a\b.exe gives C:\a. AddScanFinishHistory
// puts the backslash back when it joins the folder and file cells. A path with no backslash gives
// an empty folder.
std::wstring FolderPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The 1-based position of the item in the collection (0 when not there).
int32_t PositionOf(const ThreatItemRef& item) {
  // Item() counts from 1, so the loop runs up to and including Count(), and 0 stays free to mean
  // that the item is not in the collection.
  const auto& all = basCoreEngine::FoundThreats();
  for (int32_t i = 1; i <= all.Count(); ++i)
    if (all.Item(i) == item) return i;
  return 0;
}

}  // namespace

// Picks the settings by the control's own scan method, not by the method passed along with a
// threat. A method other than the two named gets a default-constructed record, so the type mask
// AddThreat tests is then that record's default.
ScanSettingsRecord ucScanResult::MethodSettings() const {
  switch (ThreatScanMethod()) {
    case kOnDemandScan:
      return basDefender::SystemScanSettings();
    case kRealTimeShield:
      return basDefender::RealtimeShieldSettings();
    default:
      return ScanSettingsRecord{};
  }
}

// Takes a scanned object whether or not it is a threat. Its file type and the actual total are
// counted first, in row 0 for the whole scan and in the row of its scan content. A threat then
// either becomes a row through AddThreatToList or, when the settings mask leaves its type out,
// just an event line.
void ucScanResult::AddThreat(const std::wstring& strFile, bool blnIsThreat,
                             const std::wstring& strFullPathInfo, int32_t lngIndex,
                             int32_t lngStreamIndex, int32_t lngStreamType,
                             const std::wstring& strThreatName, int32_t udeFileType,
                             int32_t udeScanContent, int32_t udeThreatScanMethod,
                             int32_t lngIdentifiedIndex) {
  const int32_t kind = StatisticsTypeOfFile(udeFileType);
  SetScanStatistics(0, kind, true);
  SetScanStatistics(udeScanContent, kind, true);
  AddActualTotal(udeScanContent);
  // A file without a threat ends here: it has been counted, but gets neither a row nor a log line.
  if (!blnIsThreat) return;
  // The name and index give a detailed type, that gives a basic type, and the basic type gives the
  // unified bits that the settings mask is tested against.
  const int32_t type = basCoreEngine::GetThreatTypeCode(strThreatName, lngIndex);
  const int32_t basic = basCoreEngine::GetThreatBasicType(type);
  const int32_t unified = basCoreEngine::GetThreatUnifiedType(basic);
  const ScanSettingsRecord settings = MethodSettings();
  if (basDefender::Switches().DetailLog) {
    errors::ClearError();
    basCoreEngine::WriteErrorLog(
        ThreatAddDetailLine(strThreatName, type, basic, settings.ThreatUnifiedTypes, unified));
  }
  // Both sides are bit masks, and one shared bit is enough. A unified value of 4 against a setting
  // of 6 leaves 4 and the threat is listed; against a setting of 3 it leaves 0 and the threat is
  // logged as ignored by rule.
  if ((unified & settings.ThreatUnifiedTypes) != 0) {
    // The threat is booked as found and unhandled before it is listed, because UpdateStatistics
    // below moves an entry that has to be there already.
    for (int32_t row : {0, udeScanContent}) {
      SetScanStatistics(row, kStatThreats, true);
      SetScanStatistics(row, kStatUnhandled, true);
    }
    // The returned status includes the outcome of an automatic action. Statuses 1, 2 and 3 serve
    // directly as action numbers below, 6 is booked as a quarantine, and 0 or 4 leaves the threat
    // counted as unhandled.
    const int32_t status =
        AddThreatToList(strFile, strFullPathInfo, lngIndex, lngStreamIndex, lngStreamType,
                        strThreatName, udeFileType, udeScanContent, udeThreatScanMethod,
                        lngIdentifiedIndex, L"", true, false);
    // A threat already acted on (real-time protection's or the scan's own
    // automatic action) is counted as what was done to it, not as unhandled.
    if (status == 1 || status == 2 || status == 3 || status == 6)
      UpdateStatistics(status == 6 ? basCoreEngine::kActionQuarantine : status, udeScanContent,
                       true);
  } else {
    AddLog(IgnoredByRuleLine(strThreatName, strFile), kLogIgnored);
  }
}

// Adds one row to the threat list and returns its status, or -1 when no row was added. With
// lngIdentifiedIndex at -1 the threat is entered in the collection and the automatic action may
// run on it. Another value is taken as the 1-based position of an item already there, whose status
// is shown without acting again.
int32_t ucScanResult::AddThreatToList(const std::wstring& strFile, const std::wstring& strFullPathInfo,
                                   int32_t lngIndex, int32_t lngStreamIndex, int32_t lngStreamType,
                                   const std::wstring& strThreatName, int32_t udeFileType,
                                   int32_t udeScanContent, int32_t udeThreatScanMethod,
                                   int32_t lngIdentifiedIndex, const std::wstring& strText,
                                   bool blnCheckDuplicate, bool blnReload) {
  ThreatItemRef item;
  int32_t status = 0;
  int32_t position = 0;
  std::wstring name = strThreatName;
  if (lngIdentifiedIndex == -1) {
    bool is_new = false;
    int32_t found = -1;
    item = basCoreEngine::AddThreatItem(!blnCheckDuplicate, strFile, strText, udeThreatScanMethod,
                                        strFullPathInfo, name, udeFileType, lngIndex,
                                        lngStreamIndex, lngStreamType, udeScanContent, 0, is_new,
                                        blnReload, found);
    if (!item) return -1;  // listed already and waiting (real-time, pending list)
    // A threat without a file is looked up by its text instead, so the key follows whichever of
    // the two is filled.
    const std::wstring key =
        basCoreEngine::GetThreatKey(udeThreatScanMethod, strFile.empty() ? strText : strFile);
    ThreatItemRef stored = basCoreEngine::FoundThreats().Find(key);
    if (stored && stored != item && (stored->ThreatStatus == 0 || stored->Pending)) {
      // The same file found again in this scan while its first finding waits:
      // the row shows the stored item, so acting on it reaches the stored one.
      item = stored;
    }
    position = PositionOf(item);
    // An item that the collection does not hold gets the last position, so that the position cell
    // still carries a number.
    if (position == 0) position = basCoreEngine::FoundThreats().Count();
    AddLog(L"发现威胁[" + name + L"]，文件：" + strFullPathInfo, kLogThreatFound);
    // An automatic action comes from the settings of an on-demand scan or the real-time shield.
    // Other scan methods get 0, which leaves the threat waiting for the user.
    const int32_t method = ThreatScanMethod();
    int32_t action = (method == kOnDemandScan || method == kRealTimeShield)
                         ? MethodSettings().FoundAction
                         : 0;
    // Values outside 1 to 4 are treated as no action. A 4 passes this check but, like 0, takes the
    // else branch below, since 1 to 3 are the values that run an action.
    if (action < 1 || action > 4) action = 0;
    const int32_t type = basCoreEngine::GetThreatTypeCode(name, lngIndex);
    // Items with index -1 and the types 903 and 700 are exempt from the automatic action. Status 4
    // is written into the item and not just into the row, because RefreshRows later reads the item
    // and would otherwise set the row back.
    const bool not_acted = item->Index == -1 || type == 903 || type == 700;
    if (not_acted) {
      item->ThreatStatus = 4;
      action = basCoreEngine::kActionIgnore;
    }
    if (action >= 1 && action <= 3) {
      std::wstring result;
      bool done = false, success = false;
      // The action runs before the row exists, so the status cell, the check mark and the closing
      // log line below all show its outcome.
      status = basCoreEngine::DefendThreatActionEx(*item, action, result, MethodSettings(), done,
                                                   success,
                                                   reinterpret_cast<uintptr_t>(HostWindow()));
    } else {
      // Nothing was done, so the row waits with status 0, unless the threat has index -1 or was
      // exempted above; those are shown with status 4.
      status = (lngIndex == -1 || not_acted) ? 4 : 0;
    }
  } else {
    // When there is no item at that position, the row is still added, with status 0 and no item
    // tied to it.
    item = basCoreEngine::FoundThreats().Item(lngIdentifiedIndex);
    status = item ? item->ThreatStatus : 0;
    position = lngIdentifiedIndex;
  }

  // The row goes to the end of the list. The cells below start at column 1, since the file name
  // fills column 0: cells[7], the threat index, lands in column 8 and cells[11], the position, in
  // column 12. Other methods read these columns by number, so an entry inserted in the middle
  // would shift what they read.
  auto& list = lvScanResults;
  const int32_t row = list.Count();
  list.ItemAdd(row, FileNamePart(strFile), 0, 0);
  const std::wstring cells[] = {
      name,
      basCoreEngine::GetThreatCategoryText(name, lngIndex),
      basCoreEngine::GetThreatStatusName(status),
      basCoreEngine::GetScanSourceName(udeThreatScanMethod),
      NowText(),
      FolderPart(strFile),
      strFullPathInfo,
      std::to_wstring(lngIndex),
      std::to_wstring(status),
      L"",
      std::to_wstring(udeFileType),
      std::to_wstring(position),
      L"",
      std::to_wstring(udeScanContent),
  };
  // Empty cells are skipped. Columns 10 and 13 stay blank here and are filled by ShowRowState with
  // the guid and the pending mark.
  for (int32_t c = 0; c < 14; ++c)
    if (!cells[c].empty()) list.SetSubItemText(row, c + 1, cells[c]);
  // Ties the item to the row, so that RefreshRows finds it without relying on the stored position,
  // which is just the fallback.
  if (item) SetRowItem(row, item);
  // Unhandled threats start out checked, so the commands for checked rows reach them without a
  // further click.
  if (status == 0) list.SetItemChecked(row, true);
  if (!bulk_check_) UpdateCount();
  AddLog(L"威胁处理：" + basCoreEngine::GetThreatStatusName(status) + L"，文件：" + strFullPathInfo,
         GetStatusLogType(status));
  return status;
}

void ucScanResult::SetListVisible(bool visible) { lvScanResults.SetVisible(visible); }

// The ties between rows and items are dropped while the rows still exist, from the last row up.
// Clearing the list first would leave no rows to count through.
void ucScanResult::ClearRows() {
  for (int32_t row = lvScanResults.Count() - 1; row >= 0; --row) ForgetRowItem(row);
  lvScanResults.Clear();
  UpdateCount();
  // The rows that come next are counted anew.
  ResetStatistics();
}

// While this is on, AddThreatToList leaves the column heading alone. Adding 500 rows then rewrites
// the heading once, when it is switched off, instead of 500 times.
void ucScanResult::SetBulkCheck(bool on) {
  bulk_check_ = on;
  if (!on) UpdateCount();
}

// Lists a threat from a prepared record instead of from a running scan. A status of -1 means no
// row was added, so nothing is counted.
void ucScanResult::AddRow(const pending_threats::ThreatRow& r) {
  const int32_t status =
      AddThreatToList(r.File, r.FullFileInfo, r.Index, r.StreamIndex, r.StreamType, r.ThreatName,
                      r.FileType, r.ScanContent, r.ThreatScanMethod, r.IdentifiedIndex, r.Text,
                      r.CheckDuplicate, r.Reload);
  // The view's statistics count its rows, so its actions lower them from
  // there rather than below 0.
  if (status >= 0) CountListedThreat(status, r.ScanContent);
}

// Books the threat as found and unhandled first, then replays the change from status 0 to its
// present status. For content 4 this touches rows 0 and 4, so the total row keeps step with the
// content row.
void ucScanResult::CountListedThreat(int32_t status, int32_t udeScanContent) {
  for (int32_t row : {0, udeScanContent}) {
    SetScanStatistics(row, kStatThreats, true);
    SetScanStatistics(row, kStatUnhandled, true);
  }
  // One handled already (waiting for the restart) is booked as what was done.
  if (const int32_t action = ActionOfStatusChange(0, status))
    UpdateStatistics(action, udeScanContent, true);
}

void ucScanResult::LetMessagesRun() { cpu_platform::PumpMessages(); }

// Raises the count of actual objects in the total row and in the content's row; AddThreat does
// this for each object it is given, threat or not.
void ucScanResult::AddActualTotal(int32_t udeScanContent) {
  SetScanStatistics(0, kStatActual, true);
  SetScanStatistics(udeScanContent, kStatActual, true);
}

void ucScanResult::AddAllStatistics(int32_t udeScanContent) {
  SetScanStatistics(0, kStatTotal, true);
  SetScanStatistics(udeScanContent, kStatTotal, true);
}

// Changes one counter and its cell. The counter in memory is changed even while the cells are held
// back, so the counts can be read at any time and a later flush has the right values.
void ucScanResult::SetScanStatistics(int32_t udeScanContent, int32_t udeStatisticsType,
                                     bool blnAdd) {
  try {
    // The raise ends in the catch below, so a content number outside the table is logged and the
    // scan goes on without a count for it.
    if (udeScanContent < 0 || udeScanContent >= kScanContentRows)
      errors::Raise(errors::kSubscript, L"no statistics for this content");
    cScanStatistics& s = statistics_[static_cast<size_t>(udeScanContent)];
    const int32_t value = ChangeStatistics(s, udeStatisticsType, blnAdd);
    // Held or deferred, the cells follow the counts at the next flush.
    if (defer_statistics_ || hold_updates_) return;
    // Column 0 holds the name of the row, so counter type 2 is shown in column 3. A type without a
    // column in the list is counted but not shown.
    if (udeStatisticsType + 1 >= 1 && udeStatisticsType + 1 < lvStatistics.ColumnCount())
      ShowStatisticsCell(udeScanContent, udeStatisticsType + 1, value);
  } catch (...) {
    basCoreEngine::LogCaught(L"(AddAllStatistics)", true);
  }
}

// Remembers what the cell now shows. FlushStatistics compares against this copy, so a statistics
// cell written by another route would leave the two out of step and could keep a stale number on
// screen.
void ucScanResult::ShowStatisticsCell(int32_t row, int32_t column, int32_t value) {
  lvStatistics.SetSubItemText(row, column, std::to_wstring(value));
  if (column < kStatisticsColumns) shown_cells_[static_cast<size_t>(row)][column] = value;
}

// Switching this off brings the cells up to date at once. It is separate from hold_updates_, and
// SetScanStatistics writes a cell just when both are off.
void ucScanResult::SetDeferStatistics(bool on) {
  defer_statistics_ = on;
  if (!on) FlushStatistics();
}

// Writes the cells whose shown value differs from the counter. A counter raised 500 times since
// the last flush costs one write, and an unchanged one costs none.
void ucScanResult::FlushStatistics() {
  try {
    const int32_t columns = std::min<int32_t>(lvStatistics.ColumnCount(), kStatisticsColumns);
    const int32_t rows = std::min(lvStatistics.Count(), kScanContentRows);
    for (int32_t row = 0; row < rows; ++row) {
      cScanStatistics& s = statistics_[static_cast<size_t>(row)];
      for (int32_t column = 1; column < columns; ++column) {
        // Columns count from 1 and counter types from 0, hence the shift. A column without a
        // counter shows 0.
        const int32_t* counter = StatisticsCounter(s, column - 1);
        const int32_t value = counter ? *counter : 0;
        if (shown_cells_[static_cast<size_t>(row)][column] != value)
          ShowStatisticsCell(row, column, value);
      }
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(AddAllStatistics)", true);
  }
}

// Returns a reference to the live counts, which change as the scan goes on. A content number out
// of range gets a static record of zeros, so the reference stays valid in that case too.
const cScanStatistics& ucScanResult::ScanStatistics(int32_t udeScanContent) const {
  static const cScanStatistics kNone{};
  if (udeScanContent < 0 || udeScanContent >= kScanContentRows) return kNone;
  return statistics_[static_cast<size_t>(udeScanContent)];
}

// Moves a threat from one counter to another, in the total row and in the content's row. An action
// may have nothing to raise, in which case just the lowering is booked. The threat must have been
// counted before, as AddThreat and CountListedThreat do.
void ucScanResult::UpdateStatistics(int32_t udeDefendAction, int32_t udeScanContent, bool) {
  const StatisticsBooking b = BookDefendAction(udeDefendAction);
  for (int32_t row : {0, udeScanContent}) {
    if (b.raised) SetScanStatistics(row, b.raised->type, b.raised->add);
    SetScanStatistics(row, b.lowered.type, b.lowered.add);
  }
}

// Appends an event line, or queues it while updates are held. A maximum below 1 in the settings
// switches the log off.
void ucScanResult::AddLog(const std::wstring& strLog, int32_t udeLogType) {
  const int32_t max = basDefender::Settings().SystemScanLogMax;
  if (max < 1) return;
  if (hold_updates_) {
    // The time is taken now, so a held line shows when the event happened and not when it reached
    // the list.
    held_logs_.push_back({NowText(), strLog, udeLogType});
    // More lines than the log can show: the oldest held ones after the
    // first (which becomes an empty list's kept first line) would go anyway.
    const size_t shown = static_cast<size_t>(std::max(max, lvLogs.Count())) + 1;
    // Trimming waits until the queue is about twice as long as needed, so lines are not shifted on
    // each call. With a maximum of 100 and an empty list, shown is 101: the 204th line triggers
    // the cut, which leaves the first line and the latest 101.
    if (held_logs_.size() > 2 * shown + 1)
      held_logs_.erase(held_logs_.begin() + 1, held_logs_.end() - static_cast<ptrdiff_t>(shown));
    return;
  }
  // The test comes before the add, so the list settles at one row more than the maximum: the first
  // line and the latest ones. With a maximum of 3 it grows to 4 rows, and from then on each new
  // line pushes out row 1.
  if (lvLogs.Count() > max) lvLogs.ItemRemove(1);  // the first line stays
  const int32_t row = lvLogs.Count();
  lvLogs.ItemAdd(row, NowText(), 0, static_cast<int16_t>(LogKindImage(udeLogType)));
  lvLogs.SetSubItemText(row, 1, strLog);
}

// Leaves the list as if each line had gone through AddLog, but without adding rows that would be
// removed again. With a maximum of 3, four rows H, a, b, c and new lines d and e, two old rows are
// removed and the list ends as H, c, d, e.
void ucScanResult::PutLogLines(std::vector<HeldLog> lines) {
  const int32_t max = basDefender::Settings().SystemScanLogMax;
  if (max < 1 || lines.empty()) return;
  size_t next = 0;
  if (lvLogs.Count() == 0) ++next;  // the first line becomes the list's kept first line
  // Each add removes row 1 once the list holds more than max rows: what the
  // list ends with is its first row and the last of the rest.
  const int32_t count = lvLogs.Count() + (next == 1 ? 1 : 0);
  // On an empty list with a maximum of 3 and ten lines, count is 1 and added is 9, so final_count
  // is 4 and kept_new is 3: the first line and the last three are shown.
  const size_t added = lines.size() - next;
  const int32_t final_count =
      count > max ? count : static_cast<int32_t>(std::min<size_t>(count + added, max + 1));
  const size_t kept_new = std::min<size_t>(added, static_cast<size_t>(final_count - 1));
  // Of the old rows after the first, those that do not fit beside the new lines go. In the example
  // with H, a, b, c this is 3 - (3 - 2) = 2.
  const int32_t old_removed = count - 1 - (final_count - 1 - static_cast<int32_t>(kept_new));
  auto put = [&](const HeldLog& line) {
    const int32_t row = lvLogs.Count();
    lvLogs.ItemAdd(row, line.time, 0, static_cast<int16_t>(LogKindImage(line.kind)));
    lvLogs.SetSubItemText(row, 1, line.text);
  };
  if (next == 1) put(lines[0]);
  for (int32_t i = 0; i < old_removed; ++i) lvLogs.ItemRemove(1);
  for (size_t i = lines.size() - kept_new; i < lines.size(); ++i) put(lines[i]);
}

// The hold is lifted first, so lines logged from here on go straight to the list instead of into
// the queue.
void ucScanResult::ReleaseListUpdates() {
  hold_updates_ = false;
  ApplyHeldUpdates();
}

// Takes the queue out and leaves it empty before writing, so no line is shown twice. The hold
// itself is not changed, and the statistics cells stay back if they are deferred separately.
void ucScanResult::ApplyHeldUpdates() {
  std::vector<HeldLog> lines = std::move(held_logs_);
  held_logs_.clear();
  if (!defer_statistics_) FlushStatistics();
  PutLogLines(std::move(lines));
}

// Starts a run. What is still held from before is shown first, because the reset at the end wipes
// the counts. The clock time is kept in parts for StartTimeText, while the stopwatch measures the
// duration.
void ucScanResult::InitScan() {
  ApplyHeldUpdates();
  if (!stopwatch_) stopwatch_ = std::make_unique<cPrecTimer>();
  stopwatch_->ResetTimer();
  elapsed_ms_ = 0;
  const os::LocalTime now = os::Now();
  start_hour_ = now.hour;
  start_minute_ = now.minute;
  start_second_ = now.second;
  ResetStatistics();
}

// Zeroes the counts in memory at once and the cells when they are not held back. The loops are
// bounded by the list's real size as well, so a list with fewer rows or columns is not written
// past its end.
void ucScanResult::ResetStatistics() {
  for (auto& row : statistics_) row = cScanStatistics{};
  // Held back, the cells show the zeros at the next flush.
  if (defer_statistics_ || hold_updates_) return;
  const int32_t rows = lvStatistics.Count();
  const int16_t columns = lvStatistics.ColumnCount();
  for (int32_t row = 0; row < kScanContentRows && row < rows; ++row)
    for (int16_t c = 1; c <= 12 && c < columns; ++c) ShowStatisticsCell(row, c, 0);
}

void ucScanResult::StopStatistics() {
  if (!stopwatch_) stopwatch_ = std::make_unique<cPrecTimer>();
  // The timer stops before the messages are pumped, so the time spent handling them is not added
  // to the scan.
  stopwatch_->StopTimer();
  cpu_platform::PumpMessages();
  const double ms = stopwatch_->Elapsed();
  // Rounds to the nearest millisecond, so 1234.6 becomes 1235. The limit keeps a very long run
  // from overflowing the 32-bit value.
  elapsed_ms_ = ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms + 0.5);
}

std::wstring ucScanResult::EllapsedTime() const {
  return stopwatch_ ? stopwatch_->ToString() : cPrecTimer::FormatDateTime(0);
}

void ucScanResult::UpdateCount() {
  lvScanResults.SetColumnText(kColFile, FormatFileColumn(lvScanResults.Count()));
}

// Selects the first row when there is one, then passes on whether the list has rows.
void ucScanResult::UpdateState() {
  const int32_t rows = lvScanResults.Count();
  if (rows > 0) lvScanResults.SetCurrentItem(0);
  SetListState(rows > 0);
}

// Brings the rows in line with their items after an action and returns how many changed status.
// The action number just helps to choose the picture; the counts follow from the change of status.
int32_t ucScanResult::RefreshRows(int32_t udeDefendAction) {
  auto& list = lvScanResults;
  int32_t changed = 0;
  for (int32_t row = list.Count() - 1; row >= 0; --row) {
    // The row's own item; the stored position only for rows without one.
    ThreatItemRef item = RowItem(row);
    if (!item) item = basCoreEngine::FoundThreats().Item(CellNumber(list.SubItemText(row, 12)));
    if (item && ShowRowState(row, *item, udeDefendAction)) ++changed;
  }
  return changed;
}

// Compares the item's status with the one in the row's cell, which is the status last shown. A row
// at 0 whose item is now at 3 gets new words, picture and counts; a second call finds 3 on both
// sides and returns false.
bool ucScanResult::ShowRowState(int32_t row, const cThreatItem& item, int32_t udeDefendAction) {
  auto& list = lvScanResults;
  const int32_t status = item.ThreatStatus;
  // Has to be read before the cell is overwritten below, since the words, the picture and the
  // booking at the end all need the old status.
  const int32_t shown = CellNumber(list.SubItemText(row, kColStatusCode));
  // Only what changed is written: each write is a round trip under Wine.
  auto put = [&](int32_t column, const std::wstring& text) {
    if (list.SubItemText(row, column) != text) list.SetSubItemText(row, column, text);
  };
  put(kColStatusCode, std::to_wstring(status));
  // The words of what was done; a row whose status stands keeps its own.
  if (status != shown)
    put(kColStatus, status == 0 ? basCoreEngine::GetThreatStatusName(0)
                                : ResultWords(status, item.ActionResult));
  // Just these two statuses bring a guid with them; for the others the cell is left as it is.
  if (status == 3 || status == 6) put(10, item.guid);
  put(13, item.Pending ? L"1" : L"0");
  // A trusted file's threat is ignored and its file on the user's list.
  const bool trusted =
      status == 4 && !item.File.empty() &&
      basExcludeFiles::FindExclude(basExcludeFiles::UserExcludeList(), item.File) >= 0;
  // A status that changed takes the action's picture (a delete and a clean
  // leave the same status); a trusted file's is looked at again each time.
  if (status != shown || status == 4) {
    // The action picks the picture when the status moved to something other than 0 or 5 and the
    // action was not 4. Otherwise, or when DefendRowIcon answers -1, the status decides, together
    // with the trusted mark.
    const bool acted = status != shown && status != 0 && status != 5 && udeDefendAction != 4;
    const int32_t by_action = acted ? DefendRowIcon(udeDefendAction) : -1;
    const int32_t icon = by_action >= 0 ? by_action : StatusRowIcon(status, trusted);
    if (lvScanResults.ItemIcon(row) != icon) SetRowIcon(row, icon);
  }
  // Books the move from the old to the new status, so the unhandled count falls as threats are
  // dealt with.
  if (const int32_t action = ActionOfStatusChange(shown, status))
    UpdateStatistics(action, item.ScanContent, true);
  return status != shown;
}

// Counts from the cells, not from the items, so the result matches the list as last refreshed.
// Column 13 holds the pending mark, and rows that carry it are left out unless asked for.
int32_t ucScanResult::GetThreatTypeCount(bool blnIncludePending, int32_t udeState) const {
  int32_t n = 0;
  for (int32_t row = 0; row < lvScanResults.Count(); ++row) {
    if (CellNumber(lvScanResults.SubItemText(row, kColStatusCode)) != udeState) continue;
    if (!blnIncludePending && CellNumber(lvScanResults.SubItemText(row, 13)) != 0) continue;
    ++n;
  }
  return n;
}

int32_t ucScanResult::GetRemainThreatCount(bool blnIncludePending) const {
  return GetThreatTypeCount(blnIncludePending, 0);
}

// A negative index in column 8 marks these rows. Status 4 counts as well as 0, because
// AddThreatToList gives an index of -1 status 4 from the start.
int32_t ucScanResult::GetUnknownRemainThreatCount() const {
  int32_t n = 0;
  for (int32_t row = 0; row < lvScanResults.Count(); ++row) {
    const int32_t status = CellNumber(lvScanResults.SubItemText(row, kColStatusCode));
    if (CellNumber(lvScanResults.SubItemText(row, 8)) < 0 && (status == 0 || status == 4)) ++n;
  }
  return n;
}

void ucScanResult::ShowScanResult() {
  MainWindow().ShowSysTrayPopup(ScanResultBalloon(lvScanResults.Count()));
}

// Starts from an empty record, so nothing of the previous scan is carried over. The record stays
// in history_ until AddScanFinishHistory completes it.
void ucScanResult::AddScanStartHistory() {
  history_ = HistoryEntryRecord{};
  basDefender::AddStartHistory(L"扫描开始", 0, history_);
}

// Completes the record begun by AddScanStartHistory and stores it. It reads the rows and the total
// counts, so it has to run before ClearRows or InitScan resets them. A failure is logged and goes
// no further.
void ucScanResult::AddScanFinishHistory(const std::wstring& strTitle, int32_t udeActionType, bool,
                                        int32_t udeSourceType, int32_t lngInfected,
                                        int32_t lngCleaned) {
  try {
    HistoryEntryRecord& e = history_;
    e.Title = strTitle;
    e.Action = udeActionType;
    e.Kind = source_type_;
    e.ScannedFiles = statistics_[0].lngTotalFiles;
    e.ThreatCount = lngInfected;
    e.Cleaned = lngCleaned;
    // Finishing twice on the same record would otherwise list the rows twice.
    e.Details.clear();
    // Callers pass no more than the rows; a larger count reads the rows there are.
    const int32_t rows = std::min(lngInfected, lvScanResults.Count());
    for (int32_t row = 0; row < rows; ++row) {
      HistoryDetailRecord d;
      // The full path is put together again from the two cells AddThreatToList split it into.
      d.Path = lvScanResults.SubItemText(row, kColFolder) + L"\\" +
               lvScanResults.SubItemText(row, kColFile);
      d.ThreatName = lvScanResults.SubItemText(row, kColThreat);
      d.StatusText = lvScanResults.SubItemText(row, kColStatus);
      d.FoundTime = lvScanResults.SubItemText(row, 5);
      d.Status = CellNumber(lvScanResults.SubItemText(row, kColStatusCode));
      d.ScanMethod = udeSourceType;
      d.FileInfo = lvScanResults.SubItemText(row, 7);
      e.Details.push_back(std::move(d));
    }
    e.UserName = SystemPaths().LogonUserName;
    e.EndTime = NowText();
    basHistories::AddHistoryEntry(e, true);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanResult.AddScanFinishHistory)");
  }
}

// Offers the picked files one at a time through the AddFile event. A handler that sets cancel
// stops the rest, and closing the dialog without a choice does nothing.
void ucScanResult::AddFiles() {
  std::vector<std::wstring> files;
  try {
    files = basHelper::PickFiles(MainOwner(), basHelper::kSuspectFilesTitle);
  } catch (...) {
    basCoreEngine::LogCaught(L"(ScanResult.AddFiles)");
    return;
  }
  if (files.empty()) return;
  BusyCursor busy;
  for (const std::wstring& file : files) {
    bool cancel = false;
    AddFile.Raise(file, 7, cancel);
    if (cancel) break;
  }
}

// Raises AddFile for each file while the search is still running, instead of collecting them
// first. The cancel flag is the search's own, passed through by reference, so a handler can answer
// the search directly.
void ucScanResult::AddFolder() {
  const std::wstring folder =
      basHelper::BrowseForFolder(MainOwner(), basHelper::kSuspectFolderPrompt);
  if (folder.empty()) return;
  // Replaces the search object of an earlier call. The handler is attached before the search
  // starts, as files reported earlier would reach nobody.
  search_ = std::make_unique<cSearchCore>();
  auto connection = search_->FileFound.Subscribe(
      [this](const std::wstring& file, int32_t, int32_t, bool& cancel) {
        AddFile.Raise(file, 7, cancel);
      });
  search_->SearchForFiles(folder, true, L"*.*", L"");
}
