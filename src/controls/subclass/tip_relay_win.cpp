/*
 * Relays a tool's mouse messages to a tooltip window from a subclass_core hook, then passes every
 * message on. An existing tooltip travels as the hook's owner pointer itself, with nothing to
 * free; one still to be made needs a LateTips on the heap, which the hook owns until the tool's
 * WM_NCDESTROY.
 */
#include "controls/subclass/tip_relay.h"

#include <commctrl.h>

#include <memory>
#include <utility>

#include "controls/subclass/subclass_core.h"

namespace controls {

namespace {

bool IsMouse(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return true;
  }
  return false;
}

void RelayTo(HWND tips, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The tooltip may be destroyed before the tool; relaying then stops while the tool works on.
  if (!IsWindow(tips)) return;
  MSG relayed{};
  relayed.hwnd = hwnd;
  relayed.message = msg;
  relayed.wParam = wParam;
  relayed.lParam = lParam;
  SendMessageW(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

LRESULT Relay(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsMouse(msg)) RelayTo(static_cast<HWND>(owner), hwnd, msg, wParam, lParam);
  return subclass_core::CallNext(hwnd, msg, wParam, lParam);
}

// The tooltip window still to be made, and once made.
struct LateTips {
  std::function<HWND()> make;
  HWND tips = nullptr;
};

LRESULT RelayLate(void* owner, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* late = static_cast<LateTips*>(owner);
  if (IsMouse(msg)) {
    // The exchange empties make before calling it, so a mouse message arriving during the creation
    // finds tips null and is only passed on. A null result is not retried either.
    if (late->make) late->tips = std::exchange(late->make, nullptr)();
    RelayTo(late->tips, hwnd, msg, wParam, lParam);
  }
  if (msg != WM_NCDESTROY) return subclass_core::CallNext(hwnd, msg, wParam, lParam);
  // The core ends the hook after this handler: its state goes with it.
  const LRESULT result = subclass_core::CallNext(hwnd, msg, wParam, lParam);
  delete late;
  return result;
}

}  // namespace

bool RelayMouseToTips(HWND tool, HWND tips) {
  if (!tool || !tips) return false;
  return subclass_core::Install(tool, Relay, tips) != nullptr;
}

bool RelayMouseToTips(HWND tool, std::function<HWND()> make) {
  if (!tool || !make) return false;
  auto late = std::make_unique<LateTips>();
  late->make = std::move(make);
  // On failure the unique_ptr still owns the state and frees it.
  if (!subclass_core::Install(tool, RelayLate, late.get())) return false;
  late.release();  // freed at the tool's WM_NCDESTROY
  return true;
}

}  // namespace controls
