// ucSlider: a thumb dragged along a rail to choose a whole number between Min
// and Max. The rail is a drawn edge (with tick marks on vertical sliders) or
// a picture; the thumb a picture or a raised button. The value snaps to whole
// steps while the thumb is dragged.
//
//   ucSlider level;
//   level.Create(host, L"sldLevel", left, top, 240, 2055);  // vertical by default
//   level.SetMin(1); level.SetMax(4); level.SetRailStyle(2);
//
// Setting Value, Min or Max out of range raises ControlError 380 and changes
// nothing. The surface draws in pixels and keeps its drawing.
// Win32, user-interface thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "controls/base/control_host.h"
#include "controls/slider/slider_layout.h"

namespace controls {

class ucSlider : public UserControl {
 public:
  ucSlider();

  int32_t Value() const { return value_; }
  void SetValue(int32_t value);
  int32_t Min() const { return min_; }
  void SetMin(int32_t value);
  int32_t Max() const { return max_; }
  void SetMax(int32_t value);
  int32_t Orientation() const { return orientation_; }
  void SetOrientation(int32_t value);
  int32_t RailStyle() const { return rail_style_; }
  void SetRailStyle(int32_t value);
  const PictureRef& SliderImage() const { return slider_image_; }
  void SetSliderImage(const PictureRef& picture);
  const PictureRef& RailImage() const { return rail_image_; }
  void SetRailImage(const PictureRef& picture);
  bool ShowValueTip() const { return show_value_tip_; }
  void SetShowValueTip(bool on) { show_value_tip_ = on; }
  // When false presses are ignored; nothing else changes.
  bool SliderEnabled() const { return enabled_; }
  void SetSliderEnabled(bool on) { enabled_ = on; }
  void SetSliderBackColor(uint32_t colour);

  // Repaints.
  void RefreshSlider() { Repaint(); }
  // Ends a drag in progress, so that a Value set next moves the thumb too.
  void SetUnhook() { dragging_ = false; }
  bool Dragging() const { return dragging_; }
  // The thumb's place on the surface (pixels).
  double ThumbLeft() const { return thumb_left_; }
  double ThumbTop() const { return thumb_top_; }
  double ThumbWidth() const { return thumb_width_; }
  double ThumbHeight() const { return thumb_height_; }
  slider_layout::Rect RailRect() const { return rail_; }

  void WriteProperties(PropertyBag& bag) const override;

  Event<> ArrivedFirst;
  Event<> ArrivedLast;
  Event<> Change;
  Event<int16_t> SliderMouseDown;  // Shift
  Event<int16_t> SliderMouseUp;    // Shift

 protected:
  void InitProperties() override;
  void ReadProperties(const PropertyBag& bag) override;
  void OnResize() override;
  void OnMouseDown(int16_t button, int16_t shift, float x, float y) override;
  void OnMouseMove(int16_t button, int16_t shift, float x, float y) override;
  void OnMouseUp(int16_t button, int16_t shift, float x, float y) override;
  void OnClick() override {}  // the release raises Click itself, before MouseUp

 private:
  slider_layout::Geometry Geometry() const;
  void PlaceThumbAtStart();
  void PlaceThumbFor(int32_t value);
  void MoveTo(float x, float y);
  void Layout();
  void Repaint();
  void ValueTip();

  int32_t value_ = 0, min_ = 0, max_ = 10, orientation_ = 1, rail_style_ = 0;
  int32_t previous_value_ = 0;
  PictureRef slider_image_, rail_image_;
  bool show_value_tip_ = true, enabled_ = true, dragging_ = false;
  bool laying_out_ = false;
  float grab_x_ = 0, grab_y_ = 0;
  double thumb_left_ = 0, thumb_top_ = 0, thumb_width_ = 16, thumb_height_ = 16;
  slider_layout::Rect rail_;
};

}  // namespace controls
