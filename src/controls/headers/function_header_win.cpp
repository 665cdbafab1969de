/*
 * Builds and paints a title strip: one label plus a line along the bottom edge. Both property
 * paths go through MakeChildren, which sets the default colours and caption before a stored title
 * replaces it.
 */
#include "controls/headers/function_header.h"

#include "controls/headers/header_colour_text.h"
#include "controls/images/picture.h"

void ucFunctionHeader::MakeChildren() {
  SetScaleMode(controls::kScalePixels);
  Surface::SetBackColor(kDefaultBackColor);
  border_colour_ = kDefaultBorderColor;
  // The offsets are given in twips and cut to whole pixels: at 15 twips per pixel, 90 and 60
  // become 6 and 4.
  lblTitle.Create(*this, L"lblTitle", FromPixelsX(static_cast<int>(90 / controls::TwipsPerPixelX())),
                  FromPixelsY(static_cast<int>(60 / controls::TwipsPerPixelY())), 100, 16);
  lblTitle.SetBackStyle(0);
  lblTitle.SetAutoSize(true);
  controls::FontDescription font;
  font.Name = L"Tahoma";
  font.Size = 10.5;
  font.Bold = true;
  lblTitle.SetFont(font);
  lblTitle.SetCaption(L"#");
}

void ucFunctionHeader::InitProperties() { MakeChildren(); }

void ucFunctionHeader::ReadProperties(const controls::PropertyBag& bag) {
  MakeChildren();
  lblTitle.SetCaption(bag.ReadText(L"Title", L"#"));
}

void ucFunctionHeader::SetTitle(const std::wstring& title) { lblTitle.SetCaption(title); }

void ucFunctionHeader::SetTitleFont(const std::wstring& colour) {
  // Text that is no number raises its error before SetForeColor runs, so the old colour stays.
  lblTitle.SetForeColor(controls::ColourFromDecimalText(colour));
  lblTitle.Refresh();
}

void ucFunctionHeader::SetBackColor(uint32_t colour) { Surface::SetBackColor(colour); }

void ucFunctionHeader::SetBorderColor(uint32_t colour) {
  border_colour_ = colour;
  // Before the window exists the colour is only stored; the first paint picks it up.
  if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

void ucFunctionHeader::OnPaint(HDC dc) {
  RECT rc{};
  GetClientRect(hwnd(), &rc);
  HPEN pen = CreatePen(PS_SOLID, 1, controls::ResolveColour(border_colour_));
  HGDIOBJ old = SelectObject(dc, pen);
  // The client height lies one past the last row, hence the minus one.
  MoveToEx(dc, 0, rc.bottom - 1, nullptr);
  LineTo(dc, rc.right, rc.bottom - 1);  // through (w - 1, h - 1)
  SelectObject(dc, old);
  DeleteObject(pen);
  UserControl::OnPaint(dc);
}

void ucFunctionHeader::OnResize() {
  // The bottom line follows the new height.
  if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
  UserControl::OnResize();
}
