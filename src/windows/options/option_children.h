// The standard windows the option controls place on their surfaces (option
// buttons, a drop-down list, multi-line texts), placed in the surface's unit,
// named for the window walk, in the surface's font; and a borderless panel
// that hands their notifications to its owner. Win32, user-interface thread.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "controls/base/standard_controls.h"

namespace option_children {

// A borderless picture box whose children's WM_COMMAND goes to Command.
class CommandPanel : public controls::PictureBox {
 public:
  std::function<void(WORD code, HWND child)> Command;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// A GDI font for standard children, made from a surface's font at the
// window's density; freed with the holder.
class ChildFont {
 public:
  ChildFont() = default;
  ~ChildFont() { Reset(); }
  ChildFont(const ChildFont&) = delete;
  ChildFont& operator=(const ChildFont&) = delete;
  HFONT Make(controls::Surface& surface, bool bold = false);
  HFONT get() const { return font_; }

 private:
  void Reset();
  HFONT font_ = nullptr;
};

// A visible standard child of the surface, placed in the surface's unit.
HWND MakeChild(controls::Surface& parent, const wchar_t* window_class, const std::wstring& name,
               const std::wstring& text, DWORD style, float left, float top, float width,
               float height, HFONT font);
void PlaceChild(controls::Surface& parent, HWND child, float left, float top, float width,
                float height);
std::wstring ChildText(HWND child);

// A one-line static text that takes the size of its text in its font.
HWND MakeLabel(controls::Surface& parent, const std::wstring& name, const std::wstring& text,
               float left, float top, HFONT font);
// Sets a label's text and fits the label to it.
void SetLabelText(HWND label, const std::wstring& text);

// Sets a multi-line static text, broken into lines that fit its width in its font.
void SetWrappedText(HWND child, const std::wstring& text);

}  // namespace option_children
