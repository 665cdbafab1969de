#include "windows/options/options_services.h"

#include "protection/shield_controller.h"
#include "scanner/scan_option_transfer.h"
#include "scanner/threat_scanner.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"

namespace {

void Note(const wchar_t* call) { OptionsCallsSeam().Note(call); }

// The real-time record into the protection's own scanner.
void ApplyShieldScanner() {
  basCoreEngine::ApplyScanSettings(ShieldWindow().ThreatScanner(),
                                   basDefender::RealtimeShieldSettings());
}

}  // namespace

CallSeam& OptionsCallsSeam() {
  static CallSeam seam;
  return seam;
}

options_store::OptionsCalls& OptionsPageCalls() {
  static options_store::OptionsCalls calls = [] {
    options_store::OptionsCalls c;
    c.SystemScanUpdateSettings = [] { Note(L"frmSystemScan.UpdateSettings"); };
    // The system-scan page's scanner comes with that page; the program-wide one is here.
    c.SystemScanUpdateScanner = [] {
      Note(L"frmSystemScan.UpdateScanner");
      if (cThreatScanner* scanner = basDefender::ProgramScanner())
        basCoreEngine::ApplyScanSettings(*scanner, basDefender::SystemScanSettings());
    };
    c.ShieldUpdateScanner = [] {
      Note(L"frmShield.UpdateScanner");
      ApplyShieldScanner();
    };
    c.StartMonitorEx = [] {
      Note(L"frmShield.StartMonitorEx");
      ShieldWindow().StartMonitorEx();
    };
    c.StopMonitorEx = [] {
      Note(L"frmShield.StopMonitorEx");
      ShieldWindow().StopMonitorEx();
    };
    c.SetShieldInfo = [] {
      Note(L"frmShield.SetShieldInfo");
      ShieldWindow().SetShieldInfo();
    };
    return c;
  }();
  return calls;
}

std::function<void()>& InitShieldScannerCall() {
  static std::function<void()> call = [] {
    Note(L"frmShield.InitShieldScanner");
    ApplyShieldScanner();
  };
  return call;
}
