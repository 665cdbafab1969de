// What the scan settings and scan level pages ask of the options window
// (frmOptions) that hosts them, and of the system-scan page. The options
// window is the host while it is loaded; a page shown without it has no
// window to switch to, and only its level is saved as the options window
// saves it. Win32.
#pragma once
#include <cstdint>
#include <string>

class IScanOptionsHost {
 public:
  virtual ~IScanOptionsHost() = default;
  // Fill the settings page with the scan-level page's level (system scan /
  // real-time protection) and show it.
  virtual void ShowSystemScanSettings() = 0;
  virtual void ShowRealTimeSettings() = 0;
  // Show the scan-level page for the system scan / real-time protection.
  virtual void ShowSystemScanStrategy() = 0;
  virtual void ShowRealTimeScanStrategy() = 0;
  // Given "frmScanStrategy": store the level page's level as its method's
  // current level, save the method's current record under it and apply it.
  virtual void SaveOption(const std::wstring& pageKey) = 0;
  virtual void ShowRealTimeOption() = 0;
  virtual void Quit() = 0;
  // frmSystemScan.UpdateScanner / frmShield.UpdateScanner: the method's
  // current record to its scanners.
  virtual void UpdateSystemScanner() = 0;
  virtual void UpdateShieldScanner() = 0;
};

// The host the pages call (the options window while it is loaded).
IScanOptionsHost& ScanOptionsHost();
// nullptr: no window hosts the pages.
void SetScanOptionsHost(IScanOptionsHost* host);
