// What the threat detail window shows and enables, apart from its window:
// the position a request reaches, the texts of one threat and the enabled
// state of the commands. Portable.
#pragma once
#include <cstdint>
#include <string>

#include "actions/threat_collection.h"

namespace threat_item {

// Position requests; a positive request is a 1-based position.
inline constexpr int32_t kFirst = 0, kPrevious = -1, kCurrent = -2, kLast = -3, kNext = -4;

// The position a request reaches from the current one, clamped to 1..count
// (0 when the collection is empty).
int32_t ResolvePosition(int32_t request, int32_t current, int32_t count);

struct ThreatTexts {
  std::wstring Object, Size, Kind;  // "威胁对象", "对象大小", "对象类型"
  std::wstring FullInfo, ScannedTime, ThreatName, ThreatType, ScanMethod, Status, Description;
  // A database detection colours the status box: red with white for an
  // unhandled one, white with black otherwise; others keep the colours.
  bool ColourStatus = false;
  bool StatusAlarm = false;
  bool ReportEnabled = false;  // heuristic and user-list detections
};

ThreatTexts DescribeThreat(const cThreatItem& item);

// The threat-bound commands' enabled states.
struct CommandStates {
  bool Previous = false, Next = false;
  bool Bound = false;  // locate, clean, delete, quarantine, both lists
  bool Report = false;
};
CommandStates StatesFor(int32_t position, int32_t count, bool command_state, bool report_rule);

inline constexpr wchar_t kNoRecords[] = L"(无记录)";
inline constexpr wchar_t kNoThreat[] = L"没有发现威胁！";
inline constexpr wchar_t kThreatFound[] = L"注意：发现威胁！";
inline constexpr wchar_t kTextKind[] = L"文本";
// "共" n "个"
std::wstring CountText(int32_t count);

}  // namespace threat_item
