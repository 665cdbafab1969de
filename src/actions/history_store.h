// The history store "KorvantaHistories.dat": a header with an index at offset
// 0, a reserved header area (100,000 bytes when made), and the entries
// appended behind it, each followed by one 0 byte. Readers reach entries only
// through Index[i].Offset.
//
// Appending writes one entry and the header in place. At the entry limit the
// oldest entry leaves the index only; the log is compacted (rewritten) once the
// space of dropped entries exceeds the live entries, so an append at the limit
// does not copy the whole log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "actions/user_store.h"
#include "foundation/record_codec.h"

struct HistoryIndexEntry {
  int32_t Kind = 0;
  int32_t Offset = 0;  // 0-based file offset of the entry
};

struct HistoryFileHeader {
  std::wstring Title;
  std::wstring Version;
  std::wstring SavedTime;
  std::vector<HistoryIndexEntry> Index;  // may hold more slots than EntryCount
  int32_t EntryCount = 0;
  int32_t ReservedSize = 0;  // entries begin at ReservedSize - 1
  int32_t ScanCount = 0;
  int32_t TotalScannedFiles = 0;
  int32_t TotalCleaned = 0;
};

struct HistoryDetailRecord {
  std::wstring Path;
  std::wstring ThreatName;
  std::wstring StatusText;
  std::wstring FoundTime;
  int32_t Status = 0;
  int32_t ScanMethod = 0;
  std::wstring FileInfo;
};

struct HistoryEntryRecord {
  std::wstring Title;
  std::wstring StartTime;
  std::wstring EndTime;
  int32_t ScannedFiles = 0;
  int32_t ThreatCount = 0;
  int32_t Cleaned = 0;
  int32_t Kind = 0;  // HistoryEntryKind: 0 scan, 1 real-time run, 2 program start/exit, 3 task
  int32_t Action = 0;
  std::vector<HistoryDetailRecord> Details;
  std::wstring UserName;
  std::wstring ResultText;
  // The stored DetailCount: the detail lines kept.
  int32_t DetailCount() const { return static_cast<int32_t>(Details.size()); }
};

// The older "KorvantaHistory.dat" is a store record of entries.
template <>
struct basUserStore::StoreItemCodec<HistoryEntryRecord> {
  static constexpr uint64_t kMinSize = 5 * 2 + 6 * 4 + 2;
  static void Write(RecordWriter& w, const HistoryEntryRecord& e);
  static HistoryEntryRecord Read(RecordReader& r);
};

namespace basHistories {

inline constexpr wchar_t kTitle[] = L"Korvanta History Logs DB";
inline constexpr wchar_t kVersion[] = L"3.1";
inline constexpr int32_t kDefaultReservedSize = 100000;

// The record forms (also used by the fuzz target and the store tool).
void WriteHistoryHeader(RecordWriter& w, const HistoryFileHeader& h);
bool ReadHistoryHeader(RecordReader& r, HistoryFileHeader& h);
void WriteHistoryEntry(RecordWriter& w, const HistoryEntryRecord& e);
bool ReadHistoryEntry(RecordReader& r, HistoryEntryRecord& e);

std::wstring GetHistoryFilePath();
std::wstring GetOldHistoryFilePath();
const HistoryFileHeader& HistoryHeader();

void LoadHistories();
void OpenHistories();
void CloseHistories();
bool IsHistoryOpen();
bool GetHistoryEntry(int32_t slot, HistoryEntryRecord& entry);
void AddHistoryEntry(const HistoryEntryRecord& entry, bool append);
bool AppendHistoryEntry(const HistoryEntryRecord& entry);
bool FindLastHistoryEntry(HistoryEntryRecord& entry);

// What the kept entries tell of the scans: one scan per start time of the
// kind-0 entries other than the quarantine commands' (action 2), the actions
// on a scan's findings writing that scan again; the threats its last entry
// lists and how many of them were cleaned, deleted or quarantined. Needs the
// store open.
struct HistoryScanTotals {
  int32_t Scans = 0;
  int32_t Threats = 0;
  int32_t Cleaned = 0;
};
HistoryScanTotals CountScanTotals();
bool RemoveHistoryEntry(int32_t slot);
void ClearHistories();

// Closed, header empty, nothing known about the file (tests, a new start-up).
void ResetHistories();

}  // namespace basHistories
