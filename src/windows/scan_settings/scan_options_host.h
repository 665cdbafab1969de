// What the scan settings and scan level pages ask of the options window
// (frmOptions) that hosts them, and of the system-scan page. The options
// window is the host while it is loaded; a page shown without it (the demo
// host, the pages' own tests) calls the recorded host, which keeps one line
// per call ("SaveOption frmScanStrategy") and saves the level through the
// options window's own save step. Win32.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// The host of a page shown without the options window: each call appends
// its line; SaveOption saves.
class RecordedScanOptionsHost : public IScanOptionsHost {
 public:
  void ShowSystemScanSettings() override { calls_.push_back(L"ShowSystemScanSettings"); }
  void ShowRealTimeSettings() override { calls_.push_back(L"ShowRealTimeSettings"); }
  void ShowSystemScanStrategy() override { calls_.push_back(L"ShowSystemScanStrategy"); }
  void ShowRealTimeScanStrategy() override { calls_.push_back(L"ShowRealTimeScanStrategy"); }
  void SaveOption(const std::wstring& pageKey) override;
  void ShowRealTimeOption() override { calls_.push_back(L"ShowRealTimeOption"); }
  void Quit() override { calls_.push_back(L"Quit"); }
  void UpdateSystemScanner() override { calls_.push_back(L"UpdateSystemScanner"); }
  void UpdateShieldScanner() override { calls_.push_back(L"UpdateShieldScanner"); }

  const std::vector<std::wstring>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 protected:
  std::vector<std::wstring> calls_;
};

// The host the pages call (the recorded host while none is set).
IScanOptionsHost& ScanOptionsHost();
// nullptr puts the recorded host back.
void SetScanOptionsHost(IScanOptionsHost* host);
