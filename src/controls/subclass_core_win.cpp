#include "controls/subclass_core.h"

#include <commctrl.h>

namespace subclass_core {

struct Hook {
  HWND hwnd = nullptr;
  HookProc proc = nullptr;  // nullptr: ended, passes every message on
  void* owner = nullptr;
  int depth = 0;        // calls of this hook in progress (the core's own included)
  int running = 0;      // calls of its handler in progress
  bool bypass = false;  // CallBelow from outside: step aside for the message it sends
  bool window_gone = false;
};

namespace {

LRESULT CALLBACK CoreProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR ref);

LRESULT CALLBACK ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  return DefSubclassProc(h, m, w, l);
}

// The chain's own window procedure, learnt once on a window of our own.
LONG_PTR ChainProcedure() {
  static LONG_PTR chain = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvantaSubclassProbe";
    RegisterClassW(&wc);
    HWND probe = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
    LONG_PTR value = 0;
    if (probe && SetWindowSubclass(probe, ProbeProc, 1, 0)) {
      value = GetWindowLongPtrW(probe, GWLP_WNDPROC);
      RemoveWindowSubclass(probe, ProbeProc, 1);
    }
    if (probe) DestroyWindow(probe);
    return value;
  }();
  return chain;
}

bool ChainIsCurrent(HWND hWnd) {
  LONG_PTR now = IsWindowUnicode(hWnd) ? GetWindowLongPtrW(hWnd, GWLP_WNDPROC)
                                       : GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
  return now != 0 && now == ChainProcedure();
}

void Leave(Hook* hook) {
  RemoveWindowSubclass(hook->hwnd, CoreProc, reinterpret_cast<UINT_PTR>(hook));
  delete hook;
}

// An ended hook leaves the chain when that keeps later subclassers in it.
void LeaveIfSafe(Hook* hook) {
  if (!IsWindow(hook->hwnd) || ChainIsCurrent(hook->hwnd)) Leave(hook);
}

// Leaves or deletes the hook once no call of it is in progress.
void Settle(Hook* hook) {
  if (hook->depth) return;
  if (hook->window_gone) {
    Leave(hook);  // the window is going: its chain goes with it
  } else if (!hook->proc) {
    LeaveIfSafe(hook);
  }
}

LRESULT CALLBACK CoreProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR ref) {
  Hook* hook = reinterpret_cast<Hook*>(ref);
  ++hook->depth;
  LRESULT result;
  if (!hook->proc) {
    result = DefSubclassProc(hWnd, uMsg, wParam, lParam);
  } else if (hook->bypass) {
    hook->bypass = false;  // only the message CallBelow sent, not those it causes
    result = DefSubclassProc(hWnd, uMsg, wParam, lParam);
  } else {
    ++hook->running;
    result = hook->proc(hook->owner, hWnd, uMsg, wParam, lParam);
    --hook->running;
  }
  if (uMsg == WM_NCDESTROY) {
    hook->window_gone = true;
    hook->proc = nullptr;
    hook->owner = nullptr;
  }
  --hook->depth;
  Settle(hook);
  return result;
}

}  // namespace

Hook* Install(HWND hWnd, HookProc proc, void* owner) {
  if (!IsWindow(hWnd) || !proc) return nullptr;
  if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) return nullptr;
  ChainProcedure();  // learnt before any window of the caller is in a chain
  Hook* hook = new Hook{hWnd, proc, owner};
  if (!SetWindowSubclass(hWnd, CoreProc, reinterpret_cast<UINT_PTR>(hook),
                         reinterpret_cast<DWORD_PTR>(hook))) {
    delete hook;
    return nullptr;
  }
  return hook;
}

void Remove(Hook* hook) {
  if (!hook) return;
  hook->proc = nullptr;
  hook->owner = nullptr;
  Settle(hook);
}

LRESULT CallNext(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefSubclassProc(hWnd, uMsg, wParam, lParam);
}

LRESULT CallBelow(Hook* hook, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (hook->running) return DefSubclassProc(hook->hwnd, uMsg, wParam, lParam);
  HWND hWnd = hook->hwnd;
  ++hook->depth;
  hook->bypass = true;
  LRESULT result = IsWindowUnicode(hWnd) ? SendMessageW(hWnd, uMsg, wParam, lParam)
                                         : SendMessageA(hWnd, uMsg, wParam, lParam);
  hook->bypass = false;
  --hook->depth;
  Settle(hook);
  return result;
}

HWND Window(const Hook* hook) { return hook ? hook->hwnd : nullptr; }
bool Running(const Hook* hook) { return hook && hook->running > 0; }

}  // namespace subclass_core
