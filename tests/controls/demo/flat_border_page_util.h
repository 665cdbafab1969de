// Standard windows for the flat border and rich edit pages: a "宋体" page font
// for the screen's density (freed with the page) and children placed in twips.
#pragma once
#include <windows.h>

#include <memory>

#include "controls/base/screen_units.h"
#include "demo_page.h"

inline HFONT PageFont(DemoPage& page, int points, bool bold = false) {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  HFONT font = CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0,
                           0, 0, 0, L"宋体");
  page.kept.push_back(std::shared_ptr<void>(font, [](void* f) { DeleteObject(f); }));
  return font;
}

inline int PageX(float twips) { return static_cast<int>(twips / controls::TwipsPerPixelX()); }
inline int PageY(float twips) { return static_cast<int>(twips / controls::TwipsPerPixelY()); }

inline HWND PageChild(DemoPage& page, HFONT font, const wchar_t* cls, const wchar_t* text,
                      DWORD style, DWORD ex_style, float left, float top, float width,
                      float height) {
  HWND h = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, PageX(left),
                           PageY(top), PageX(width), PageY(height), page.form, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (h) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}
