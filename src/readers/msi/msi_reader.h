// Hands every top-level stream of an installer package (or any compound file)
// to its listener as bytes (Windows builds only). The package is opened
// read-only and is never written to: scanning a file must not change it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/event.h"

class cMSI {
 public:
  // Walks the top-level streams of strFile. The ten variables from
  // strFullPathInfo to lngFileSize belong to the caller; they are handed to
  // every FoundResource unchanged, for the listener to fill. True exactly when
  // a listener stopped the walk.
  bool Parse(const std::wstring& strFile, bool blnExtract, std::wstring& strFullPathInfo,
             std::wstring& strThreat, int32_t& lngIndex, int32_t& lngStreamIndex,
             int32_t& lngStreamType, int32_t& lngRisks, int32_t& lngCurrentPackageDepth,
             bool& blnSkipped, std::wstring& strSig, int32_t& lngFileSize);

  // True when the last Parse could not open or walk the file (so the file was
  // not looked at, which is not the same as clean); FailureText says why.
  bool Failed() const { return failed_; }
  const std::wstring& FailureText() const { return failure_text_; }

  // lngTotal, lngItem, strFile, strCLSID, strName, lngSize, bytData, blnExtract,
  // blnCancelSearch, then the caller's ten variables.
  Event<int32_t, int32_t, const std::wstring&, const std::wstring&, const std::wstring&, int32_t,
        std::vector<uint8_t>&, bool, bool&, std::wstring&, std::wstring&, int32_t&, int32_t&,
        int32_t&, int32_t&, int32_t&, bool&, std::wstring&, int32_t&>
      FoundResource;

 private:
  bool failed_ = false;
  std::wstring failure_text_;
};
