// What the options pages' calls were asked, in order, from the test
// program's start (a test may clear it or add its own lines): each call of
// OptionsPageCalls() and InitShieldScannerCall() is wrapped to add its line
// ("frmShield.StartMonitorEx") before it runs. Win32.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "windows/options/options_services.h"

inline std::vector<std::wstring>& OptionsStandInCalls() {
  static std::vector<std::wstring> lines;
  return lines;
}

namespace options_calls_detail {
inline void Wrap(std::function<void()>& call, const wchar_t* line) {
  call = [inner = call, line] {
    OptionsStandInCalls().push_back(line);
    if (inner) inner();
  };
}
inline bool WrapAll() {
  options_store::OptionsCalls& c = OptionsPageCalls();
  Wrap(c.SystemScanUpdateScanner, L"frmSystemScan.UpdateScanner");
  Wrap(c.ShieldUpdateScanner, L"frmShield.UpdateScanner");
  Wrap(c.StartMonitorEx, L"frmShield.StartMonitorEx");
  Wrap(c.StopMonitorEx, L"frmShield.StopMonitorEx");
  Wrap(c.SetShieldInfo, L"frmShield.SetShieldInfo");
  Wrap(InitShieldScannerCall(), L"frmShield.InitShieldScanner");
  return true;
}
}  // namespace options_calls_detail

// Wrapped once, before any test runs.
inline const bool kOptionsCallsHeard = options_calls_detail::WrapAll();
