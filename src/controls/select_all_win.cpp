/*
 * Selects a control's whole text on request or on Ctrl+A. AddSelectAllOnCtrlA hooks the control's
 * messages, and each key press then passes through SelectAllOnCtrlA to SelectAllText.
 */
#include "controls/select_all.h"

#include <commctrl.h>

#include "controls/control_host.h"
#include "controls/key_filter.h"
#include "foundation/error_log.h"

namespace basHelper {

void SelectAllText(HWND control) {
  if (!control) return;  // no control given: nothing to select, nothing to log
  if (!IsWindow(control)) {
    errors::SetError(errors::kObjectMissing, L"Object variable not set");
    basCoreEngine::WriteErrorLog(L"(Control.Select.All)Name=" + controls::ControlName(control));
    return;
  }
  SendMessageW(control, EM_SETSEL, 0, GetWindowTextLengthW(control));
}

void SelectAllOnCtrlA(HWND control, int32_t key_code, int32_t shift) {
  // Shift is compared for equality, so any state other than exactly 2 selects nothing.
  if (shift == 2 && key_code == 'A') SelectAllText(control);
}

namespace {

LRESULT CALLBACK CtrlAProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR) {
  if (msg == WM_KEYDOWN)
    SelectAllOnCtrlA(hwnd, static_cast<int32_t>(wParam), controls::GetShiftState());
  // The hook comes off at the window's last message, which is still passed on below.
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, CtrlAProc, 1);
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void AddSelectAllOnCtrlA(HWND control) {
  // Procedure and id 1 identify the hook, so adding it twice does not stack it.
  if (control) SetWindowSubclass(control, CtrlAProc, 1, 0);
}

}  // namespace basHelper
