// The scan pages' host of their own tests, standing for the options window:
// each call appends its line ("SaveOption frmScanStrategy"); SaveOption saves
// the level page's level through the store's real save, with the scanner
// updates recorded here. Win32.
#pragma once
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "windows/options/options_store.h"
#include "windows/scan_settings/scan_options_host.h"
#include "windows/scan_settings/scan_strategy_page.h"

class RecordedScanOptionsHost : public IScanOptionsHost {
 public:
  void ShowSystemScanSettings() override { calls_.push_back(L"ShowSystemScanSettings"); }
  void ShowRealTimeSettings() override { calls_.push_back(L"ShowRealTimeSettings"); }
  void ShowSystemScanStrategy() override { calls_.push_back(L"ShowSystemScanStrategy"); }
  void ShowRealTimeScanStrategy() override { calls_.push_back(L"ShowRealTimeScanStrategy"); }
  void SaveOption(const std::wstring& pageKey) override {
    calls_.push_back(L"SaveOption " + pageKey);
    frmScanStrategy* page = CurrentScanStrategyPage();
    if (pageKey != L"frmScanStrategy" || !page) return;
    options_store::OptionsCalls calls;
    calls.SystemScanUpdateScanner = [this] { UpdateSystemScanner(); };
    calls.ShieldUpdateScanner = [this] { UpdateShieldScanner(); };
    try {
      options_store::SaveScanStrategy(page->ScanMethod(), page->ScanStrategyLevel(), calls);
    } catch (...) {
      basCoreEngine::LogCaught(L"(Options.Save)");
    }
  }
  void ShowRealTimeOption() override { calls_.push_back(L"ShowRealTimeOption"); }
  void Quit() override { calls_.push_back(L"Quit"); }
  void UpdateSystemScanner() override { calls_.push_back(L"UpdateSystemScanner"); }
  void UpdateShieldScanner() override { calls_.push_back(L"UpdateShieldScanner"); }

  const std::vector<std::wstring>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  std::vector<std::wstring> calls_;
};
