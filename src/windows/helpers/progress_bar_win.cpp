#include <windows.h>

#include <algorithm>
#include <cmath>

#include "windows/helpers/progress_bar.h"
#include "controls/images/picture.h"

namespace basHelper {

namespace {

// A filled box in one colour under a raster operation of brush and screen
// (PATCOPY for the copy pen, PDxn for the not-XOR pen).
constexpr DWORD kNotXorPen = 0x00A50065;  // PDxn

void FilledBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour, DWORD rop) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  PatBlt(dc, left, top, right - left, bottom - top, rop);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

}  // namespace

void DrawProgressBar(controls::Surface& box, float fraction, uint32_t bar_colour,
                     std::optional<bool> exact_ends, uint32_t back_colour) {
  if (bar_colour == 0) bar_colour = RGB(0, 0, 255);
  box.SetAutoRedraw(true);
  box.SetForeColor(bar_colour);
  box.SetBackColor(back_colour);
  HDC dc = box.hDC();
  if (!dc) return;
  const COLORREF bar = controls::ResolveColour(bar_colour);
  const COLORREF back = controls::ResolveColour(back_colour);

  const std::wstring text =
      std::to_wstring(ProgressPercent(fraction, exact_ends.value_or(true))) + L"%";
  HGDIOBJ old_font = SelectObject(dc, box.FontHandle());
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  RECT outer{}, inner{};
  GetWindowRect(box.hwnd(), &outer);
  GetClientRect(box.hwnd(), &inner);
  const int x = CentredStart(outer.right - outer.left, extent.cx);
  const int y = CentredStart(outer.bottom - outer.top, extent.cy);

  FilledBox(dc, x, y, x + extent.cx, y + extent.cy, back, PATCOPY);
  const int old_mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(dc, bar);
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
  SetTextColor(dc, old_colour);
  SetBkMode(dc, old_mode);

  // Not-XOR: the bar shows in its colour over the back colour, and the text
  // (drawn in the bar colour) turns to the back colour where the bar covers it.
  if (fraction > 0) {
    const double filled = std::min(1.0, static_cast<double>(fraction)) * inner.right;
    FilledBox(dc, 0, 0, static_cast<int>(std::lround(filled)), inner.bottom, bar, kNotXorPen);
  } else {
    FilledBox(dc, 0, 0, inner.right, inner.bottom, back, kNotXorPen);
  }
  SelectObject(dc, old_font);
  box.Refresh();
}

}  // namespace basHelper
