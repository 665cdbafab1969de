/*
 * Helpers for building forms: they register a window class, make the dialog font, centre a window
 * on its owner, load icons and measure a window in twips. OwnedFont holds one GDI font handle and
 * deletes it when it is replaced or its holder goes.
 */
#include "controls/base/form_window.h"
#include "controls/base/screen_units.h"

namespace controls {

bool RegisterFormClass(const wchar_t* name, WNDPROC proc, HICON icon) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof(existing);
  // A class already registered under this name stays as it is; the procedure and icon passed now
  // are not applied to it.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

HFONT MakeDialogFont(HWND window, bool bold) {
  HDC dc = GetDC(window);
  // A negative height asks for the character height, not the cell height: 9 points give -12 at 96
  // pixels per inch and -15 at 120.
  const int height = -MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72);
  ReleaseDC(window, dc);
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, GB2312_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"");
}

POINT CentredOn(HWND owner, int width, int height) {
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner && IsWindow(owner) && IsWindowVisible(owner) && !IsIconic(owner))
    GetWindowRect(owner, &around);
  // An owner at 100 that is 800 wide puts a 400 wide window at 100 + 400 / 2 = 300.
  const LONG left = around.left + (around.right - around.left - width) / 2;
  const LONG top = around.top + (around.bottom - around.top - height) / 2;
  return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}

HICON ResourceIcon(int id, int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                       size, size, LR_SHARED));
}

TwipsSize InnerTwips(HWND window) {
  RECT inner{};
  // A client rectangle starts at 0,0, so right and bottom are the size; 400 pixels at 15 twips
  // each give 6000.
  GetClientRect(window, &inner);
  return {static_cast<float>(inner.right * TwipsPerPixelX()),
          static_cast<float>(inner.bottom * TwipsPerPixelY())};
}

void OwnedFont::Reset(HFONT font) {
  // Assigning the handle already held must not delete it, since it stays in use.
  if (font_ && font_ != font) DeleteObject(font_);
  font_ = font;
}

}  // namespace controls
