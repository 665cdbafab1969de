/*
 * Selects all text of an edit window, either directly or when Ctrl+A is pressed. The subclass
 * procedure feeds key-down messages and the live modifier state into the same check that form key
 * handlers can call, then passes every message on.
 */
#include "controls/edit/select_all.h"

#include "controls/base/control_host.h"
#include "controls/edit/key_filter.h"
#include "controls/subclass/subclass_core.h"
#include "foundation/error_log.h"

namespace basHelper {

void SelectAllText(HWND control) {
  if (!control) return;  // no control given: nothing to select, nothing to log
  if (!IsWindow(control)) {
    errors::SetError(errors::kObjectMissing, L"Object variable not set");
    basCoreEngine::WriteErrorLog(L"(Control.Select.All)Name=" + controls::ControlName(control));
    return;
  }
  // Selects from 0 to the text length, which leaves the caret at the end.
  SendMessageW(control, EM_SETSEL, 0, GetWindowTextLengthW(control));
}

void SelectAllOnCtrlA(HWND control, int32_t key_code, int32_t shift) {
  // Key code 65 is the virtual key, the same for "a" and "A". Ctrl+Shift+A arrives as shift 3 and
  // is ignored.
  if (shift == 2 && key_code == 'A') SelectAllText(control);
}

namespace {

LRESULT CtrlAProc(void*, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN)
    SelectAllOnCtrlA(hwnd, static_cast<int32_t>(wParam), controls::GetShiftState());
  return subclass_core::CallNext(hwnd, msg, wParam, lParam);
}

}  // namespace

void AddSelectAllOnCtrlA(HWND control) {
  if (control) subclass_core::Install(control, CtrlAProc, nullptr);  // ends with the control
}

}  // namespace basHelper
