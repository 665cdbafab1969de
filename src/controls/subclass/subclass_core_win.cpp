#include "controls/subclass/subclass_core.h"

#include <commctrl.h>

#include <unordered_map>
#include <vector>

namespace subclass_core {

struct Table;

// One window's hooks and how the core sits in its procedure chain.
struct Chain {
  HWND hwnd = nullptr;
  Table* table = nullptr;
  // Put in as one entry of the platform's subclass chain (the window was in one
  // already: its removal would otherwise put back a procedure without ours).
  bool platform_entry = false;
  bool unicode = true;       // the form our procedure was put in with, and receives
  WNDPROC below = nullptr;   // the procedure ours replaced
  std::vector<Hook*> hooks;  // oldest first; a message walks from the back
  int calls = 0;             // calls through the chain in progress
  bool ended = false;        // some hook ended: swept once no call is in progress
  bool destroying = false;   // WM_NCDESTROY reached the chain
  bool gone = false;         // its handlers ran for WM_NCDESTROY: every hook ended
};

struct Hook {
  Chain* chain = nullptr;
  HWND hwnd = nullptr;
  HookProc proc = nullptr;  // nullptr: ended, passes every message on
  void* owner = nullptr;
  int running = 0;          // calls of its handler in progress
  bool bypass = false;      // CallBelow from outside: step aside for the message it sends
  bool saw_destroy = false; // its handler was called for WM_NCDESTROY
  bool detached = false;    // its window went without its handler knowing
  bool removed = false;     // Remove came while detached and still listed
};

// A handler's call in progress: where CallNext goes on from.
struct Frame {
  Chain* chain;
  int pos;
  Hook* hook;
  Frame* outer;
};

// The thread's windows and the handlers running on it. Never freed: a
// thread's windows go with it, and nothing may meet a destroyed table then.
struct Table {
  std::unordered_map<HWND, Chain*> chains;
  HWND last_hwnd = nullptr;  // the last window looked up, for message runs
  Chain* last = nullptr;
  Frame* top = nullptr;
};

namespace {

Table& ThreadTable() {
  static const DWORD slot = TlsAlloc();
  auto* table = static_cast<Table*>(TlsGetValue(slot));
  if (!table) {
    table = new Table;
    TlsSetValue(slot, table);
  }
  return *table;
}

constexpr UINT_PTR kEntryId = 0x4B56;

Chain* Find(Table& t, HWND hWnd) {
  if (hWnd == t.last_hwnd && t.last) return t.last;
  auto it = t.chains.find(hWnd);
  if (it == t.chains.end()) return nullptr;
  t.last_hwnd = hWnd;
  t.last = it->second;
  return it->second;
}

void Forget(Chain* c) {
  Table& t = *c->table;
  auto it = t.chains.find(c->hwnd);
  if (it != t.chains.end() && it->second == c) t.chains.erase(it);
  if (t.last == c) {
    t.last = nullptr;
    t.last_hwnd = nullptr;
  }
}

LRESULT CALLBACK CoreProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

LRESULT CALLBACK PlatformEntry(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR ref);

LRESULT CALLBACK ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) {
  return DefSubclassProc(h, m, w, l);
}

// The platform subclass chain's own window procedure, learnt once on a window
// of our own.
LONG_PTR PlatformChainProcedure() {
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

LONG_PTR CurrentProcedure(HWND hWnd, bool unicode) {
  return unicode ? GetWindowLongPtrW(hWnd, GWLP_WNDPROC) : GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
}

LONG_PTR PutProcedure(HWND hWnd, bool unicode, LONG_PTR proc) {
  return unicode ? SetWindowLongPtrW(hWnd, GWLP_WNDPROC, proc)
                 : SetWindowLongPtrA(hWnd, GWLP_WNDPROC, proc);
}

// Below the last hook: the procedure ours replaced, or the rest of the
// platform's chain.
LRESULT CallBottom(Chain* c, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (c->platform_entry) return DefSubclassProc(c->hwnd, uMsg, wParam, lParam);
  return c->unicode ? CallWindowProcW(c->below, c->hwnd, uMsg, wParam, lParam)
                    : CallWindowProcA(c->below, c->hwnd, uMsg, wParam, lParam);
}

// The first live hook at or below pos handles the message; its frame tells a
// CallNext inside it where to go on.
LRESULT Walk(Chain* c, int pos, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  for (; pos >= 0; --pos) {
    Hook* hook = c->hooks[pos];
    if (!hook->proc) continue;
    if (hook->bypass) {
      hook->bypass = false;  // only the message CallBelow sent, not those it causes
      continue;
    }
    if (uMsg == WM_NCDESTROY) hook->saw_destroy = true;
    Table& t = *c->table;
    struct Pushed {
      Table& t;
      Frame frame;
      Hook* hook;
      ~Pushed() {
        t.top = frame.outer;
        --hook->running;
      }
    } pushed{t, Frame{c, pos, hook, t.top}, hook};
    t.top = &pushed.frame;
    ++hook->running;
    return hook->proc(hook->owner, c->hwnd, uMsg, wParam, lParam);
  }
  return CallBottom(c, uMsg, wParam, lParam);
}

// Ended hooks go once no call is in progress; an empty chain leaves the window
// when its procedure is still ours (else it stays as a pass-through), a chain
// whose window is gone goes whole.
void Settle(Chain* c) {
  if (c->calls || !(c->ended || c->gone)) return;
  if (c->ended) {
    size_t kept = 0;
    for (Hook* hook : c->hooks) {
      if (hook->proc) {
        c->hooks[kept++] = hook;
      } else if (hook->detached && !hook->removed) {
        hook->chain = nullptr;  // its owner still holds it and removes it later
      } else {
        delete hook;
      }
    }
    c->hooks.resize(kept);
    c->ended = false;
  }
  if (c->gone) {
    if (c->platform_entry) RemoveWindowSubclass(c->hwnd, PlatformEntry, kEntryId);
    delete c;
    return;
  }
  if (!c->hooks.empty()) return;
  if (!IsWindow(c->hwnd)) {
    // Destroyed without our hearing WM_NCDESTROY (someone above kept it).
  } else if (c->platform_entry) {
    RemoveWindowSubclass(c->hwnd, PlatformEntry, kEntryId);
  } else if (CurrentProcedure(c->hwnd, c->unicode) == reinterpret_cast<LONG_PTR>(&CoreProc)) {
    PutProcedure(c->hwnd, c->unicode, reinterpret_cast<LONG_PTR>(c->below));
  } else {
    return;  // a later subclasser calls ours: taking it out would cut that one off
  }
  Forget(c);
  delete c;
}

LRESULT Run(Chain* c, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  ++c->calls;
  if (uMsg == WM_NCDESTROY) c->destroying = true;
  const LRESULT result = Walk(c, static_cast<int>(c->hooks.size()) - 1, uMsg, wParam, lParam);
  if (uMsg == WM_NCDESTROY && !c->gone) {
    // The window is going: every hook ends after its handler saw the message.
    // A hook whose handler never heard of it (a handler above kept the message
    // to itself) is still held by its owner: it is let go, freed at its Remove.
    for (Hook* hook : c->hooks) {
      if (hook->proc && !hook->saw_destroy) hook->detached = true;
      hook->proc = nullptr;
      hook->owner = nullptr;
    }
    c->ended = true;
    c->gone = true;
    Forget(c);
  }
  --c->calls;
  Settle(c);
  return result;
}

LRESULT CALLBACK CoreProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Chain* c = Find(ThreadTable(), hWnd);
  if (c) return Run(c, uMsg, wParam, lParam);
  // Only after the window's end (a caller that kept our procedure).
  return IsWindowUnicode(hWnd) ? DefWindowProcW(hWnd, uMsg, wParam, lParam)
                               : DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK PlatformEntry(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR ref) {
  return Run(reinterpret_cast<Chain*>(ref), uMsg, wParam, lParam);
}

// Puts the core in the window's procedure chain: as its procedure, or as one
// entry of the platform's subclass chain when that is the window's procedure
// (whose last removal puts back the procedure it replaced, whatever came later).
Chain* Enter(Table& t, HWND hWnd) {
  auto* c = new Chain;
  c->hwnd = hWnd;
  c->table = &t;
  c->unicode = IsWindowUnicode(hWnd) != FALSE;
  const LONG_PTR current = CurrentProcedure(hWnd, c->unicode);
  const LONG_PTR platform = PlatformChainProcedure();
  if (current && current == platform) {
    c->platform_entry = true;
    if (!SetWindowSubclass(hWnd, PlatformEntry, kEntryId, reinterpret_cast<DWORD_PTR>(c))) {
      delete c;
      return nullptr;
    }
  } else {
    SetLastError(0);
    const LONG_PTR old = PutProcedure(hWnd, c->unicode, reinterpret_cast<LONG_PTR>(&CoreProc));
    if (!old) {
      if (GetLastError()) {
        delete c;
        return nullptr;
      }
    }
    c->below = reinterpret_cast<WNDPROC>(old);
  }
  t.chains[hWnd] = c;
  return c;
}

}  // namespace

Hook* Install(HWND hWnd, HookProc proc, void* owner) {
  if (!IsWindow(hWnd) || !proc) return nullptr;
  if (GetWindowThreadProcessId(hWnd, nullptr) != GetCurrentThreadId()) return nullptr;
  PlatformChainProcedure();  // learnt before any window of the caller is in a chain
  Table& t = ThreadTable();
  Chain* c = Find(t, hWnd);
  if (c && c->destroying) return nullptr;
  if (!c) c = Enter(t, hWnd);
  if (!c) return nullptr;
  auto* hook = new Hook;
  hook->chain = c;
  hook->hwnd = hWnd;
  hook->proc = proc;
  hook->owner = owner;
  c->hooks.push_back(hook);
  return hook;
}

void Remove(Hook* hook) {
  if (!hook) return;
  if (!hook->chain) {  // let go when its window went
    delete hook;
    return;
  }
  if (hook->detached) {
    hook->removed = true;  // still listed: freed when the chain settles
    return;
  }
  if (!hook->proc) return;
  hook->proc = nullptr;
  hook->owner = nullptr;
  hook->chain->ended = true;
  Settle(hook->chain);
}

LRESULT CallNext(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Table& t = ThreadTable();
  for (Frame* f = t.top; f; f = f->outer)
    if (f->chain->hwnd == hWnd) return Walk(f->chain, f->pos - 1, uMsg, wParam, lParam);
  // Outside every handler of the window: what lies below all its hooks.
  if (Chain* c = Find(t, hWnd)) return CallBottom(c, uMsg, wParam, lParam);
  return IsWindowUnicode(hWnd) ? DefWindowProcW(hWnd, uMsg, wParam, lParam)
                               : DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

LRESULT CallBelow(Hook* hook, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  Chain* c = hook->chain;
  if (!c || hook->detached) return 0;  // its window is gone
  if (hook->running) {
    for (Frame* f = c->table->top; f; f = f->outer)
      if (f->hook == hook) return Walk(c, f->pos - 1, uMsg, wParam, lParam);
  }
  // Outside its handler: the message goes to the window with this hook
  // stepping aside for it (hooks above it and later subclassers see it).
  ++c->calls;
  hook->bypass = true;
  const LRESULT result = c->unicode ? SendMessageW(c->hwnd, uMsg, wParam, lParam)
                                    : SendMessageA(c->hwnd, uMsg, wParam, lParam);
  hook->bypass = false;
  --c->calls;
  Settle(c);
  return result;
}

HWND Window(const Hook* hook) { return hook ? hook->hwnd : nullptr; }
bool Running(const Hook* hook) { return hook && hook->running > 0; }

}  // namespace subclass_core
