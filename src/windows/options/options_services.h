// What the options pages call of windows built elsewhere. The protection
// page's start, stop and state row are frmShield's own; the scanner updates
// apply the method's current record to the scanner of that method (the
// program-wide scanner, the protection page's). Tests may replace or wrap a
// call.
// Win32, user-interface thread.
#pragma once
#include <functional>

#include "windows/options/options_store.h"

// The calls the options page and the protection settings page make.
options_store::OptionsCalls& OptionsPageCalls();
// frmShield.InitShieldScanner, called by the protection settings page's OK.
std::function<void()>& InitShieldScannerCall();

