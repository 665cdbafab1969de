// How findings enter a scan-result control until the control takes them
// itself: the least layer over its public lists behind the control's own
// member names (AddThreat, AddLog, AddAllStatistics, InitScan,
// TotalScanStatistics, SaveScanResults). The scan-result control's intake
// replaces this file; the results window then calls the control directly.
// Win32, user-interface thread only.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class ucScanResult;

// One statistics row's counters.
class cScanStatistics {
 public:
  int32_t lngTotalFiles = 0;
  int32_t lngTotalPEFileCount = 0;
  int32_t lngTotalMailFileCount = 0;
  int32_t lngTotalArchiveFileCount = 0;
  int32_t lngTotalMediaFileCount = 0;
  int32_t lngTotalPicutureFileCount = 0;
  int32_t lngTotalDataFileCount = 0;
  int32_t lngThreats = 0;
  int32_t lngUnhandled = 0;
  int32_t lngCleaned = 0;
  int32_t lngQuarantined = 0;
  int32_t lngTotalActualFileCount = 0;
};

class ScanResultIntake {
 public:
  explicit ScanResultIntake(ucScanResult& control) : control_(control) {}

  // Fresh counters, shown as "0" in every statistics cell.
  void InitScan();
  // "已扫描" of row 0 and of the content's row.
  void AddAllStatistics(int32_t udeScanContent);
  // A timestamped line of the event list.
  void AddLog(const std::wstring& strLog, int32_t udeLogType = 0);
  // One scanned object: its file-kind counter; a threat also its row (an
  // existing collection item when lngIdentifiedIndex is not -1).
  void AddThreat(const std::wstring& strFile, bool blnIsThreat, const std::wstring& strFullPathInfo,
                 int32_t lngIndex, int32_t lngStreamIndex, int32_t lngStreamType,
                 const std::wstring& strThreatName, int32_t udeFileType, int32_t udeScanContent,
                 int32_t udeThreatScanMethod, int32_t lngIdentifiedIndex = -1);
  const cScanStatistics& TotalScanStatistics() const { return rows_[0]; }
  const cScanStatistics& Statistics(int32_t row) const { return rows_.at(row); }
  // Storing the unhandled threats comes with the control's own intake.
  void SaveScanResults() {}

 private:
  // Changes one counter and shows it (column type + 1 of the row).
  void Count(int32_t row, int32_t type);
  void Show(int32_t row, int32_t type);

  ucScanResult& control_;
  std::array<cScanStatistics, 9> rows_{};
};

// The statistics type of a file kind: 6 executable, 5 archive, 7 mail,
// 8 media, 9 picture, 10 data.
int32_t StatisticsTypeOfFile(int32_t udeFileType);
