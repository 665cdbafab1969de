// Archives behind self-extracting programs: finds a ZIP, RAR or cabinet
// signature in a fixed window of an executable and copies the archive out, so
// the container scan can open it.
#pragma once
#include <cstdint>
#include <string>

#include "scanner/pe/pe_scan_host.h"

namespace basSelfExtract {

// Looks for the table's archive signatures in the bytes from file position
// 45,000 on (at most 150,000 bytes); on a find copies the file from the
// signature to its end into strPackageFile and returns 9, 11 or 14, with
// lngOffsetPos the 1-based file position of the signature. Otherwise 2.
// A RAR found by its disguised marker gets the table's first RAR marker.
int32_t ExtractSelfPackage(IPEScanHost& host, const std::wstring& strFile, int32_t lngFileSize,
                           int32_t& lngOffsetPos, const std::wstring& strPackageFile);

}  // namespace basSelfExtract
