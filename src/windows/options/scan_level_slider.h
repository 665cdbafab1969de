// ucScanStrategyLevel: one of the four scan levels (1 lightning, 2 standard,
// 3 advanced, 4 full) chosen on a vertical slider, level 1 at the bottom,
// with the level's name, its features and the settings choosing it applies
// for one scan method. Choosing the full level asks first; No goes back to
// the standard level.
//
//   ucScanStrategyLevel level;
//   level.Create(host, L"ucLevel", left, top, 6000, 2800);
//   level.SetScanMethod(1);
//   level.SetScanStrategyLevel(3);   // 0 or 5 raise ControlError 380
//
// Lengths are twips. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/slider/slider.h"
#include "windows/options/option_children.h"

class ucScanStrategyLevel : public controls::UserControl {
 public:
  ucScanStrategyLevel();
  ~ucScanStrategyLevel() override;

  // The slider's value.
  int32_t ScanStrategyLevel();
  // Sets the slider; a value outside 1 to 4 raises the slider's error.
  void SetScanStrategyLevel(int32_t level);
  int32_t ScanMethod() const { return scan_method_; }
  // Takes effect at the next change of the level.
  // The description follows: a level equal to the one shown raises no change,
  // so a page switched to the other scanner would keep that one's actions.
  void SetScanMethod(int32_t method);

  controls::ucSlider& Slider() { return sdrStrategy; }
  std::wstring StrategyName() const { return option_children::ChildText(lblStrategyName); }
  // The description as set, before it is broken into lines.
  const std::wstring& StrategyDescription() const { return description_; }
  HWND DescriptionWindow() const { return lblStrategyDescription; }

 protected:
  void InitProperties() override;
  void ReadProperties(const controls::PropertyBag&) override { InitProperties(); }
  void OnResize() override;

 private:
  void MakeChildren();
  void Layout();
  void UpdateStrategyInfo();
  void SliderChanged();

  int32_t level_ = 0, scan_method_ = 0;
  std::wstring description_ = L"#";
  controls::ucSlider sdrStrategy;
  HWND lblStrategyHint = nullptr, lblStrategyName = nullptr;
  HWND lblStrategyDescription = nullptr;
  option_children::ChildFont font_, bold_;
  Event<>::Connection change_;
  bool made_ = false;
};
