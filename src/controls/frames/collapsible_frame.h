// ucFrame: a bordered panel with a gradient header (picture, caption, an
// expand/collapse button and a pin). A click on the header collapses the
// panel to its header (315 twips) or restores the height it had; a click on
// the pin toggles it, and a pinned panel keeps its height. Four colour schemes
// and a disabled palette set every colour at once.
//
//   ucFrame frame;
//   frame.Create(host, L"fraApps", left, top, 4800, 2400);
//   frame.SetCOLORSCHEME(0); frame.SetButton(true); frame.SetCaption(L"产品推荐");
//
// Lengths are twips. Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/standard_controls.h"
#include "controls/frames/collapsible_frame_layout.h"

namespace controls {

class ucFrame : public UserControl {
 public:
  // The colours a scheme sets, in the order of a scheme row.
  enum SchemeColour {
    kButtonColor,
    kButtonHighlightColor,
    kBorderColor,
    kForeColor,
    kGradientBottom,
    kGradientTop,
    kHeaderGradientBottom,
    kHeaderGradientTop,
    kSchemeColours
  };
  using SchemeRow = std::array<uint32_t, kSchemeColours>;
  static const SchemeRow& SchemeColours(int row);  // 0-3, 4 the disabled row

  ucFrame();
  ~ucFrame() override;

  uint32_t Colour(SchemeColour which) const { return colours_[which]; }
  void SetColour(SchemeColour which, uint32_t colour);
  void SetFrameBackColor(uint32_t colour);
  bool Button() const { return state_.button; }
  void SetButton(bool on);
  bool ButtonPin() const { return state_.button_pin; }
  void SetButtonPin(bool on);
  int32_t COLORSCHEME() const { return scheme_; }
  void SetCOLORSCHEME(int32_t scheme);
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  bool DisplayPicture() const { return display_picture_; }
  void SetDisplayPicture(bool on);
  bool FrameEnabled() const { return Enabled(); }
  void SetFrameEnabled(bool on);
  bool EnableGradient() const { return enable_gradient_; }
  void SetEnableGradient(bool on);
  bool Expanded() const { return state_.expanded; }
  void SetExpanded(bool on);
  bool FramePinned() const { return state_.pinned; }
  void SetFramePinned(bool on);
  const PictureRef& FramePicture() const { return picture_; }
  void SetFramePicture(const PictureRef& picture);
  void SetHeaderFont(const FontDescription& font);
  double FontSize() const { return font_size_; }
  void SetFontSize(double size);
  int ExpandedHeight() const { return state_.expanded_height; }
  uint32_t CurrentButtonColour() const { return current_button_colour_; }
  PictureBox& Header() { return picHeader; }
  ControlTimer& HoverTimer() { return tmrMouseMove; }

  void WriteProperties(PropertyBag& bag) const override;

  Event<> ButtonClicked;

 protected:
  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void OnResize() override;
  void OnDestroy() override;

 private:
  void MakeChildren();
  void ApplyScheme();
  void DropGradient();
  void PaintBody();
  void PaintHeader();
  void HeaderMove(float x);
  void HeaderClick();
  void HoverTick();

  PictureBox picHeader;
  ControlTimer tmrMouseMove;
  Image imgFramePic{picHeader};
  bool children_made_ = false;
  SchemeRow colours_ = SchemeColours(1);
  int32_t scheme_ = 1;
  std::wstring caption_;
  bool display_picture_ = false, enable_gradient_ = false;
  bool gradient_built_ = false, header_painted_ = false;
  bool bold_ = false, italic_ = false, strike_ = false, underline_ = false;
  double font_size_ = 8;
  PictureRef picture_;
  uint32_t current_button_colour_ = 0xBB6132;
  frame_layout::FrameState state_;
  Event<int16_t, int16_t, float, float>::Connection header_move_;
  Event<>::Connection header_click_, tick_;
};

}  // namespace controls
