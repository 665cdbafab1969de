// What the two scan option pages share: their form window class, twip
// placement, the page font, named standard children and the message boxes.
// Win32.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "controls/base/control_host.h"
#include "controls/base/screen_units.h"
#include "windows/helpers/message_ask.h"

namespace scan_page_parts {

// A page's form: its window, control host, fonts and named children. A
// holder with controls of its own calls DestroyForm in its destructor, so
// the windows go before the controls that serve them.
struct PageForm {
  HWND form = nullptr;
  controls::ControlHost host;
  HFONT font = nullptr, bold = nullptr;
  std::map<std::wstring, HWND> named;
  PageForm() = default;
  PageForm(const PageForm&) = delete;
  PageForm& operator=(const PageForm&) = delete;
  ~PageForm();
  void DestroyForm();
  // The child of that name; nullptr for none.
  HWND operator[](const std::wstring& name) const;
  // Sizes the form (twips).
  void Resize(float width, float height);
  // The form's inner size in twips.
  float InnerWidth() const;
  float InnerHeight() const;
};

using controls::PixelsX;
using controls::PixelsY;

// The page font (9 points, bold on request), at the screen's density.
HFONT MakeFont(HWND form, bool bold);

// A named standard child placed in twips; the names go in names.
HWND Child(HWND form, HFONT font, const wchar_t* cls, const std::wstring& text, DWORD style,
           float left, float top, float width, float height, const std::wstring& name,
           std::map<std::wstring, HWND>& names);
void Place(HWND child, float left, float top, float width, float height);

bool IsTicked(HWND box);
void SetTicked(HWND box, bool on);

// The program's message box over the owner's top-level window: the answer
// (IDYES ...). A test may answer in its place through the hook.
int32_t Ask(HWND owner, const std::wstring& text, int32_t flags);
using MessageHook = message_ask::Hook;
void SetMessageHook(MessageHook hook);

}  // namespace scan_page_parts
