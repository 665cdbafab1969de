#include "windows/pending_threats/pending_threat_rows.h"

#include "actions/pending_threats.h"
#include "actions/threat_collection.h"
#include "foundation/error_log.h"
#include "foundation/os.h"

namespace pending_threats {
namespace {

void WriteTiming(int step, uint64_t since) {
  basCoreEngine::WriteErrorLog(L"(Scan.Pending.Save." + std::to_wstring(step) + L")t=" +
                               std::to_wstring(os::MonotonicMilliseconds() - since));
}

// The item a record stands for, when the collection holds it already.
int32_t StoredPosition(const PendingThreatRecord& r) {
  const ThreatCollection& all = basCoreEngine::FoundThreats();
  ThreatItemRef stored = all.Find(
      basCoreEngine::GetThreatKey(r.ThreatScanMethod, r.File.empty() ? r.Text : r.File));
  if (!stored) return -1;
  for (int32_t i = 1; i <= all.Count(); ++i)
    if (all.Item(i) == stored) return i;
  return -1;
}

ThreatRow RowOf(const cThreatItem& it) {
  ThreatRow row;
  row.File = it.File;
  row.Text = it.Text;
  row.FullFileInfo = it.FullFileInfo;
  row.ThreatName = it.ThreatName;
  row.Index = it.Index;
  row.StreamIndex = it.StreamIndex;
  row.StreamType = it.StreamType;
  row.FileType = it.FileType;
  row.ScanContent = it.ScanContent;
  row.ThreatScanMethod = it.ThreatScanMethod;
  return row;
}

}  // namespace

bool SaveScanResults() {
  const uint64_t started = os::MonotonicMilliseconds();
  WriteTiming(1, started);
  basPendingThreats::FillPendingThreats(basCoreEngine::FoundThreats());
  WriteTiming(2, started);
  basPendingThreats::PendingThreats().Items.shrink_to_fit();
  WriteTiming(3, started);
  return basPendingThreats::SavePendingThreats();
}

void ReadPendingThreats(bool blnClear) {
  basPendingThreats::LoadPendingThreats();
  if (blnClear) basCoreEngine::ResetFoundThreats();
  basPendingThreats::ReloadPendingThreats();
}

void LoadScanResults(IThreatRows& rows, bool blnClear, bool blnLoadList) {
  if (!blnLoadList) {
    ReadPendingThreats(blnClear);
    return;
  }
  rows.AddLog(kLoadingLine, 0);
  rows.SetListVisible(false);
  if (blnClear) rows.ClearRows();
  int32_t counter = blnClear ? 0 : rows.RowCount();
  rows.SetBulkCheck(true);
  const auto& records = basPendingThreats::PendingThreats().Items;
  for (const PendingThreatRecord& r : records) {
    // A record read into the collection at start-up shows that stored item,
    // so the row's actions reach the item the other views see.
    if (int32_t position = StoredPosition(r); position > 0) {
      ThreatRow row = RowOf(*basCoreEngine::FoundThreats().Item(position));
      row.IdentifiedIndex = position;
      rows.AddRow(row);
    } else {
      ThreatRow row;
      row.File = r.File;
      row.Text = r.Text;
      row.FullFileInfo = r.FullFileInfo;
      row.Index = r.Index;
      row.ThreatName = r.ThreatName;
      row.FileType = r.FileType;
      row.ScanContent = r.ScanContent;
      row.ThreatScanMethod = r.ThreatScanMethod;
      row.Reload = true;
      rows.AddRow(row);
    }
    if (++counter % kYieldEveryRows == 0) rows.LetMessagesRun();
  }
  rows.AddLog(records.empty() ? std::wstring(kNoneLine)
                              : std::to_wstring(records.size()) + kCountSuffix,
              0);
  rows.SetBulkCheck(false);
  rows.SetListVisible(true);
}

void LoadScanResultsEx(IThreatRows& rows) {
  rows.SetListVisible(false);
  rows.ClearRows();
  rows.SetBulkCheck(true);
  const ThreatCollection& all = basCoreEngine::FoundThreats();
  for (int32_t i = 1; i <= all.Count(); ++i) {
    ThreatItemRef item = all.Item(i);
    // Only what is still to be handled: a threat already acted on is not pending.
    if (!item || (item->ThreatStatus != 0 && !item->Pending)) continue;
    ThreatRow row = RowOf(*item);
    row.IdentifiedIndex = i;
    rows.AddRow(row);
  }
  rows.SetBulkCheck(false);
  rows.SetListVisible(true);
}

}  // namespace pending_threats
