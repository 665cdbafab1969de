// The real-time results window as far as the network monitor reports to it,
// until the protection windows land: the least stand-in behind the real
// names. Each call is recorded (name and arguments) so the monitor's tests
// can see what was reported. The results window replaces this file. Win32.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class frmShieldResults {
 public:
  // One finding for the results list: recorded as "AddThreat <file> <threat
  // name> <index> <content>".
  void AddThreat(const std::wstring& strFile, bool blnIsThreat, const std::wstring& strFullPathInfo,
                 int32_t lngIndex, int32_t lngStreamIndex, int32_t lngStreamType,
                 const std::wstring& strThreatName, int32_t udeFileType, int32_t udeScanContent,
                 int32_t lngIdentifiedIndex);
  // Brings the window forward on a tab: recorded as "ShowThreatInfo <tab>".
  void ShowThreatInfo(int32_t tab);

  const std::vector<std::wstring>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  std::vector<std::wstring> calls_;
};

// The program's one results window.
frmShieldResults& ShieldResultsWindow();
