// The inner text margins of a control's edit window, and thin borders.
#include <windows.h>

#include "controls/base/control_host.h"
#include "controls/frames/flat_border.h"
#include "foundation/text_codec.h"

namespace controls {

namespace {

// Resolves a control to the window that takes edit messages: a TextBox is its own edit window,
// while a ComboBox keeps a child of class EDIT. A null or dead handle, another kind of control, or
// a combo without such a child gives null. The getters then answer 0 and the setters do nothing.
HWND EditWindowOf(HWND control) {
  if (!control || !IsWindow(control)) return nullptr;
  const std::wstring kind = ControlKind(control);
  if (text::EqualsNoCase(kind, L"TextBox")) return control;
  if (text::EqualsNoCase(kind, L"ComboBox")) return FindWindowExW(control, nullptr, L"EDIT", nullptr);
  return nullptr;
}

}  // namespace

// EM_GETMARGINS packs both margins into one value, the right in the high word and the left in the
// low: 0x00050002 means right 5, left 2.
int32_t cBorderEx::RightMargin(HWND control) {
  HWND edit = EditWindowOf(control);
  return edit ? HIWORD(SendMessageW(edit, EM_GETMARGINS, 0, 0)) : 0;
}

// EC_RIGHTMARGIN makes the control read just the high word, so the 0 in the low word leaves the
// left margin alone.
void cBorderEx::SetRightMargin(HWND control, int32_t margin) {
  if (HWND edit = EditWindowOf(control))
    SendMessageW(edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, margin));
}

int32_t cBorderEx::LeftMargin(HWND control) {
  HWND edit = EditWindowOf(control);
  return edit ? LOWORD(SendMessageW(edit, EM_GETMARGINS, 0, 0)) : 0;
}

void cBorderEx::SetLeftMargin(HWND control, int32_t margin) {
  if (HWND edit = EditWindowOf(control))
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(margin, 0));
}

void cBorderEx::SetMargin(HWND control) { SetMarginEx(control, 2, 2); }

void cBorderEx::SetMarginEx(HWND control, int16_t left, int16_t right) {
  SetLeftMargin(control, left);
  SetRightMargin(control, right);
}

void cBorderEx::ThinBorder(HWND window, bool state, bool /*unused*/) {
  if (!window) return;
  LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  ex |= state ? WS_EX_STATICEDGE : WS_EX_CLIENTEDGE;
  SetWindowLongPtrW(window, GWL_EXSTYLE, ex);
  // Windows caches the frame, so a changed edge style needs SWP_FRAMECHANGED to be recalculated;
  // the other flags keep size, position and stacking.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

}  // namespace controls
