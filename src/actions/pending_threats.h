// The pending-threat list "KorvantaPendingThreatList.dat": the unhandled
// threats of a run, kept for the next start.
#pragma once
#include <cstdint>
#include <string>

#include "actions/threat_collection.h"
#include "actions/user_store.h"
#include "foundation/record_codec.h"

struct PendingThreatRecord {
  std::wstring Text;
  std::wstring File;
  std::wstring FullFileInfo;
  double ScannedTime = 0;
  int32_t FileSize = 0;
  int32_t FileType = 0;
  std::wstring ThreatName;
  int32_t ThreatStatus = 0;
  std::wstring ThreatType;
  std::wstring Description;
  std::wstring guid;
  int32_t Index = 0;
  bool IsMemory = false;
  bool Pending = false;
  int32_t ThreatScanMethod = 0;
  std::wstring User;
  std::wstring ActionResult;
  int32_t AutoAction = 0;
  int32_t ScanContent = 0;
  bool SavedFlag = true;
};

template <>
struct basUserStore::StoreItemCodec<PendingThreatRecord> {
  // 9 texts, 7 numbers, 3 flags, 1 date
  static constexpr uint64_t kMinSize = 9 * 2 + 7 * 4 + 3 * 2 + 8;
  static void Write(RecordWriter& w, const PendingThreatRecord& r);
  static PendingThreatRecord Read(RecordReader& r);
};

namespace basPendingThreats {

inline constexpr wchar_t kTitle[] = L"Korvanta Pending Threat List DB";
inline constexpr wchar_t kVersion[] = L"3.0";

basUserStore::StoreFileRecord<PendingThreatRecord>& PendingThreats();
std::wstring GetPendingThreatFilePath();
void LoadPendingThreats();
bool SavePendingThreats();

// Empties the list and copies every unhandled item of the collection into it,
// in collection order.
void FillPendingThreats(const ThreatCollection& threats);
// Adds every record back to FoundThreats as a reloaded pending item.
void ReloadPendingThreats();

}  // namespace basPendingThreats
