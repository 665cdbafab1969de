/*
 * Works out what the threat detail window shows, without touching a window. ResolvePosition makes
 * a valid position of a request, DescribeThreat turns one item into texts and flags, and StatesFor
 * derives the command states. None of them keeps state, so the caller passes its position and
 * count each time.
 */
#include "windows/threat_item/threat_item_view.h"

#include "detection/threat_names.h"
#include "foundation/os.h"
#include "foundation/ole_date.h"
#include "windows/scan_result/scan_statistics.h"

namespace threat_item {

int32_t ResolvePosition(int32_t request, int32_t current, int32_t count) {
  if (count < 1) return 0;
  int32_t p;
  switch (request) {
    case kFirst: p = 1; break;
    case kPrevious: p = current - 1; break;
    case kCurrent: p = current; break;
    case kLast: p = count; break;
    case kNext: p = current + 1; break;
    default: p = request; break;
  }
  // Steps stop at the ends instead of wrapping: next at 5 of 5 asks for 6 and gets 5, previous at
  // 1 asks for 0 and gets 1.
  if (p < 1) p = 1;
  if (p > count) p = count;
  return p;
}

ThreatTexts DescribeThreat(const cThreatItem& item) {
  ThreatTexts t;
  if (item.File.empty()) {
    t.Object = item.Text;
    // A text's size is its length in characters, a file's is its FileSize.
    t.Size = std::to_wstring(item.Text.size());
    t.Kind = kTextKind;
  } else {
    t.Object = item.File;
    t.Size = std::to_wstring(item.FileSize);
    t.Kind = basCoreEngine::GetFileKindName(item.FileType);
  }
  t.FullInfo = item.FullFileInfo;
  if (auto when = oledate::ToLocalTime(item.ScannedTime)) t.ScannedTime = os::GeneralDateText(*when);
  t.ThreatName = item.ThreatName;
  t.ThreatType = item.ThreatType;
  t.ScanMethod = basCoreEngine::GetScanSourceName(item.ThreatScanMethod);
  t.Status = basCoreEngine::GetThreatStatusName(item.ThreatStatus);
  t.Description = (item.ThreatStatus != 0 && !item.ActionResult.empty())
                      ? scan_result::ResultWords(item.ThreatStatus, item.ActionResult)
                      : item.Description;
  t.ColourStatus = item.Index >= 0;
  t.StatusAlarm = item.ThreatStatus == 0;
  t.ReportEnabled = item.Index == -1 || item.Index == -2;
  return t;
}

CommandStates StatesFor(int32_t position, int32_t count, bool command_state, bool report_rule) {
  CommandStates s;
  s.Previous = position > 1;
  // An empty collection has position 0 and count 0, which turns both steps off.
  s.Next = position < count && count >= 2;
  s.Bound = command_state;
  s.Report = command_state && report_rule;
  return s;
}

std::wstring CountText(int32_t count) { return L"共" + std::to_wstring(count) + L"个"; }

}  // namespace threat_item
