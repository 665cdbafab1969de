#include "controls/select_all.h"

#include "controls/control_host.h"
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
  if (shift == 2 && key_code == 'A') SelectAllText(control);
}

}  // namespace basHelper
