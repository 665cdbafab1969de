#include "windows/options/options_services.h"

#include "protection/shield_controller.h"
#include "scanner/scan_option_transfer.h"
#include "scanner/threat_scanner.h"
#include "startup/program_entry.h"
#include "startup/scan_settings_store.h"

namespace {

void Record(const wchar_t* call) { OptionsStandInCalls().push_back(call); }

// The real-time record into the protection's own scanner.
void ApplyShieldScanner() {
  basCoreEngine::ApplyScanSettings(ShieldWindow().ThreatScanner(),
                                   basDefender::RealtimeShieldSettings());
}

}  // namespace

std::vector<std::wstring>& OptionsStandInCalls() {
  static std::vector<std::wstring> calls;
  return calls;
}

options_store::OptionsCalls& OptionsPageCalls() {
  static options_store::OptionsCalls calls = [] {
    options_store::OptionsCalls c;
    c.SystemScanUpdateSettings = [] { Record(L"frmSystemScan.UpdateSettings"); };
    // The system-scan page's scanner comes with that page; the program-wide one is here.
    c.SystemScanUpdateScanner = [] {
      Record(L"frmSystemScan.UpdateScanner");
      if (cThreatScanner* scanner = basDefender::ProgramScanner())
        basCoreEngine::ApplyScanSettings(*scanner, basDefender::SystemScanSettings());
    };
    c.ShieldUpdateScanner = [] {
      Record(L"frmShield.UpdateScanner");
      ApplyShieldScanner();
    };
    c.StartMonitorEx = [] {
      Record(L"frmShield.StartMonitorEx");
      ShieldWindow().StartMonitorEx();
    };
    c.StopMonitorEx = [] {
      Record(L"frmShield.StopMonitorEx");
      ShieldWindow().StopMonitorEx();
    };
    c.SetShieldInfo = [] {
      Record(L"frmShield.SetShieldInfo");
      ShieldWindow().SetShieldInfo();
    };
    return c;
  }();
  return calls;
}

std::function<void()>& InitShieldScannerCall() {
  static std::function<void()> call = [] {
    Record(L"frmShield.InitShieldScanner");
    ApplyShieldScanner();
  };
  return call;
}
