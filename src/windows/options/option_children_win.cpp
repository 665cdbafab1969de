/*
 * Creates and places standard Windows controls on a surface, converting the surface's units to
 * pixels on the way. MakeChild is the base: MakeLabel builds on it and then lets SetLabelText size
 * the window to its text. Text is measured in the font the child itself reports through
 * WM_GETFONT, so a font must be set before the text is fitted.
 */
#include "windows/options/option_children.h"

#include <algorithm>

#include "controls/base/control_host.h"
#include "controls/base/window_font.h"
#include "controls/base/window_place.h"
#include "windows/text_wrap.h"

namespace option_children {

LRESULT CommandPanel::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Control notifications carry the child's handle in lParam; menu and accelerator commands carry
  // 0 and go on to the picture box.
  if (msg == WM_COMMAND && lParam && Command) {
    Command(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    return 0;
  }
  return PictureBox::WindowProc(msg, wParam, lParam);
}

HFONT ChildFont::Make(controls::Surface& surface, bool bold) {
  // The font made before is deleted here, so children still using it must be given the new one.
  Reset();
  controls::FontDescription d = surface.Font().Description();
  if (bold) d.Bold = true;
  font_ = controls::CreateWindowFont(surface.hwnd(), d, true);
  return font_;
}

void ChildFont::Reset() {
  if (font_) DeleteObject(font_);
  font_ = nullptr;
}

HWND MakeChild(controls::Surface& parent, const wchar_t* window_class, const std::wstring& name,
               const std::wstring& text, DWORD style, float left, float top, float width,
               float height, HFONT font) {
  HWND child = CreateWindowExW(0, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                               parent.ToPixelsX(left), parent.ToPixelsY(top),
                               parent.ToPixelsX(width), parent.ToPixelsY(height), parent.hwnd(),
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!child) return nullptr;
  controls::SetControlName(child, name);
  // WM_SETFONT does not hand over ownership: the font must live as long as the child uses it.
  if (font) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void PlaceChild(controls::Surface& parent, HWND child, float left, float top, float width,
                float height) {
  if (!child) return;
  // A surface too narrow for its contents can give a negative size, which becomes 0.
  controls::PlaceWindow(child, parent.ToPixelsX(left), parent.ToPixelsY(top),
             std::max(0, parent.ToPixelsX(width)), std::max(0, parent.ToPixelsY(height)), TRUE);
}

std::wstring ChildText(HWND child) {
  // One extra character makes room for the terminating null; the resize then cuts the text to the
  // count really copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
  return text;
}

namespace {

SIZE TextExtent(HWND child, const std::wstring& text) {
  HDC dc = GetDC(child);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
  RECT rc{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing. DT_NOPREFIX matches the label's SS_NOPREFIX, so an
  // ampersand counts as a visible character.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(child, dc);
  return SIZE{rc.right, rc.bottom};
}

}  // namespace

HWND MakeLabel(controls::Surface& parent, const std::wstring& name, const std::wstring& text,
               float left, float top, HFONT font) {
  // Created empty and 0 by 0, since the size is known only once the font is set.
  HWND label = MakeChild(parent, L"Static", name, L"", SS_LEFT | SS_NOPREFIX, left, top, 0, 0, font);
  SetLabelText(label, text);
  return label;
}

void SetLabelText(HWND label, const std::wstring& text) {
  if (!label) return;
  SetWindowTextW(label, text.c_str());
  const SIZE size = TextExtent(label, text);
  controls::SizeWindow(label, size.cx, size.cy);
}

void SetWrappedText(HWND child, const std::wstring& text) {
  if (!child) return;
  RECT rc;
  GetClientRect(child, &rc);
  HDC dc = GetDC(child);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
  const auto measure = [dc](std::wstring_view s) {
    SIZE size{};
    GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  };
  // A closing mark stays on the line it closes, past the wrapping width:
  // room for one is kept inside the window.
  const int width = std::max(static_cast<int>(rc.right) - measure(L"，"), 1);
  // With a client width of 200 pixels and a mark 12 wide, lines wrap at 188. The wrapping must
  // finish before the DC is released, because measure uses it.
  const std::wstring wrapped = text_wrap::Wrap(text, width, measure);
  SelectObject(dc, old);
  ReleaseDC(child, dc);
  SetWindowTextW(child, wrapped.c_str());
}

}  // namespace option_children
