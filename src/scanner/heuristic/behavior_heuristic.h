// The static behaviour heuristic: judges a Windows executable by what it is
// built to do, without running it. Recognises packers and installers from the
// entry point, looks for the imports, exports and resources that the
// behaviour rules name, adds the rules' weights into a score, turns it into a
// risk percentage and composes a threat name and a Chinese description.
//
// The scanner object owns one cBehaviorHeuristic (its analyser keeps the
// packer list loaded) and calls ScanBehaviors on the executables that nothing
// else has found.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scanner/pe/pe_analyser.h"
#include "scanner/pe/pe_scan_host.h"

// Behaviour bits (udeThreatBehaviorTypes).
enum ThreatBehaviorTypeBit : uint32_t {
  kBehaviorNetworkDownload = 0x1,
  kBehaviorNetworkUpload = 0x2,
  kBehaviorRegistryRead = 0x4,
  kBehaviorRegistryWrite = 0x8,
  kBehaviorServiceInstall = 0x10,
  kBehaviorServiceRemove = 0x20,
  kBehaviorServiceEnumerate = 0x40,
  kBehaviorServiceOperate = 0x80,
  kBehaviorLspInstall = 0x100,
  kBehaviorLspRemove = 0x200,
  kBehaviorLspEnumerate = 0x400,
  kBehaviorLspOperate = 0x800,
  kBehaviorProcessEnd = 0x1000,
  kBehaviorProcessCreate = 0x2000,
  kBehaviorProcessEnumerate = 0x4000,
  kBehaviorProcessOperate = 0x8000,
  kBehaviorHook = 0x10000,
  kBehaviorInjection = 0x20000,
  kBehaviorPrivileges = 0x40000,
  kBehaviorRestart = 0x80000,
  kBehaviorWindowsDriver = 0x100000,
  kBehaviorWindowsService = 0x200000,
  kBehaviorActiveX = 0x400000,
  kBehaviorPacked = 0x800000,
  kBehaviorInstallerPackage = 0x1000000,
  kBehaviorInstaller = 0x2000000,
  kBehaviorReserved = 0x4000000,
  kBehaviorSystemSettings = 0x8000000,
};

// The 21 bits an import hit may set, and the two an export hit may set.
constexpr uint32_t kImportHitBits = 0x10000 | 0x20000 | 0x1 | 0x2 | 0x8000000 | 0x10 | 0x20 | 0x40 |
                                    0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4 | 0x8 | 0x2000 |
                                    0x1000 | 0x4000 | 0x8000 | 0x2000000 | 0x100000;
constexpr uint32_t kExportHitBits = 0x200000 | 0x400000;

// The description texts of the bits, in the order they are appended.
struct BehaviorBitText {
  uint32_t bit;
  const wchar_t* text;
};
const std::vector<BehaviorBitText>& BehaviorBitTexts();

// What ScanBehaviors reports besides the scanner's result fields.
struct BehaviorFindings {
  bool blnFound = false;
  uint32_t udeThreatBehaviorTypes = 0;
  int32_t lngRisks = 0;
  std::wstring strThreatName;
  std::wstring strResults;
  bool blnMalicious = false;
  bool blnCorrutped = false;
  bool blnPackedPE = false;
  bool blnUnknownPackedPE = false;
};

class cBehaviorHeuristic {
 public:
  // The scanner's own analyser (its packer list stays loaded).
  cPE& Analyser() { return analyser_; }

  // The names of the rules that scored in the last file, the one that added
  // most first.
  std::vector<std::wstring> ScoredRules() const;

  // A new empty searched-module list (the scanner's start of a top-level scan).
  void InitSearchPEFiles();

  // The whole judgement of one executable. Returns at once, changing nothing,
  // while the rule set is not ready.
  void ScanBehaviors(IPEScanHost& host, const std::wstring& strFile, int32_t lngFileSize,
                     int32_t udeStreamType, std::wstring& strFullPathInfo, bool& blnFound,
                     uint32_t& udeThreatBehaviorTypes, int32_t& lngRisks,
                     std::wstring& strThreatName, std::wstring& strResults, bool& blnMalicious,
                     bool& blnCorrutped, bool& blnPackedPE, bool& blnUnknownPackedPE,
                     int32_t& lngCurrentPackageDepth);

  // The same with the out-values in one record (tests, the analysis window).
  BehaviorFindings ScanBehaviors(IPEScanHost& host, const std::wstring& strFile, int32_t lngFileSize,
                                int32_t udeStreamType = 2);

 private:
  void MatchBehaviorRules(IPEScanHost& host, const std::wstring& strFile, int32_t lngFileSize,
                          std::wstring& strFullPathInfo, bool& blnFound,
                          uint32_t& udeThreatBehaviorTypes, int32_t& lngRisks,
                          std::wstring& strThreatName, bool& blnMalicious);
  bool IsModuleSearched(const std::wstring& name) const;
  // Notes what a hit of rule k added to the score.
  void NoteRuleHit(int32_t k, int32_t added);

  cPE analyser_;
  // The file parsed as a library with neither an entry point nor an import
  // directory (set before the rule matching).
  bool runs_no_code_ = false;
  // The last file's headers parsed: an image that then does not map is a
  // file not fully scanned, not a file that is no executable.
  bool headers_parsed_ = false;
  // The rules whose hits scored in the last file, so the description can
  // name what the risk stands on.
  std::vector<std::pair<int32_t, int32_t>> scored_rules_;  // rule index, score added
  // Lower-cased names of the modules already searched: one look-up each,
  // however many import descriptors a file declares.
  std::unordered_set<std::wstring> searched_;
};

namespace basBehaviorHeuristic {
// The road's reporting rule after ScanBehaviors.
bool IsReported(const IPEScanHost& host, int32_t lngRisks, bool blnFound, bool blnCorrutped,
                bool blnPackedPE, bool blnUnknownPackedPE);
// A program that imports no more functions than this is judged by its import
// hits as they stand: the runtime of any toolchain and a program's own calls
// fit in it.
constexpr int64_t kOrdinaryImportCount = 250;
// The import hits' score of a program that imports more: the same behaviours
// found among many more functions (a large program calls on every part of the
// system) weigh in proportion, score x kOrdinaryImportCount / imports.
int32_t BreadthWeighted(int32_t score, int64_t imports);
// Risk in percent of a raw score: (100 / MaxScore) x score, halves to even, at most 99.
int32_t RiskPercent(int32_t score, int32_t max_score);
}  // namespace basBehaviorHeuristic
