// The standard children that custom controls create at run time: a label
// that can size itself to its text, a picture box (a surface with a border,
// often with retained drawing), an image (a windowless picture drawn by its
// container) and a timer.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "controls/base/surface.h"
#include "foundation/timer.h"

namespace controls {

// A line of text on a surface. Placed and measured in its container's unit;
// its mouse events report positions in that unit, relative to the label.
// Its font follows the container's until set.
class Label : public Surface {
 public:
  bool Create(Surface& container, const std::wstring& name, float left, float top, float width,
              float height);
  const std::wstring& Caption() const { return caption_; }
  void SetCaption(const std::wstring& caption);
  // With AutoSize the label takes the size of its caption in its font.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on);
  // 0 transparent (the container shows through), 1 opaque (BackColor).
  int16_t BackStyle() const { return back_style_; }
  void SetBackStyle(int16_t style);
  // 0 left, 1 right, 2 centre.
  int16_t Alignment() const { return alignment_; }
  void SetAlignment(int16_t alignment);

 protected:
  void OnPaint(HDC dc) override;
  void PaintSurfaceBackground(HDC dc, const RECT& rc) override;

 private:
  void FitToCaption();
  std::wstring caption_;
  bool auto_size_ = false;
  int16_t back_style_ = 1;
  int16_t alignment_ = 0;
  Event<const std::wstring&>::Connection font_link_;
};

// A surface with a one-pixel border unless set otherwise.
class PictureBox : public Surface {
 public:
  // On a form (container nullptr; twips) or inside a surface (its unit).
  bool Create(HWND form, Surface* container, const std::wstring& name, float left, float top,
              float width, float height);
};

// A picture on its container surface, without a window of its own; drawn over
// the container's content. Without Stretch its size is the picture's.
class Image {
 public:
  explicit Image(Surface& container);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  const PictureRef& Picture() const { return picture_; }
  void SetPicture(const PictureRef& picture);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  // In the container's unit.
  float Left() const { return left_; }
  float Top() const { return top_; }
  float Width() const;
  float Height() const;
  void Move(float left, float top, float width = -1, float height = -1);
  // Where it is drawn, in the container's pixels.
  RECT PixelRect() const;

 private:
  friend class Surface;
  void Invalidate();
  Surface* container_;
  PictureRef picture_;
  bool visible_ = true;
  bool stretch_ = false;
  float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// A timer child: raises Timer every Interval milliseconds while enabled
// (Interval 0 raises nothing). Stopped when it goes, so no tick reaches a
// control that has gone.
class ControlTimer {
 public:
  ControlTimer();
  ~ControlTimer();
  ControlTimer(const ControlTimer&) = delete;
  ControlTimer& operator=(const ControlTimer&) = delete;

  int32_t Interval() const { return interval_; }
  void SetInterval(int32_t milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  Event<> Timer;

 private:
  void Apply();
  std::shared_ptr<cTimer> timer_;
  Event<>::Connection tick_;
  int32_t interval_ = 0;
  bool enabled_ = false;
};

}  // namespace controls
