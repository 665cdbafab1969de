// frmScanSettings: the options page on which the user edits every field of
// one scan-settings record (one scan method, one scan level): the scan
// targets and limits, the content and threat-type check lists, and what
// happens on a find and on a failed clean. It is filled from outside
// (LoadScanSettingsToForm); OK stores the record as its method's current
// record, saves it and returns to the scan level page. The options window
// hosts it under "frmScanSettings" through IHostedPage. Win32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "detection/scan_presets.h"
#include "windows/hosted_page.h"
#include "windows/scan_settings/scan_settings_values.h"

namespace controls {
class ucListView;
}

class frmScanSettings : public HostedPage {
 public:
  frmScanSettings();
  ~frmScanSettings() override;
  frmScanSettings(const frmScanSettings&) = delete;
  frmScanSettings& operator=(const frmScanSettings&) = delete;

  // IHostedPage.
  HWND hwnd() override;
  void ResizeFormEx(float width, float height) override;
  void KeyDown(int16_t& KeyCode, int16_t Shift) override;
  void Unload() override;

  // The record's fields as the page's properties (its level and the spare
  // fields are not used); set them, then call InitInfo.
  ScanSettingsRecord& Properties() { return properties_; }
  int32_t ScanStrategyLevel() const { return level_; }
  void SetScanStrategyLevel(int32_t level) { level_ = level; }
  int32_t ScanMethod() const { return method_; }
  void SetScanMethod(int32_t method) { method_ = method; }
  // True once OK stored a record.
  bool Modified() const { return modified_; }

  // Fills the controls from the properties.
  void InitInfo();
  // The buttons.
  void Confirm();
  void Cancel();

  // The page's windows by control name ("chkIncludePakcages",
  // "optFoundThreat(1)", "cmdConfirm"); nullptr for none.
  HWND Control(const std::wstring& name) const;
  controls::ucListView* ScanObjects();
  controls::ucListView* ThreatTypes();
  // What the controls show now.
  scan_settings_values::FormState ReadForm() const;

 private:
  struct Parts;
  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Load();
  void OnResize();
  void OnCommand(WORD code, HWND child);
  void WriteForm(const scan_settings_values::FormState& form);
  void ThresholdChanged();
  void UpdateArchiveControls();
  HWND Owner() const;

  bool modified_ = false;
  ScanSettingsRecord properties_;
  int32_t level_ = 0, method_ = 0;
  std::unique_ptr<Parts> parts_;
};

// The page the options window hosts; it becomes the program-wide page until
// it is destroyed.
std::unique_ptr<IHostedPage> MakeScanSettingsPage();
// The program-wide page (nullptr when none was made).
frmScanSettings* CurrentScanSettingsPage();

namespace basDefender {
// Sets every property of the page from the record, then its method and
// level, then fills its controls.
void LoadScanSettingsToForm(frmScanSettings& page, const ScanSettingsRecord& record,
                            int32_t level, int32_t scanMethod);
}  // namespace basDefender
