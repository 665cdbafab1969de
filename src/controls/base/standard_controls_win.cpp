/*
 * Builds the label, picture box, image and timer on top of Surface and cTimer. A label or picture
 * box goes through CreateSurface first, because its kind or border is then set on the live window.
 * An image has no window: it registers itself with its container, whose WM_PAINT draws it, and
 * changes to it work by invalidating a rectangle of that container. The timer keeps the wanted
 * period and enabled state and hands them to cTimer in one place.
 */
#include <algorithm>

#include "controls/base/standard_controls.h"
#include "controls/base/control_host.h"
#include "foundation/error_log.h"

namespace controls {

bool Label::Create(Surface& container, const std::wstring& name, float left, float top, float width,
                   float height) {
  SetScaleMode(container.ScaleMode());  // events in the container's unit
  if (!CreateSurface(nullptr, &container, name, left, top, width, height)) return false;
  SetControlKind(hwnd(), L"Label");
  FollowFont(&container.Font());
  font_link_ = Font().FontChanged.Subscribe([this](const std::wstring&) {
    FitToCaption();
    Refresh();
  });
  // The container's colour is copied once; a later change of it does not reach the label.
  SetBackColor(container.BackColor());
  return true;
}

void Label::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  FitToCaption();
  Refresh();
}

void Label::SetAutoSize(bool on) {
  auto_size_ = on;
  FitToCaption();
}

void Label::SetBackStyle(int16_t style) {
  back_style_ = style;
  Refresh();
}

void Label::SetAlignment(int16_t alignment) {
  alignment_ = alignment;
  Refresh();
}

// Measures on the screen's device context and resizes without moving. The caption counts as one
// line and an ampersand as an ordinary character, matching the flags OnPaint draws with; if the
// two differed, the text would be cut or leave a gap.
void Label::FitToCaption() {
  if (!auto_size_ || !hwnd()) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontHandle());
  RECT rc{0, 0, 0, 0};
  DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &rc,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  if (caption_.empty()) {  // one line high, no width
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    rc.bottom = tm.tmHeight;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  SetWindowPos(hwnd(), nullptr, 0, 0, rc.right, rc.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Label::PaintSurfaceBackground(HDC dc, const RECT& rc) {
  if (back_style_ != 0 || !Container()) return Surface::PaintSurfaceBackground(dc, rc);
  RECT place{};
  GetWindowRect(hwnd(), &place);
  MapWindowPoints(HWND_DESKTOP, Container()->hwnd(), reinterpret_cast<POINT*>(&place), 2);
  Container()->PaintBackground(dc, place);
}

void Label::OnPaint(HDC dc) {
  RECT rc;
  GetClientRect(hwnd(), &rc);
  UINT align = alignment_ == 1 ? DT_RIGHT : alignment_ == 2 ? DT_CENTER : DT_LEFT;
  // hDC() sets the text colour again on its next call, so the grey lasts for this paint.
  if (!Enabled()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &rc,
            align | DT_SINGLELINE | DT_NOPREFIX);
  Surface::OnPaint(dc);
}

bool PictureBox::Create(HWND form, Surface* container, const std::wstring& name, float left,
                        float top, float width, float height) {
  if (!CreateSurface(form, container, name, left, top, width, height)) return false;
  SetBorderStyle(1);
  if (container) FollowFont(&container->Font());
  return true;
}

Image::Image(Surface& container) : container_(&container) { container.images_.push_back(this); }

Image::~Image() {
  if (!container_) return;
  std::erase(container_->images_, this);
  Invalidate();
}

void Image::SetPicture(const PictureRef& picture) {
  // Invalidated before and after, since the picture's size may set the rectangle: the old area
  // must be uncovered and the new one drawn.
  Invalidate();
  picture_ = ResolvePicture(picture);
  Invalidate();
}

void Image::SetVisible(bool visible) {
  visible_ = visible;
  Invalidate();
}

void Image::SetStretch(bool on) {
  Invalidate();
  stretch_ = on;
  Invalidate();
}

// Without Stretch the picture's pixel size rules, so 32 pixels at 15 twips each give 480; width_
// is kept for when Stretch comes on.
float Image::Width() const {
  if (stretch_ || !picture_.picture || !container_) return width_;
  return container_->FromPixelsX(picture_.picture->SizePixels().cx);
}

float Image::Height() const {
  if (stretch_ || !picture_.picture || !container_) return height_;
  return container_->FromPixelsY(picture_.picture->SizePixels().cy);
}

void Image::Move(float left, float top, float width, float height) {
  Invalidate();
  left_ = left;
  top_ = top;
  // A negative size, the default argument, keeps the stored one; zero is stored.
  if (width >= 0) width_ = width;
  if (height >= 0) height_ = height;
  Invalidate();
}

RECT Image::PixelRect() const {
  if (!container_) return RECT{};
  int x = container_->ToPixelsX(left_), y = container_->ToPixelsY(top_);
  return RECT{x, y, x + container_->ToPixelsX(Width()), y + container_->ToPixelsY(Height())};
}

void Image::Invalidate() {
  if (!container_ || !container_->hwnd()) return;
  RECT rc = PixelRect();
  InvalidateRect(container_->hwnd(), &rc, FALSE);
}

ControlTimer::ControlTimer() : timer_(cTimer::Create()) {
  tick_ = timer_->Timer.Subscribe([this] { Timer.Raise(); });
}

ControlTimer::~ControlTimer() {
  // Disconnected first, so no tick is passed on while the timer is being stopped. An exception
  // leaving a destructor would end the program, hence the catch.
  tick_.Disconnect();
  try {
    timer_->SetEnabled(false);
  } catch (...) {
    basCoreEngine::LogCaught(L"(Timer.Enabled)");
  }
}

void ControlTimer::SetInterval(int32_t milliseconds) {
  interval_ = std::max(milliseconds, 0);
  Apply();
}

void ControlTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Apply();
}

// Runs after either setting changes, so they may be set in either order. An interval of 500 set
// while disabled leaves the timer stopped; enabling then passes 500 on, unless the timer already
// has that period and needs just the last branch.
void ControlTimer::Apply() {
  try {
    if (!enabled_ || interval_ == 0) {
      timer_->SetEnabled(false);
    } else if (timer_->Interval() != interval_) {
      timer_->SetInterval(interval_);  // stores the period and starts
    } else {
      timer_->SetEnabled(true);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Timer.Enabled)");
  }
}

}  // namespace controls
