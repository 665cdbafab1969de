/*
 * Creates a page's window at the first call of hwnd(), with a label showing the caption, and
 * passes the page's keys to the main window. Sizes come in twips and are converted to pixels here.
 * OnLoad runs once the window and label are complete, OnUnload while they still exist.
 */
#include "windows/main/blank_page.h"

#include "controls/base/screen_units.h"
#include "windows/main/main_window_services.h"

namespace {

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      return 0;  // a page ends with its host
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);  // the page's keys then reach the host's key preview
      return 0;
    case WM_CTLCOLORSTATIC:
      // The label's text is drawn without its own background, over the same window colour the page
      // has. The brush belongs to the system and must not be deleted.
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

// Frees the font alone. Unload ends the window; called from here, its OnUnload would no longer
// reach a derived class's override.
BlankPage::~BlankPage() {
  if (font_) DeleteObject(font_);
}

HWND BlankPage::hwnd() {
  if (hwnd_) return hwnd_;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = PageProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = class_.c_str();
  // The result is not checked: for a second page of the same class this fails, yet the class
  // exists and the window can be made.
  RegisterClassW(&wc);
  hwnd_ = CreateWindowExW(0, class_.c_str(), caption_.c_str(),
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                          320, 240, nullptr, nullptr, instance, nullptr);
  if (!hwnd_) return nullptr;
  // The caption in the page's top left, 9 pt, at 120 x 120 twips.
  const int dpi = static_cast<int>(1440 / controls::TwipsPerPixelY() + 0.5);
  // 1440 twips make an inch, so 15 twips per pixel give 96 dpi and a height of -12; the minus sign
  // asks for the character height without internal leading.
  font_ = CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                      L"宋体");
  const int margin = static_cast<int>(120 / controls::TwipsPerPixelX());
  label_ = CreateWindowExW(0, L"Static", caption_.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                           margin, margin, 10, 10, hwnd_, nullptr, instance, nullptr);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  // Sized to its text in its font.
  HDC dc = GetDC(label_);
  HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, caption_.c_str(), static_cast<int>(caption_.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(label_, dc);
  // Replaces the provisional 10 x 10 size; the position set by the margin stays.
  SetWindowPos(label_, nullptr, 0, 0, size.cx + 2, size.cy + 2, SWP_NOMOVE | SWP_NOZORDER);
  OnLoad();
  return hwnd_;
}

// Does not create the window: a size given before the first hwnd() is dropped. At 15 twips per
// pixel, 4800 becomes 320 pixels.
void BlankPage::ResizeFormEx(float width, float height) {
  if (!hwnd_) return;
  const int w = static_cast<int>(width / controls::TwipsPerPixelX());
  const int h = static_cast<int>(height / controls::TwipsPerPixelY());
  SetWindowPos(hwnd_, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BlankPage::KeyDown(int16_t& KeyCode, int16_t Shift) { MainWindow().HandleMainKeys(KeyCode, Shift); }

void BlankPage::Unload() {
  if (!hwnd_) return;
  OnUnload();
  DestroyWindow(hwnd_);
  hwnd_ = label_ = nullptr;
  initialized_ = false;
}

