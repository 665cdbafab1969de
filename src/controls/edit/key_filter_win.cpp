/*
 * Routes keyboard messages through per-window filters before dialog navigation and normal
 * dispatch. Hooks register a filter under a window handle in a map held per thread, and
 * TranslateControlKey searches that map from the message's window upwards. ProcessMessage runs the
 * steps in order and stops at the first that handles the message; both the main loop and the
 * waiting-message pump use it.
 */
#include <algorithm>
#include <map>

#include "controls/edit/key_filter.h"
#include "foundation/message_step.h"

namespace controls {

namespace {
// The installed filters of this thread, by control window. Never destroyed:
// a hook held by an object that outlives the thread's own variables (a
// program-wide window, ended at exit) still removes itself from it.
std::map<HWND, KeyFilter>& Filters() {
  thread_local auto* filters = new std::map<HWND, KeyFilter>;
  return *filters;
}
}  // namespace

// The old registration goes first, so a null window or an empty filter leaves the hook
// uninstalled. The map holds one filter per window: installing on a window already listed replaces
// its filter.
void InPlaceActiveObjectHook::Install(HWND control_window, KeyFilter filter) {
  Remove();
  if (!control_window || !filter) return;
  window_ = control_window;
  Filters()[window_] = std::move(filter);
}

void InPlaceActiveObjectHook::Remove() {
  if (window_) Filters().erase(window_);
  window_ = nullptr;
}

KeyFilter SendKeyDownTo(HWND target, std::vector<UINT> keys) {
  return [target, keys = std::move(keys)](const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    // The virtual key code is compared with the list; a key not listed is reported as unhandled
    // and goes on to dialog navigation.
    if (std::find(keys.begin(), keys.end(), LOWORD(msg.wParam)) == keys.end()) return false;
    SendMessageW(target, WM_KEYDOWN, msg.wParam, msg.lParam);
    return true;
  };
}

bool TranslateControlKey(const MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
  std::map<HWND, KeyFilter>& filters = Filters();
  if (filters.empty()) return false;
  // The nearest registered window decides alone: if its filter answers false, windows further up
  // are not asked.
  for (HWND w = msg.hwnd; w; w = GetParent(w)) {
    auto it = filters.find(w);
    if (it == filters.end()) continue;
    KeyFilter filter = it->second;  // the filter may remove its hook
    return filter(msg);
  }
  return false;
}

void ProcessMessage(MSG& msg) {
  if (TranslateControlKey(msg)) return;
  // Only keyboard messages are offered to dialog navigation. When IsDialogMessageW answers true it
  // has already processed the message, so dispatching it again would deliver it twice.
  if (msg.hwnd && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    if (top && IsDialogMessageW(top, &msg)) return;
  }
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

int RunMessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) ProcessMessage(msg);
  return static_cast<int>(msg.wParam);
}

int ProcessWaitingMessages() {
  return std::max(0, cpu_platform::PumpMessagesThrough(ProcessMessage));
}

int16_t GetShiftState() {
  // The high bit means the key is down now. Shift and Ctrl together give 1 | 2 = 3.
  return static_cast<int16_t>(((GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) |
                              ((GetAsyncKeyState(VK_CONTROL) & 0x8000) ? 2 : 0) |
                              ((GetAsyncKeyState(VK_MENU) & 0x8000) ? 4 : 0));
}

}  // namespace controls
