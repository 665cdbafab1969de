/*
 * Draws a captioned group frame over the PictureBox painting and forwards child notifications to
 * the Command callback. Caption, font and border flag are shared by painting and ContentTop, so
 * changing them through the setters invalidates the window.
 */
#include "controls/frames/caption_frame.h"

namespace controls {

void ucCaptionFrame::SetCaption(const std::wstring& caption, HFONT font) {
  caption_ = caption;
  font_ = font;
  SetBorderStyle(0);
  if (hwnd()) InvalidateRect(hwnd(), nullptr, TRUE);
}

void ucCaptionFrame::SetFrameBorder(bool on) {
  border_ = on;
  SetBorderStyle(0);
  if (hwnd()) InvalidateRect(hwnd(), nullptr, TRUE);
}

// Measures the caption font: a height of 16 gives 20. Without a window, or with neither border nor
// caption, the answer is 0.
int ucCaptionFrame::ContentTop() const {
  if (!hwnd()) return 0;
  HDC dc = GetDC(hwnd());
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd(), dc);
  return border_ || !caption_.empty() ? tm.tmHeight + 4 : 0;
}

void ucCaptionFrame::OnPaint(HDC dc) {
  PictureBox::OnPaint(dc);
  if (!border_ && caption_.empty()) return;
  RECT rc{};
  GetClientRect(hwnd(), &rc);
  HGDIOBJ old = font_ ? SelectObject(dc, font_) : nullptr;
  SIZE text{};
  GetTextExtentPoint32W(dc, caption_.c_str(), static_cast<int>(caption_.size()), &text);
  // The outline starts at half the text height so that it runs through the middle of the caption:
  // height 16 puts it 8 pixels down.
  RECT edge{rc.left, rc.top + text.cy / 2, rc.right, rc.bottom};
  if (border_) DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
  if (!caption_.empty()) {
    // The filled label hides the outline behind the caption, with 2 pixels spare on each side: a
    // 40 pixel text fills 8 to 52 and starts at 10.
    RECT label{rc.left + 8, rc.top, rc.left + 8 + text.cx + 4, rc.top + text.cy};
    FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOutW(dc, label.left + 2, label.top, caption_.c_str(), static_cast<int>(caption_.size()));
  }
  if (old) SelectObject(dc, old);
}

LRESULT ucCaptionFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // lParam is nonzero only when a control sent the message; menu and accelerator commands go to
  // the base class.
  if (msg == WM_COMMAND && lParam && Command) {
    Command(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    return 0;
  }
  return PictureBox::WindowProc(msg, wParam, lParam);
}

}  // namespace controls
