// What the options pages' calls and stand-ins were asked, in order, from
// the test program's start (a test may clear it or add its own lines). Win32.
#pragma once
#include <string>
#include <vector>

#include "support/call_log.h"
#include "windows/options/options_services.h"

inline std::vector<std::wstring>& OptionsStandInCalls() {
  static testing_support::CallLog log(OptionsCallsSeam());
  return log.Lines();
}
inline const bool kOptionsCallsHeard = (OptionsStandInCalls(), true);
