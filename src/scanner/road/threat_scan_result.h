// The result fields a scan operation receives and writes, and the one copy
// of them between a result and the loose variables that events and the PE
// seam carry.
#pragma once
#include <cstdint>
#include <string>

// The by-reference result fields every scan operation receives and writes.
struct ThreatScanResult {
  std::wstring strFullPathInfo;  // display path of what was found
  std::wstring strThreat;        // threat name; empty when nothing was found
  int32_t udeFileType = 0;       // FileTypeCode of the last file scanned
  int32_t lngIndex = -1;         // -1 no record, -2 user threat list, >= 0 record index
  int32_t lngStreamIndex = -1;   // 1-based stream or embedded executable number, -1 none
  int32_t lngStreamType = 0;     // ThreatStreamType
  int32_t lngRisks = 0;          // heuristic risk in percent
  bool blnSkipped = false;       // skipped as known clean
  std::wstring strSig;           // MD5, 32 lower-case hexadecimal digits, or empty
  int32_t lngFileSize = 0;       // size in bytes
};

// The same fields as references to a caller's own variables.
struct ThreatScanResultRefs {
  std::wstring& strFullPathInfo;
  std::wstring& strThreat;
  int32_t& udeFileType;
  int32_t& lngIndex;
  int32_t& lngStreamIndex;
  int32_t& lngStreamType;
  int32_t& lngRisks;
  bool& blnSkipped;
  std::wstring& strSig;
  int32_t& lngFileSize;
};

// The fields by name, for the copies that take a part of them.
enum ThreatScanResultField : unsigned {
  kResultPath = 1u << 0,
  kResultThreat = 1u << 1,
  kResultFileType = 1u << 2,
  kResultIndex = 1u << 3,
  kResultStreamIndex = 1u << 4,
  kResultStreamType = 1u << 5,
  kResultRisks = 1u << 6,
  kResultSkipped = 1u << 7,
  kResultSig = 1u << 8,
  kResultFileSize = 1u << 9,
  kAllResultFields = (1u << 10) - 1,
  // What a scan found, without where (path, type and size of what it read).
  kResultVerdict = kResultThreat | kResultIndex | kResultStreamIndex | kResultStreamType |
                   kResultRisks | kResultSkipped | kResultSig,
};

// Copies the chosen fields between any two of ThreatScanResult,
// ThreatScanResultRefs and records with the same field names; a field left
// out need not exist on either side.
template <unsigned Fields = kAllResultFields, class From, class To>
void CopyResultFields(const From& from, To&& to) {
  if constexpr ((Fields & kResultPath) != 0) to.strFullPathInfo = from.strFullPathInfo;
  if constexpr ((Fields & kResultThreat) != 0) to.strThreat = from.strThreat;
  if constexpr ((Fields & kResultFileType) != 0) to.udeFileType = from.udeFileType;
  if constexpr ((Fields & kResultIndex) != 0) to.lngIndex = from.lngIndex;
  if constexpr ((Fields & kResultStreamIndex) != 0) to.lngStreamIndex = from.lngStreamIndex;
  if constexpr ((Fields & kResultStreamType) != 0) to.lngStreamType = from.lngStreamType;
  if constexpr ((Fields & kResultRisks) != 0) to.lngRisks = from.lngRisks;
  if constexpr ((Fields & kResultSkipped) != 0) to.blnSkipped = from.blnSkipped;
  if constexpr ((Fields & kResultSig) != 0) to.strSig = from.strSig;
  if constexpr ((Fields & kResultFileSize) != 0) to.lngFileSize = from.lngFileSize;
}
