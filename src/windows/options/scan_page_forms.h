// What the options page hands the scan-level page and the custom
// scan-settings page: their properties by name, set by the two loaders of
// basDefender before the page is shown. A scan page the options page hosts
// derives the matching form interface beside IHostedPage. Portable.
#pragma once
#include <cstdint>
#include <string_view>

#include "detection/scan_presets.h"

// frmScanStrategy's two properties.
class IScanStrategyForm {
 public:
  virtual ~IScanStrategyForm() = default;
  virtual int32_t ScanMethod() const = 0;
  virtual void SetScanMethod(int32_t method) = 0;
  virtual int32_t ScanStrategyLevel() const = 0;
  virtual void SetScanStrategyLevel(int32_t level) = 0;
};

// frmScanSettings: one property per record field of the same name
// ("Recursive" ... "ThreatUnifiedTypes", switches -1 on / 0 off), plus
// "ScanMethod" and "ScanStrategyLevel"; InitInfo fills the controls from them.
class IScanSettingsForm {
 public:
  virtual ~IScanSettingsForm() = default;
  virtual void SetProperty(std::wstring_view name, int32_t value) = 0;
  virtual void InitInfo() = 0;
};

namespace basDefender {

// The page gets the method and, for method 0 or 1, that method's current level.
void LoadScanStrategyToForm(IScanStrategyForm& form, int32_t scanMethod);

// The page gets the record's fields, the method and the level, then fills its controls.
void LoadScanSettingsToForm(IScanSettingsForm& form, const ScanSettingsRecord& record,
                            int32_t level, int32_t scanMethod);

}  // namespace basDefender
