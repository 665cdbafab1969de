/*
 * Builds the two replaceable sets of calls behind the options pages. Each is a function-local
 * static, filled on first use with lambdas that forward to ShieldWindow() or pass a scan record to
 * a scanner. The getters return a non-const reference, so a call replaced by one caller stays
 * replaced for later callers in the same process.
 */
#include "windows/options/options_services.h"

#include "protection/shield_controller.h"
#include "scanner/road/scan_option_transfer.h"
#include "scanner/road/threat_scanner.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"

namespace {

// The real-time record into the protection's own scanner.
void ApplyShieldScanner() {
  basCoreEngine::ApplyScanSettings(ShieldWindow().ThreatScanner(),
                                   basDefender::RealtimeShieldSettings());
}

}  // namespace

options_store::OptionsCalls& OptionsPageCalls() {
  static options_store::OptionsCalls calls = [] {
    options_store::OptionsCalls c;
    // The system-scan page's scanner comes with that page; the program-wide one is here.
    c.SystemScanUpdateScanner = [] {
      // With no program-wide scanner the update is skipped; SaveScanStrategy has already stored
      // the record by then.
      if (cThreatScanner* scanner = basDefender::ProgramScanner())
        basCoreEngine::ApplyScanSettings(*scanner, basDefender::SystemScanSettings());
    };
    c.ShieldUpdateScanner = [] { ApplyShieldScanner(); };
    c.StartMonitorEx = [] { ShieldWindow().StartMonitorEx(); };
    c.StopMonitorEx = [] { ShieldWindow().StopMonitorEx(); };
    c.RestartRunningMonitor = [] { ShieldWindow().RestartRunningMonitor(); };
    c.SetShieldInfo = [] { ShieldWindow().SetShieldInfo(); };
    return c;
  }();
  return calls;
}

std::function<void()>& InitShieldScannerCall() {
  static std::function<void()> call = [] { ApplyShieldScanner(); };
  return call;
}
