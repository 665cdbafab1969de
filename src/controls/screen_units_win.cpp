/*
 * Derives twips per pixel for each axis from the screen's logical dots per inch, falling back to
 * 15 when no device context or resolution is obtained.
 */
#include <windows.h>

#include "controls/screen_units.h"

namespace controls {

namespace {
double TwipsPerPixel(int axis) {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, axis) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}
}  // namespace

double TwipsPerPixelX() { return TwipsPerPixel(LOGPIXELSX); }
double TwipsPerPixelY() { return TwipsPerPixel(LOGPIXELSY); }

}  // namespace controls
