// The scanner's handler of the PE resource enumerator's FoundResource event,
// written against the scanner seam (IPEScanHost): each payload that types as
// an executable, archive, mail or similar is written out and scanned.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scanner/pe/pe_resources.h"
#include "scanner/pe/pe_scan_host.h"

namespace basPEScanSteps {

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

// A resource type or name as a part of a file name: characters that would
// leave the folder or are not allowed in file names become "_".
std::wstring SafeNamePart(const std::wstring& part);

}  // namespace basPEScanSteps
