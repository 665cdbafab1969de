// cResize keeps a top-level window between a minimum and a maximum size while
// the user drags its edges. Limits are in twips and are read whenever the
// system asks, so they may change while the window is restricted.
//
//   cResize limits_;  // a member of the window
//   limits_.SetMinX(10500); limits_.SetMinY(7250); ... limits_.RestrictFrmResize(hwnd);
//   ... limits_.ReleaseRestrictFrmReisze(hwnd);  // in the unload handler
#pragma once
#include <windows.h>

#include <cstdint>

#include "controls/base/screen_units.h"

namespace subclass_core {
struct Hook;
}

namespace controls {

class cResize {
 public:
  cResize() = default;
  ~cResize();
  cResize(const cResize&) = delete;
  cResize& operator=(const cResize&) = delete;

  int32_t MinX() const { return min_x_; }
  void SetMinX(int32_t twips) { min_x_ = twips; }
  int32_t MinY() const { return min_y_; }
  void SetMinY(int32_t twips) { min_y_ = twips; }
  int32_t MaxX() const { return max_x_; }
  void SetMaxX(int32_t twips) { max_x_ = twips; }
  int32_t MaxY() const { return max_y_; }
  void SetMaxY(int32_t twips) { max_y_ = twips; }
  bool FrmRestricted() const { return restricted_; }
  void SetFrmRestricted(bool value) { restricted_ = value; }

  // Puts the size procedure in front of the window's procedure.
  void RestrictFrmResize(HWND hWnd);
  // Restricts the window to at least `min_x` x `min_y` twips and at most
  // the screen's size.
  void RestrictToScreen(HWND hWnd, int32_t min_x, int32_t min_y);
  // Takes it away again (the name is spelled so).
  void ReleaseRestrictFrmReisze(HWND hWnd);

  // The tracking sizes in pixels for given limits and twips per pixel (each
  // factor taken as the nearest whole number, each division cut toward zero).
  static POINT ToPixels(int32_t x_twips, int32_t y_twips, double twips_per_pixel_x,
                        double twips_per_pixel_y);

 private:
  static LRESULT SizeProc(void* self, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  int32_t min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0;
  bool restricted_ = false;
  HWND hwnd_ = nullptr;
  subclass_core::Hook* hook_ = nullptr;
};

}  // namespace controls
