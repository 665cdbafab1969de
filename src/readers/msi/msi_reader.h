// Hands every stream of an installer package (or any compound file), the top
// level first and then those inside its storages, to its listener as bytes
// (Windows builds only). The package is only read: scanning a file must not
// change it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/event.h"
#include "readers/archive/unpack_budget.h"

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

  // What reading the streams may cost (bytes, streams, a stop test); the
  // walk ends before the first stream the budget refuses. Null: no limit.
  void SetBudget(cUnpackBudget* budget) { budget_ = budget; }

  // True when the last Parse could not open the file or found a part of it
  // broken (so it was not looked at whole, which is not the same as clean);
  // FailureText says why.
  bool Failed() const { return failed_; }
  // True when the last Parse opened an installer package (or its patch or
  // transform), not another compound file such as an older Office document.
  bool IsInstaller() const { return installer_; }
  const std::wstring& FailureText() const { return failure_text_; }

  // lngTotal (every storage and stream), lngItem (1-based position: the top
  // level first), strFile, strCLSID, strName, lngSize, bytData, blnExtract,
  // blnCancelSearch, then the caller's ten variables.
  Event<int32_t, int32_t, const std::wstring&, const std::wstring&, const std::wstring&, int32_t,
        std::vector<uint8_t>&, bool, bool&, std::wstring&, std::wstring&, int32_t&, int32_t&,
        int32_t&, int32_t&, int32_t&, bool&, std::wstring&, int32_t&>
      FoundResource;

 private:
  bool failed_ = false;
  bool installer_ = false;
  std::wstring failure_text_;
  cUnpackBudget* budget_ = nullptr;
};
