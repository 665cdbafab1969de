// What the options pages call of windows built elsewhere. The protection
// page's start, stop and state row are frmShield's own; the scanner updates
// apply the method's current record to the scanner of that method (the
// program-wide scanner, the protection page's). Every call is noted (one
// line each, "frmShield.StartMonitorEx") on a seam a test may listen to;
// tests may also replace a call.
// Win32, user-interface thread.
#pragma once
#include <string>
#include <vector>

#include "windows/call_seam.h"
#include "windows/options/options_store.h"

// The calls the options page and the protection settings page make.
options_store::OptionsCalls& OptionsPageCalls();
// frmShield.InitShieldScanner, called by the protection settings page's OK.
std::function<void()>& InitShieldScannerCall();

// Where a test listens to what the calls were asked, in order.
CallSeam& OptionsCallsSeam();
