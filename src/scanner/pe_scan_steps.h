// The executable steps of the per-file scan road, written against the
// scanner seam (IPEScanHost): the payload handler of the resource enumerator,
// the executable extras (resources, self-extracting archive, bound
// executables) and the behaviour heuristic with its reporting rule.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scanner/behavior_heuristic.h"
#include "scanner/pe_resources.h"
#include "scanner/pe_scan_host.h"

namespace basPEScanSteps {

// How the executable extras ended.
enum class ExtrasOutcome {
  kNoHit,      // go on with the road's next step
  kHit,        // a threat was found: finish with true
  kCancelled,  // Cancel was set after a piece was announced: return false at once
};

// The scanner's FoundResource handler for the PE resource enumerator: writes
// a payload that types as an executable, archive, mail or similar below
// TempUnpackPath and scans it; a threat stops the enumeration.
void OnPEResourceFound(IPEScanHost& host, const std::wstring& strFile,
                       const std::wstring& strResType, const std::wstring& strResName,
                       std::vector<uint8_t>& bytData, bool blnExtract, bool& blnCancelSearch,
                       std::wstring& strFullPathInfo, std::wstring& strThreat, int32_t& lngIndex,
                       int32_t& lngStreamIndex, int32_t& lngStreamType, int32_t& lngRisks,
                       int32_t& lngCurrentPackageDepth, bool& blnSkipped, std::wstring& strSig,
                       int32_t& lngFileSize);

// Subscribes OnPEResourceFound to an enumerator; the subscription lasts as
// long as the returned connection.
[[nodiscard]] decltype(cPEResources::FoundResource)::Connection ListenToResources(
    IPEScanHost& host, cPEResources& enumerator);

// The road's executable extras for a file of type 2: resources (with
// IncludePEResources), the archive behind a self-extractor (with
// IncludeSelfExtractExe; the file's type becomes 9, 11 or 14 when one is
// found) and the bound executables (first piece always, the others with
// IncludePEStreams).
ExtrasOutcome ScanExecutableExtras(IPEScanHost& host, const std::wstring& strFile,
                                   std::wstring& strFullPathInfo, ThreatScanFields& fields,
                                   bool blnResponse);

// The road's behaviour heuristic step: runs ScanBehaviors when Cancel is
// false, the file is not skipped, its type is 2 and the threshold is not 0,
// and applies the reporting rule. True when the file is reported; the display
// path then begins with the description and "-->>". verdict (optional)
// receives what the heuristic reported.
bool ScanBehaviorStep(IPEScanHost& host, cBehaviorHeuristic& heuristic, const std::wstring& strFile,
                      std::wstring& strFullPathInfo, ThreatScanFields& fields,
                      BehaviorVerdict* verdict = nullptr);

// A resource type or name as a part of a file name: characters that would
// leave the folder or are not allowed in file names become "_".
std::wstring SafeNamePart(const std::wstring& part);

}  // namespace basPEScanSteps
