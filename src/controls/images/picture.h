// Pictures as the controls keep them (a surface's picture, a mouse icon, an
// image's content): OLE picture objects, so a picture made from a handle can
// own it and free it when the last holder lets go.
#pragma once
#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/base/property_bag.h"
#include "foundation/win_handles.h"

namespace controls {

class Picture {
 public:
  // Holds a reference of its own on the interface.
  explicit Picture(IPicture* picture);
  IPicture* Interface() const { return picture_.get(); }
  // PICTYPE_ICON, PICTYPE_BITMAP, ...; PICTYPE_NONE when it cannot tell.
  int16_t Type() const;
  // The icon or bitmap handle (still owned by the picture).
  HANDLE Handle() const;
  // The size in pixels of the screen.
  SIZE SizePixels() const;
  // Draws the picture with its top-left corner at (x, y), in its own size
  // unless cx and cy are given.
  void Render(HDC dc, int x, int y, int cx = 0, int cy = 0) const;

 private:
  win::ComPtr<IPicture> picture_;
};

// The picture a stored setting names: "res:<number or name>" (an icon, else a
// bitmap, of the running program) or a file path (icon, cursor or bitmap).
// None when it cannot be loaded (logged as "(Picture.Load)Source=<source>").
std::shared_ptr<Picture> LoadPicture(const std::wstring& source);
// The setting with its picture loaded from its source when it has none yet.
PictureRef ResolvePicture(PictureRef ref);

// The colour to draw with: system colours become their current RGB; a value
// that cannot be translated draws black.
COLORREF ResolveColour(uint32_t colour);

}  // namespace controls

// The picture and colour conversion routines of the custom controls.
namespace mDeclares {

// A picture that owns the icon (released with the picture); none for 0.
std::shared_ptr<controls::Picture> IconToPicture(HICON icon);
// A picture that owns the bitmap (no palette); none for 0.
std::shared_ptr<controls::Picture> BitmapToPicture(HBITMAP bitmap);
// The RGB colour of a colour value (system colours resolved), or -1 when it
// cannot be translated.
int32_t TranslateColor(uint32_t colour, HPALETTE palette = nullptr);

}  // namespace mDeclares
