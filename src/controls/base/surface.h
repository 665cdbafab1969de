// A control surface: the child window that a custom control, a picture box
// and the other windowed children draw on. It keeps the settings the controls
// share (back and fore colour, picture, font, unit, mouse pointer, border,
// enabled and visible state), draws either directly or on a retained surface
// that survives repaints, and raises its mouse events in its own unit.
//
// Retained drawing (SetAutoRedraw(true)): hDC() is a memory picture of the
// client area; what is drawn on it stays, and painting copies it to the
// window. Otherwise hDC() is the window's own device context and the Paint
// event (OnPaint) draws on each repaint. Cls() clears either to BackColor and
// draws Picture at the top-left corner.
//
// Win32, user-interface thread only. A derived class overrides the On...
// handlers; the base versions raise the events of the same name.
#pragma once
#include <oleidl.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/control_font.h"
#include "controls/base/property_bag.h"
#include "controls/base/screen_units.h"
#include "controls/images/picture.h"
#include "foundation/event.h"

namespace controls {

class Image;

// Mouse buttons and shift masks as the mouse events report them.
enum MouseButtonCode : int16_t { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum ShiftMaskCode : int16_t { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };

// Mouse pointers a surface shows over itself.
enum MousePointerCode : int16_t {
  kPointerDefault = 0,
  kPointerArrow = 1,
  kPointerCross = 2,
  kPointerIBeam = 3,
  kPointerSizeAll = 5,
  kPointerSizeNESW = 6,
  kPointerSizeNS = 7,
  kPointerSizeNWSE = 8,
  kPointerSizeWE = 9,
  kPointerUpArrow = 10,
  kPointerHourglass = 11,
  kPointerNoDrop = 12,
  kPointerArrowHourglass = 13,
  kPointerArrowQuestion = 14,
  kPointerHand = 15,
  kPointerCustom = 99,  // MouseIcon
};

// The drop-effect argument of OLEDragDrop is the handler's to change.
using DropEvent = Event<IDataObject*, DWORD&, int16_t, int16_t, float, float>;

class Surface {
 public:
  Surface();
  virtual ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Makes the window inside a container surface (placed in the container's
  // unit) or, with container nullptr, on a form window (placed in twips).
  // False when the window cannot be made (logged).
  bool CreateSurface(HWND parent, Surface* container, const std::wstring& name, float left,
                     float top, float width, float height);
  HWND hwnd() const { return hwnd_; }
  Surface* Container() const { return container_; }

  // Place and size in the container's unit (twips on a form).
  float Left() const;
  float Top() const;
  float Width() const;
  float Height() const;
  void Move(float left, float top, float width, float height);
  void SetWidth(float width) { Move(Left(), Top(), width, Height()); }
  void SetHeight(float height) { Move(Left(), Top(), Width(), height); }
  // Container units to pixels and back.
  int PlaceToPixelsX(double units) const;
  int PlaceToPixelsY(double units) const;
  float PlaceFromPixelsX(int pixels) const;
  float PlaceFromPixelsY(int pixels) const;
  std::wstring Name() const;
  const std::wstring& Tag() const { return tag_; }
  void SetTag(const std::wstring& tag) { tag_ = tag; }

  // Unit of the surface's own lengths (ScaleWidth, mouse events, children).
  ScaleModeCode ScaleMode() const { return scale_mode_; }
  void SetScaleMode(ScaleModeCode mode) { scale_mode_ = mode; }
  float ScaleWidth() const;
  float ScaleHeight() const;
  // Surface units to pixels and back.
  int ToPixelsX(double units) const;
  int ToPixelsY(double units) const;
  float FromPixelsX(int pixels) const;
  float FromPixelsY(int pixels) const;

  bool AutoRedraw() const { return retained_dc_ != nullptr; }
  void SetAutoRedraw(bool on);
  HDC hDC();
  void Cls();
  // Shows what was drawn now (retained) or repaints (direct).
  void Refresh();

  uint32_t BackColor() const { return back_colour_; }
  void SetBackColor(uint32_t colour);
  uint32_t ForeColor() const { return fore_colour_; }
  void SetForeColor(uint32_t colour);
  const PictureRef& Picture() const { return picture_; }
  void SetPicture(const PictureRef& picture);
  // A background picture made for the surface's own size (a panel's artwork)
  // is stretched over the client area, so it grows with the screen's DPI like
  // the twips-placed children on it; otherwise it keeps its pixel size.
  void SetPictureFillsSurface(bool fill) { picture_fills_ = fill; }
  ControlFont& Font() { return font_; }
  // Sets the font and stops following the container's.
  void SetFont(const FontDescription& font);
  // Follows another font (the ambient font, a container's) until SetFont.
  void FollowFont(ControlFont* source) { font_follower_.Follow(source); }
  // The surface's font as a GDI font (made anew after each change).
  HFONT FontHandle();
  // Extent of a text line in the surface's font, in surface units.
  float TextWidth(const std::wstring& text);
  float TextHeight(const std::wstring& text);

  int16_t MousePointer() const { return mouse_pointer_; }
  void SetMousePointer(int16_t pointer) { mouse_pointer_ = pointer; }
  const PictureRef& MouseIcon() const { return mouse_icon_; }
  void SetMouseIcon(const PictureRef& icon) { mouse_icon_ = ResolvePicture(icon); }

  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  // 0 none, 1 a one-pixel border.
  int16_t BorderStyle() const;
  void SetBorderStyle(int16_t style);

  // 0 none, 1 drops raise OLEDragDrop (needs OLE initialised on the thread).
  int16_t OLEDropMode() const { return drop_mode_; }
  void SetOLEDropMode(int16_t mode);
  // The drop target registered for the window (nullptr when none).
  IDropTarget* DropTarget() const;
  // Starts the platform's drag-and-drop from this surface, offering no data;
  // returns when the drag ends (the answer of DoDragDrop).
  HRESULT OLEDrag();

  // Draws the surface's background (retained picture, or colour and picture)
  // for a transparent child over it; rc is in the surface's pixels.
  void PaintBackground(HDC dc, const RECT& rc);

  Event<int16_t, int16_t, float, float> MouseDown;  // Button, Shift, X, Y
  Event<int16_t, int16_t, float, float> MouseMove;
  Event<int16_t, int16_t, float, float> MouseUp;
  Event<> Click;
  Event<> DblClick;
  Event<> Resize;
  Event<HDC> Paint;  // direct drawing only
  DropEvent OLEDragDrop;

 protected:
  virtual void OnMouseDown(int16_t button, int16_t shift, float x, float y) {
    MouseDown.Raise(button, shift, x, y);
  }
  virtual void OnMouseMove(int16_t button, int16_t shift, float x, float y) {
    MouseMove.Raise(button, shift, x, y);
  }
  virtual void OnMouseUp(int16_t button, int16_t shift, float x, float y) {
    MouseUp.Raise(button, shift, x, y);
  }
  virtual void OnClick() { Click.Raise(); }
  virtual void OnDblClick() { DblClick.Raise(); }
  virtual void OnResize() { Resize.Raise(); }
  virtual void OnPaint(HDC dc) { Paint.Raise(dc); }
  virtual void OnDestroy() {}
  // The background under a direct drawing (a transparent child draws its container's).
  virtual void PaintSurfaceBackground(HDC dc, const RECT& rc) { FillBackground(dc, rc); }
  void FillBackground(HDC dc, const RECT& rc);
  // Every message of the window; the base handles the surface's own.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  friend class Image;
  class Dropper;
  static LRESULT CALLBACK Route(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void ResizeRetained();
  void MouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  bool SetPointer();
  void DrawImages(HDC dc);

  HWND hwnd_ = nullptr;
  Surface* container_ = nullptr;
  std::wstring tag_;
  ScaleModeCode scale_mode_ = kScaleTwips;
  HDC retained_dc_ = nullptr;
  HBITMAP retained_bitmap_ = nullptr;
  HGDIOBJ retained_old_ = nullptr;
  uint32_t back_colour_ = 0x8000000F;
  uint32_t fore_colour_ = 0x80000012;
  PictureRef picture_;
  bool picture_fills_ = false;
  ControlFont font_;
  FontFollower font_follower_{font_};
  Event<const std::wstring&>::Connection font_link_;
  HFONT font_handle_ = nullptr;
  int16_t mouse_pointer_ = kPointerDefault;
  PictureRef mouse_icon_;
  int16_t drop_mode_ = 0;
  Dropper* dropper_ = nullptr;
  int buttons_down_ = 0;  // mask of the buttons pressed on this surface
  std::vector<Image*> images_;
};

// The mask of Shift, Ctrl and Alt that mouse events report.
int16_t MouseShiftMask(WPARAM mouse_keys);

}  // namespace controls
