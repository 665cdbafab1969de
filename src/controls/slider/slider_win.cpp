/*
 * Keeps the slider's value, thumb and window in step, and paints them. A drag runs through MoveTo,
 * which snaps the thumb to the nearest whole value and hands a changed one to SetValue; a caller's
 * SetValue places the thumb itself, and dragging_ tells the two cases apart. Layout sizes the
 * control, then derives thumb and rail from the new size and ends in Repaint, which redraws the
 * whole surface. Thumb and rail are held in pixels, while Move, Width and Height work in twips.
 */
#include "controls/slider/slider.h"

#include <algorithm>
#include <cmath>

#include "controls/base/control_error.h"
#include "controls/base/screen_units.h"
#include "controls/images/picture.h"

namespace controls {

namespace {

[[noreturn]] void InvalidValue(const wchar_t* what) {
  throw ControlError(380, std::wstring(L"Invalid property value (") + what + L")", L"ucSlider");
}

// The edge of each rail style (DrawEdge); -1 draws no rail.
int RailEdge(int32_t style) {
  switch (style) {
    case 0: return EDGE_SUNKEN;
    case 1: return EDGE_RAISED;
    case 2: return BDR_SUNKENOUTER;
    case 3: return BDR_RAISEDINNER;
    case 4: return 0;
    default: return -1;
  }
}

SIZE PictureSize(const PictureRef& ref) {
  if (!ref.picture) return {0, 0};
  return ref.picture->SizePixels();
}

}  // namespace

ucSlider::ucSlider() = default;

slider_layout::Geometry ucSlider::Geometry() const {
  slider_layout::Geometry g;
  g.orientation = orientation_;
  g.surface_width = ScaleWidth();
  g.surface_height = ScaleHeight();
  g.thumb_width = thumb_width_;
  g.thumb_height = thumb_height_;
  g.min = min_;
  g.max = max_;
  return g;
}

void ucSlider::InitProperties() {
  SetScaleMode(kScalePixels);
  SetAutoRedraw(true);
  enabled_ = show_value_tip_ = true;
  orientation_ = 1;
  rail_style_ = 0;
  min_ = 0;
  max_ = 10;
  value_ = previous_value_ = 0;
  PlaceThumbAtStart();
}

void ucSlider::ReadProperties(const PropertyBag& bag) {
  SetScaleMode(kScalePixels);
  SetAutoRedraw(true);
  SetBackColor(bag.ReadColour(L"BackColor", 0x8000000F));
  SetMousePointer(static_cast<int16_t>(bag.ReadLong(L"MousePointer", 0)));
  SetMouseIcon(bag.ReadPicture(L"MouseIcon"));
  enabled_ = bag.ReadBool(L"Enabled", true);
  orientation_ = bag.ReadLong(L"Orientation", 1);
  rail_style_ = bag.ReadLong(L"RailStyle", 0);
  show_value_tip_ = bag.ReadBool(L"ShowValueTip", true);
  // The fields are filled directly because SetMin and SetMax would check each limit against the
  // other's old value, and SetValue would raise events during loading.
  min_ = bag.ReadLong(L"Min", 0);
  max_ = bag.ReadLong(L"Max", 10);
  value_ = bag.ReadLong(L"Value", 0);
  slider_image_ = ResolvePicture(bag.ReadPicture(L"SliderImage"));
  rail_image_ = ResolvePicture(bag.ReadPicture(L"RailImage"));
  // A stored value outside a stored range (or a zero range) stands at Min.
  if (max_ < min_) max_ = min_;
  if (value_ < min_ || value_ > max_) value_ = min_;
  previous_value_ = value_;
  // The thumb's size must be known before PlaceThumbFor below, since travel is the surface length
  // less the thumb's.
  if (!slider_image_.Empty()) {
    SIZE s = PictureSize(slider_image_);
    thumb_width_ = s.cx;
    thumb_height_ = s.cy;
  }
  PlaceThumbFor(value_);
}

// The defaults given here repeat those in ReadProperties and InitProperties; change them together,
// or a property left at its default may load as something else.
void ucSlider::WriteProperties(PropertyBag& bag) const {
  bag.WriteColour(L"BackColor", BackColor(), 0x8000000F);
  bag.WriteBool(L"Enabled", enabled_, true);
  bag.WritePicture(L"MouseIcon", MouseIcon());
  bag.WriteLong(L"MousePointer", MousePointer(), 0);
  bag.WritePicture(L"SliderImage", slider_image_);
  bag.WriteLong(L"Orientation", orientation_, 1);
  bag.WritePicture(L"RailImage", rail_image_);
  bag.WriteLong(L"RailStyle", rail_style_, 0);
  bag.WriteBool(L"ShowValueTip", show_value_tip_, true);
  bag.WriteLong(L"Min", min_, 0);
  bag.WriteLong(L"Max", max_, 10);
  bag.WriteLong(L"Value", value_, 0);
}

void ucSlider::PlaceThumbAtStart() {
  thumb_left_ = 0;
  thumb_top_ = orientation_ == slider_layout::kVertical
                   ? std::max(0.0, ScaleHeight() - thumb_height_)
                   : 0;
}

// Sets just the coordinate along the rail; Layout sets the one across it. An orientation other
// than the two known ones leaves the thumb where it is.
void ucSlider::PlaceThumbFor(int32_t value) {
  const double along = Geometry().ThumbPosition(value);
  if (orientation_ == slider_layout::kHorizontal)
    thumb_left_ = along;
  else if (orientation_ == slider_layout::kVertical)
    thumb_top_ = along;
}

void ucSlider::SetValue(int32_t value) {
  if (value < min_ || value > max_) InvalidValue(L"Value");
  value_ = value;
  if (value_ == previous_value_) return;
  // During a drag MoveTo has already placed the thumb, so a value set by other code meanwhile does
  // not pull it from under the pointer.
  if (!dragging_) PlaceThumbFor(value_);
  Repaint();
  // Updated before the events, so a Change handler that sets the same value again returns at the
  // check above instead of raising Change without end.
  previous_value_ = value_;
  PropertyChanged(L"Value");
  Change.Raise();
  if (value_ == max_) ArrivedLast.Raise();
  if (value_ == min_) ArrivedFirst.Raise();
}

void ucSlider::SetMin(int32_t value) {
  // Min must stay below the current Max, so going from 0..10 to 20..30 needs SetMax(30) first;
  // SetMin(20) would throw.
  if (value >= max_) InvalidValue(L"Min");
  min_ = value;
  // Value moves to the new Min: with Value 7, SetMin(1) makes it 1 and raises Change, then
  // ArrivedFirst.
  SetValue(value);
  PropertyChanged(L"Min");
}

void ucSlider::SetMax(int32_t value) {
  if (value <= min_) InvalidValue(L"Max");
  max_ = value;
  PropertyChanged(L"Max");
}

void ucSlider::SetOrientation(int32_t value) {
  orientation_ = value;
  // Clears the coordinate left over from the old orientation; once there is a window, Layout moves
  // the thumb on to its place for the current value.
  PlaceThumbAtStart();
  PropertyChanged(L"Orientation");
  Layout();
}

void ucSlider::SetRailStyle(int32_t value) {
  rail_style_ = value;
  PropertyChanged(L"RailStyle");
  Layout();
}

void ucSlider::SetSliderImage(const PictureRef& picture) {
  slider_image_ = ResolvePicture(picture);
  SIZE s = PictureSize(slider_image_);
  // Without a picture the thumb returns to the 16 by 16 button that Repaint draws.
  thumb_width_ = slider_image_.picture ? s.cx : 16;
  thumb_height_ = slider_image_.picture ? s.cy : 16;
  PropertyChanged(L"SliderImage");
  Layout();
}

void ucSlider::SetRailImage(const PictureRef& picture) {
  rail_image_ = ResolvePicture(picture);
  PropertyChanged(L"RailImage");
  Layout();
}

void ucSlider::SetSliderBackColor(uint32_t colour) {
  SetBackColor(colour);
  Repaint();
}

void ucSlider::OnResize() {
  Layout();
  UserControl::OnResize();
}

void ucSlider::Layout() {
  if (!hwnd() || laying_out_) return;
  laying_out_ = true;  // sizing the control below resizes it again
  const bool horizontal = orientation_ == slider_layout::kHorizontal;
  const bool vertical = orientation_ == slider_layout::kVertical;
  const double tppx = TwipsPerPixelX(), tppy = TwipsPerPixelY();
  SIZE rail = PictureSize(rail_image_);
  const bool rail_picture = rail_style_ == 99 && rail_image_.picture;
  if (horizontal || vertical) {
    if (rail_picture) {
      // The 4 extra pixels leave the 2-pixel margin at each end where Repaint draws the picture. A
      // 200 by 10 rail with a thumb 24 high, at 15 twips per pixel, gives 3060 by 360 twips.
      if (horizontal)
        Move(Left(), Top(), static_cast<float>((rail.cx + 4) * tppx),
             static_cast<float>(std::max<double>(thumb_height_, rail.cy) * tppy));
      else
        Move(Left(), Top(), static_cast<float>(std::max<double>(thumb_width_, rail.cx) * tppx),
             static_cast<float>((rail.cy + 4) * tppy));
    } else if (horizontal) {
      // Without a rail picture the length stays as the host set it and the thickness follows the
      // thumb; a zero length becomes one thumb.
      Move(Left(), Top(), Width() == 0 ? static_cast<float>(thumb_width_ * tppx) : Width(),
           static_cast<float>(thumb_height_ * tppy));
    } else {
      Move(Left(), Top(), static_cast<float>(thumb_width_ * tppx),
           Height() == 0 ? static_cast<float>(thumb_height_ * tppy) : Height());
    }
    // Across the rail: centred on a wider rail picture.
    if (horizontal)
      thumb_top_ = rail_picture && thumb_height_ < rail.cy
                       ? static_cast<int>((rail.cy - thumb_height_) / 2)
                       : 0;
    else
      thumb_left_ = rail_picture && thumb_width_ < rail.cx
                        ? static_cast<int>((rail.cx - thumb_width_) / 2)
                        : 0;
    // Comes after the sizing above, because Geometry reads the surface's current width and height.
    PlaceThumbFor(value_);
    rail_ = Geometry().Rail();
  }
  laying_out_ = false;
  Repaint();
}

void ucSlider::Repaint() {
  if (!hwnd()) return;
  Cls();
  HDC dc = hDC();
  const int w = static_cast<int>(ScaleWidth()), h = static_cast<int>(ScaleHeight());
  if (rail_style_ == 99) {
    if (rail_image_.picture) {
      SIZE s = PictureSize(rail_image_);
      if (orientation_ == slider_layout::kHorizontal)
        rail_image_.picture->Render(dc, 2, (h - s.cy) / 2);
      else
        rail_image_.picture->Render(dc, (w - s.cx) / 2, 2);
    }
  } else {
    if (orientation_ == slider_layout::kVertical) {
      HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
      HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
      // Height() is in twips, as TickPositions expects; the ticks it returns are pixels.
      for (int y : slider_layout::TickPositions(min_, max_, static_cast<int32_t>(Height()),
                                                static_cast<int32_t>(std::lround(TwipsPerPixelY())))) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, 16, y);
        // LineTo leaves out its end point, so the line covers x 0 to 15; blanking 6 to 9 leaves a
        // mark on either side of the rail of a 16-pixel thumb.
        RECT box{6, y, 10, y + 1};
        FillRect(dc, &box, face);
      }
      SelectObject(dc, old_pen);
    }
    const int edge = RailEdge(rail_style_);
    // Style 4 gives 0 and an unlisted style -1; both skip the edge, though a vertical slider still
    // has its ticks.
    if (edge > 0) {
      RECT rc{rail_.left, rail_.top, rail_.right, rail_.bottom};
      DrawEdge(dc, &rc, static_cast<UINT>(edge), BF_RECT);
    }
  }
  // The thumb is painted last so that it covers the rail and ticks.
  if (slider_image_.picture) {
    slider_image_.picture->Render(dc, static_cast<int>(std::lround(thumb_left_)),
                                  static_cast<int>(std::lround(thumb_top_)));
  } else {
    RECT thumb{static_cast<int>(std::lround(thumb_left_)), static_cast<int>(std::lround(thumb_top_)),
               static_cast<int>(std::lround(thumb_left_ + thumb_width_)),
               static_cast<int>(std::lround(thumb_top_ + thumb_height_))};
    RECT inner{thumb.left, thumb.top, thumb.right - 1, thumb.bottom - 1};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &thumb, EDGE_RAISED, BF_RECT);
  }
  if (show_value_tip_ && dragging_) ValueTip();
  Refresh();
}

void ucSlider::ValueTip() {
  // The tip shows nothing; the window's place is all it looks at.
  RECT rc;
  GetWindowRect(hwnd(), &rc);
}

void ucSlider::MoveTo(float x, float y) {
  const slider_layout::Geometry g = Geometry();
  if (orientation_ == slider_layout::kHorizontal)
    thumb_left_ = g.Clamp(x - grab_x_);
  else if (orientation_ == slider_layout::kVertical)
    thumb_top_ = g.Clamp(y - grab_y_);
  else
    return;
  // With travel 100 and range 0 to 10 on a vertical slider, pointer y 72 and grab offset 8 give
  // top 64, which rounds to value 4 and snaps the thumb to 60.
  const int32_t v = g.ValueAt(orientation_ == slider_layout::kHorizontal ? thumb_left_ : thumb_top_);
  PlaceThumbFor(v);  // whole steps
  if (v == value_) {
    // SetValue returns without drawing when the value is unchanged, so the repaint is done here.
    Repaint();
    return;
  }
  SetValue(v);
}

void ucSlider::OnMouseDown(int16_t button, int16_t shift, float x, float y) {
  if (button != kLeftButton || !enabled_) return;
  // Set before MoveTo, so that the SetValue it may call sees a drag and leaves the thumb alone.
  dragging_ = true;
  if (x >= thumb_left_ && x < thumb_left_ + thumb_width_ && y >= thumb_top_ &&
      y < thumb_top_ + thumb_height_) {
    // Keeping the offset within the thumb stops it from jumping when it is picked up off centre.
    grab_x_ = static_cast<float>(x - thumb_left_);
    grab_y_ = static_cast<float>(y - thumb_top_);
  } else {
    // A press beside the thumb brings its middle to the pointer at once, so Change can be raised
    // before SliderMouseDown.
    grab_x_ = static_cast<float>(static_cast<int>(thumb_width_ / 2));
    grab_y_ = static_cast<float>(static_cast<int>(thumb_height_ / 2));
    MoveTo(x, y);
  }
  if (show_value_tip_) ValueTip();
  SliderMouseDown.Raise(shift);
}

void ucSlider::OnMouseMove(int16_t button, int16_t shift, float x, float y) {
  (void)button;
  (void)shift;
  if (dragging_) MoveTo(x, y);
}

void ucSlider::OnMouseUp(int16_t button, int16_t shift, float x, float y) {
  if (button == kLeftButton && x >= 0 && x < ScaleWidth() && y >= 0 && y < ScaleHeight())
    Click.Raise();
  if (dragging_) SliderMouseUp.Raise(shift);
  // Cleared after the events, so their handlers still see Dragging() as true; one that sets Value
  // must call SetUnhook first for the thumb to follow, and doing so in Click also suppresses
  // SliderMouseUp.
  dragging_ = false;
}

}  // namespace controls
