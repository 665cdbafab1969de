/*
 * Answers a window's question for its size limits from values kept in twips. RestrictFrmResize
 * installs SizeProc with this object as its context, so the object must outlive the hook; release,
 * destruction of the object or the end of the window closes that link.
 */
#include "controls/frames/resize_limits.h"

#include <cmath>

#include "controls/subclass/subclass_core.h"

namespace controls {

namespace {

int32_t Divide(int32_t twips, double twips_per_pixel) {
  // At 15 twips per pixel, 10500 twips give 700 pixels and 7250 give 483. A factor that rounds to
  // zero or less yields 0 instead of a division by zero.
  int32_t factor = static_cast<int32_t>(std::lround(twips_per_pixel));
  if (factor <= 0) return 0;
  return twips / factor;  // C++ division cuts toward zero
}

}  // namespace

POINT cResize::ToPixels(int32_t x_twips, int32_t y_twips, double twips_per_pixel_x,
                        double twips_per_pixel_y) {
  return POINT{Divide(x_twips, twips_per_pixel_x), Divide(y_twips, twips_per_pixel_y)};
}

cResize::~cResize() {
  if (hook_) subclass_core::Remove(hook_);
}

void cResize::RestrictFrmResize(HWND hWnd) {
  if (hook_) return;  // restricted once until released
  hook_ = subclass_core::Install(hWnd, SizeProc, this);
  if (!hook_) return;
  hwnd_ = hWnd;
  restricted_ = true;
}

void cResize::RestrictToScreen(HWND hWnd, int32_t min_x, int32_t min_y) {
  SetMinX(min_x);
  SetMinY(min_y);
  SetMaxX(static_cast<int32_t>(GetSystemMetrics(SM_CXSCREEN) * TwipsPerPixelX()));
  SetMaxY(static_cast<int32_t>(GetSystemMetrics(SM_CYSCREEN) * TwipsPerPixelY()));
  RestrictFrmResize(hWnd);
}

void cResize::ReleaseRestrictFrmReisze(HWND hWnd) {
  // A call for another window than the restricted one changes nothing.
  if (!hook_ || hWnd != hwnd_) return;
  subclass_core::Remove(hook_);
  hook_ = nullptr;
  hwnd_ = nullptr;
  restricted_ = false;
}

LRESULT cResize::SizeProc(void* self_ptr, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  cResize& self = *static_cast<cResize*>(self_ptr);
  if (uMsg == WM_GETMINMAXINFO && lParam) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    double tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
    info->ptMinTrackSize = ToPixels(self.min_x_, self.min_y_, tx, ty);
    info->ptMaxTrackSize = ToPixels(self.max_x_, self.max_y_, tx, ty);
    return 1;
  }
  if (uMsg == WM_NCDESTROY) {  // destroyed while restricted: the core ends the hook
    LRESULT result = subclass_core::CallNext(hWnd, uMsg, wParam, lParam);
    // Cleared so that neither the destructor nor a later release removes a hook that has already
    // ended.
    self.hook_ = nullptr;
    self.hwnd_ = nullptr;
    self.restricted_ = false;
    return result;
  }
  return subclass_core::CallNext(hWnd, uMsg, wParam, lParam);
}

}  // namespace controls
