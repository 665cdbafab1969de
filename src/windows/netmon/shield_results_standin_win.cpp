/*
 * Writes each report down as one line of text instead of showing it, so calls_ holds the reports
 * in the order they came.
 */
#include "windows/netmon/shield_results_standin.h"

void frmShieldResults::AddThreat(const std::wstring& strFile, bool blnIsThreat,
                                 const std::wstring& strFullPathInfo, int32_t lngIndex,
                                 int32_t lngStreamIndex, int32_t lngStreamType,
                                 const std::wstring& strThreatName, int32_t udeFileType,
                                 int32_t udeScanContent, int32_t lngIdentifiedIndex) {
  (void)blnIsThreat, (void)strFullPathInfo, (void)lngStreamIndex, (void)lngStreamType,
      (void)udeFileType, (void)lngIdentifiedIndex;
  calls_.push_back(L"AddThreat " + strFile + L" " + strThreatName + L" " +
                   std::to_wstring(lngIndex) + L" " + std::to_wstring(udeScanContent));
}

void frmShieldResults::ShowThreatInfo(int32_t tab) {
  calls_.push_back(L"ShowThreatInfo " + std::to_wstring(tab));
}

frmShieldResults& ShieldResultsWindow() {
  // One object serves the whole program, made at the first call, so earlier lines stay in it until
  // ClearCalls.
  static frmShieldResults window;
  return window;
}
