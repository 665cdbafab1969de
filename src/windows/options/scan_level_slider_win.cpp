/*
 * Runs the level slider with its name and description labels. Children are made once, as soon as
 * the control has a window and a host; after that a slider change leads through SliderChanged to
 * UpdateStrategyInfo, which reads the level's settings and rewrites both labels. The unbroken
 * description is kept in description_ so that Layout can wrap it again at a new width.
 */
#include "windows/options/scan_level_slider.h"

#include <algorithm>

#include "startup/command_line.h"
#include "windows/options/scan_level_info.h"

namespace {

// Twips: the slider at the left under the hint, the name and the
// description right of it; 60 twips kept free at the right and bottom.
constexpr float kEdge = 60, kLeft = 120, kHintTop = 60, kSliderTop = 420, kSliderWidth = 240;
constexpr float kTextLeft = 720, kNameTop = 420, kDescriptionTop = 780;

}  // namespace

ucScanStrategyLevel::ucScanStrategyLevel() = default;
ucScanStrategyLevel::~ucScanStrategyLevel() = default;

void ucScanStrategyLevel::MakeChildren() {
  // InitProperties and OnResize both come here; whichever first finds a window and a host builds
  // the children, and later calls return at once.
  if (made_ || !hwnd() || !Host()) return;
  made_ = true;
  HFONT font = font_.Make(*this);
  lblStrategyHint =
      option_children::MakeLabel(*this, L"lblStrategyHint", L"滑块移动设置扫描级别", kLeft, kHintTop, font);
  lblStrategyName = option_children::MakeLabel(*this, L"lblStrategyName", L"扫描级别－标准",
                                               kTextLeft, kNameTop, bold_.Make(*this, true));
  lblStrategyDescription =
      option_children::MakeChild(*this, L"Static", L"lblStrategyDescription", L"#",
                                 SS_LEFT | SS_NOPREFIX, kTextLeft, kDescriptionTop, 3000, 1500,
                                 font);
  sdrStrategy.Create(*Host(), L"sdrStrategy", kLeft, kSliderTop, kSliderWidth, 2055, nullptr,
                     this);
  sdrStrategy.SetOrientation(1);
  sdrStrategy.SetMin(1);
  sdrStrategy.SetMax(4);
  sdrStrategy.SetValue(1);
  sdrStrategy.SetRailStyle(2);
  sdrStrategy.SetShowValueTip(false);
  // Subscribed after the range and first value are set, so this setup does not run SliderChanged.
  // The description therefore stays "#" until the level or the method changes.
  change_ = sdrStrategy.Change.Subscribe([this] { SliderChanged(); });
}

void ucScanStrategyLevel::InitProperties() { MakeChildren(); }

void ucScanStrategyLevel::OnResize() {
  MakeChildren();
  Layout();
  UserControl::OnResize();
}

void ucScanStrategyLevel::Layout() {
  if (!made_) return;
  sdrStrategy.Move(kLeft, kSliderTop, kSliderWidth, std::max(0.0f, Height() - kEdge - kSliderTop));
  option_children::PlaceChild(*this, lblStrategyDescription, kTextLeft, kDescriptionTop,
                              std::max(0.0f, Width() - kEdge - kTextLeft),
                              std::max(0.0f, Height() - kEdge - kDescriptionTop));
  option_children::SetWrappedText(lblStrategyDescription, description_);
}

int32_t ucScanStrategyLevel::ScanStrategyLevel() {
  level_ = sdrStrategy.Value();
  return level_;
}

void ucScanStrategyLevel::SetScanMethod(int32_t method) {
  if (method == scan_method_) return;
  scan_method_ = method;
  // Before the children exist only the method is kept; the next description uses it.
  if (lblStrategyDescription) UpdateStrategyInfo();
}

void ucScanStrategyLevel::SetScanStrategyLevel(int32_t level) {
  level_ = level;
  sdrStrategy.SetValue(level);
}

void ucScanStrategyLevel::UpdateStrategyInfo() {
  const int32_t level = sdrStrategy.Value();
  description_ =
      scan_level_info::Description(level, scan_level_info::LevelSettings(level, scan_method_));
  option_children::SetLabelText(lblStrategyName, L"扫描级别－" + scan_level_info::LevelName(level));
  option_children::SetWrappedText(lblStrategyDescription, description_);
}

void ucScanStrategyLevel::SliderChanged() {
  UpdateStrategyInfo();
  // Name and description already show level 4 when the question appears, so Yes needs no further
  // work.
  if (sdrStrategy.Value() != 4) return;
  const int answer = MessageBoxW(GetAncestor(hwnd(), GA_ROOT),
                                 L"全面扫描速度慢，会使用较长的时间，你仍然要选择吗？",
                                 basDefender::GetAppTitle().c_str(), MB_YESNO | MB_ICONQUESTION);
  if (answer == IDNO) {
    sdrStrategy.SetUnhook();
    // Going back to 2 is itself a change: SliderChanged runs again, rewrites the labels for level
    // 2 and returns before the question.
    sdrStrategy.SetValue(2);
  }
}
