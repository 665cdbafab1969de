#include "controls/subclass/msubclass.h"

#include <algorithm>
#include <map>
#include <vector>

#include "controls/base/control_error.h"
#include "controls/subclass/subclass_core.h"

namespace MSubclass {
namespace {

using controls::ISubclass;

// One subclassed window's state: its hook, its attachments and its clients per
// message, kept in this map rather than in window properties.
struct HookedWindow {
  subclass_core::Hook* hook = nullptr;
  int attachments = 0;                           // client and message pairs
  std::map<UINT, std::vector<ISubclass*>> clients;  // per message, in attach order
};

// Never destroyed: a window object that outlives it in the program's static
// destruction still gets its WM_DESTROY through here (an ended map looped).
std::map<HWND, HookedWindow>& Windows() {
  static auto* windows = new std::map<HWND, HookedWindow>;
  return *windows;
}

UINT g_current_message = 0;

[[noreturn]] void RaiseEngine(int32_t number, const wchar_t* description) {
  throw controls::ControlError(number, description, os::ProgramFileTitle() + L".WindowProc");
}

bool IsOtherProcess(HWND hWnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hWnd, &pid);
  return pid != GetCurrentProcessId();
}

bool StillAttached(HWND hWnd, UINT iMsg, ISubclass* client) {
  auto w = Windows().find(hWnd);
  if (w == Windows().end()) return false;
  auto m = w->second.clients.find(iMsg);
  if (m == w->second.clients.end()) return false;
  return std::find(m->second.begin(), m->second.end(), client) != m->second.end();
}

ISubclass* FirstClient(HWND hWnd, UINT iMsg) {
  auto w = Windows().find(hWnd);
  if (w == Windows().end()) return nullptr;
  auto m = w->second.clients.find(iMsg);
  return m == w->second.clients.end() || m->second.empty() ? nullptr : m->second.front();
}

void Unhook(HWND hWnd) {
  auto w = Windows().find(hWnd);
  if (w == Windows().end()) return;
  subclass_core::Remove(w->second.hook);
  Windows().erase(w);
}

LRESULT SharedWindowProc(void*, HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) {
  auto w = Windows().find(hWnd);
  if (w == Windows().end()) return subclass_core::CallNext(hWnd, iMsg, wParam, lParam);
  auto m = w->second.clients.find(iMsg);
  if (m == w->second.clients.end() || m->second.empty()) {
    if (iMsg == WM_DESTROY) Unhook(hWnd);  // before the window's own procedure runs
    LRESULT result = subclass_core::CallNext(hWnd, iMsg, wParam, lParam);
    if (iMsg == WM_NCDESTROY) Windows().erase(hWnd);  // the core has let go of the hook
    return result;
  }
  // A client may attach or detach others while it runs: walk a copy and call
  // only those still attached when their turn comes.
  std::vector<ISubclass*> clients = m->second;
  LRESULT result = 0;
  bool called_client = false;
  bool called_own = false;
  for (size_t i = clients.size(); i-- > 0;) {
    ISubclass* client = clients[i];
    if (!StillAttached(hWnd, iMsg, client)) continue;
    g_current_message = iMsg;
    if (i == 0 && client->MsgResponse() == controls::kResponseOwnBefore && !called_own) {
      const LRESULT own = subclass_core::CallNext(hWnd, iMsg, wParam, lParam);
      called_own = true;
      // The own procedure may have let the client go (a dialog's Cancel
      // frees the borders that watch it): then its answer stands.
      if (!StillAttached(hWnd, iMsg, client)) {
        result = own;
        continue;
      }
    }
    result = client->WindowProc(hWnd, iMsg, wParam, lParam);
    called_client = true;
  }
  if (called_client && !called_own) {
    ISubclass* first = FirstClient(hWnd, iMsg);
    if (first) g_current_message = iMsg;
    if (first && first->MsgResponse() == controls::kResponseOwnAfter)
      result = subclass_core::CallNext(hWnd, iMsg, wParam, lParam);
  }
  if (!called_client && !called_own) result = subclass_core::CallNext(hWnd, iMsg, wParam, lParam);
  if (iMsg == WM_NCDESTROY) Windows().erase(hWnd);
  return result;
}

}  // namespace

void AttachMessage(controls::ISubclass* client, HWND hWnd, UINT iMsg) {
  if (!IsWindow(hWnd)) RaiseEngine(kInvalidWindow, L"Invalid window");
  if (IsOtherProcess(hWnd)) RaiseEngine(kExternalWindow, L"Can't modify external window");
  if (!client) errors::Raise(errors::kInvalidCall);
  auto existing = Windows().find(hWnd);
  if (existing != Windows().end()) {
    auto m = existing->second.clients.find(iMsg);
    if (m != existing->second.clients.end() &&
        std::find(m->second.begin(), m->second.end(), client) != m->second.end())
      RaiseEngine(kAlreadyHandled, L"Message already handled by another class");
  }
  subclass_core::Hook* hook = nullptr;
  if (existing == Windows().end()) {
    hook = subclass_core::Install(hWnd, SharedWindowProc, nullptr);
    if (!hook) RaiseEngine(kCantSubclass, L"Can't subclass window");
  }
  HookedWindow& w = Windows()[hWnd];
  if (hook) w.hook = hook;
  w.clients[iMsg].push_back(client);
  ++w.attachments;
}

void DetachMessage(controls::ISubclass* client, HWND hWnd, UINT iMsg) {
  if (!IsWindow(hWnd) || IsOtherProcess(hWnd)) return;
  auto w = Windows().find(hWnd);
  if (w == Windows().end()) return;
  auto m = w->second.clients.find(iMsg);
  if (m == w->second.clients.end()) return;
  auto c = std::find(m->second.begin(), m->second.end(), client);
  if (c == m->second.end()) return;
  m->second.erase(c);  // the later clients move down one position
  if (m->second.empty()) w->second.clients.erase(m);
  if (--w->second.attachments == 0) Unhook(hWnd);
}

UINT CurrentMessage() { return g_current_message; }

LRESULT CallOldWindowProc(HWND hWnd, UINT iMsg, WPARAM wParam, LPARAM lParam) {
  auto w = Windows().find(hWnd);
  if (w == Windows().end()) return 0;
  return subclass_core::CallBelow(w->second.hook, iMsg, wParam, lParam);
}

bool IsHooked(HWND hWnd) { return Windows().count(hWnd) != 0; }

}  // namespace MSubclass
