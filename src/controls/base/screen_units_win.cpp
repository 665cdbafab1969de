#include <windows.h>

#include "controls/base/screen_units.h"

namespace controls {

namespace {
double TwipsPerPixel(int axis) {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, axis) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}
}  // namespace

// Read once: the screen's logical pixels per inch are fixed for the process's
// life, and each reading asks the window server for the screen's region.
double TwipsPerPixelX() {
  static const double twips = TwipsPerPixel(LOGPIXELSX);
  return twips;
}
double TwipsPerPixelY() {
  static const double twips = TwipsPerPixel(LOGPIXELSY);
  return twips;
}
int LogicalDpiY() { return static_cast<int>(1440.0 / TwipsPerPixelY() + 0.5); }

}  // namespace controls
