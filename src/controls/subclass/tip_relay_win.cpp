#include "controls/subclass/tip_relay.h"

#include <commctrl.h>

#include "controls/subclass/subclass_core.h"

namespace controls {

namespace {
LRESULT Relay(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      HWND tips = static_cast<HWND>(owner);
      if (IsWindow(tips)) {
        MSG relayed{};
        relayed.hwnd = hwnd;
        relayed.message = msg;
        relayed.wParam = wParam;
        relayed.lParam = lParam;
        SendMessageW(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
      }
      break;
    }
  }
  return subclass_core::CallNext(hwnd, msg, wParam, lParam);
}
}  // namespace

bool RelayMouseToTips(HWND tool, HWND tips) {
  if (!tool || !tips) return false;
  return subclass_core::Install(tool, Relay, tips) != nullptr;
}

}  // namespace controls
