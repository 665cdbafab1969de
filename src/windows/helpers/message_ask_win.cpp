/*
 * Gives a question to the hook while one is set, else to the message box.
 */
#include <utility>

#include "controls/dialogs/timed_message_box.h"
#include "windows/helpers/message_ask.h"

namespace message_ask {

void Asker::SetHook(Hook hook) { hook_ = std::move(hook); }

int32_t Asker::Ask(HWND owner, const std::wstring& text, int32_t flags) const {
  if (hook_) return hook_(text, flags);
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // The desktop also stands in when GetAncestor finds no root, as for a window already destroyed.
  return modMsgBox::MsgBoxEx(text, root ? root : GetDesktopWindow(), flags);
}

}  // namespace message_ask
