// The core's own contract, below its faces: hooks ordered newest first and
// removed in every order (also inside their own or another's handler, nested
// sends included), the window's procedure given back only when ours is still
// current, platform subclassers above and below ours, ANSI windows kept ANSI.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <string>

#include "controls/subclass/subclass_core.h"
#include "controls/subclass_test_util.h"

namespace {

using namespace controls_test;

// A hook that logs its name for kMsg, then passes the message on; an action
// may run inside its handler first.
struct Named {
  Named() = default;
  Named(Log* l, std::string n) : log(l), name(std::move(n)) {}
  Log* log = nullptr;
  std::string name;
  subclass_core::Hook* hook = nullptr;
  std::function<void()> inside;
};

LRESULT NamedProc(void* owner, HWND h, UINT m, WPARAM w, LPARAM l) {
  auto* n = static_cast<Named*>(owner);
  if (m == kMsg) {
    n->log->Add(n->name);
    if (n->inside) {
      auto inside = std::move(n->inside);
      n->inside = nullptr;
      inside();
    }
  }
  return subclass_core::CallNext(h, m, w, l);
}

LONG_PTR Procedure(HWND h) { return GetWindowLongPtrW(h, GWLP_WNDPROC); }

TEST(SubclassCore, HooksRunNewestFirstAndLeaveInEveryOrder) {
  std::array<int, 3> order{0, 1, 2};
  do {
    Log log;
    OwnWindow w(log);
    const LONG_PTR own = Procedure(w.hwnd());
    std::array<Named, 3> hooks;
    for (int i = 0; i < 3; ++i) {
      hooks[i].log = &log;
      hooks[i].name = "h" + std::to_string(i);
      hooks[i].hook = subclass_core::Install(w.hwnd(), NamedProc, &hooks[i]);
      ASSERT_NE(hooks[i].hook, nullptr);
    }
    ASSERT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
    EXPECT_EQ(log.Joined(), "h2,h1,h0,own");
    std::vector<int> present{0, 1, 2};
    for (int gone : order) {
      subclass_core::Remove(hooks[gone].hook);
      present.erase(std::find(present.begin(), present.end(), gone));
      std::string expected;
      for (auto it = present.rbegin(); it != present.rend(); ++it) expected += hooks[*it].name + ",";
      log.Clear();
      ASSERT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
      EXPECT_EQ(log.Joined(), expected + "own");
    }
    EXPECT_EQ(Procedure(w.hwnd()), own) << "the last hook gives the procedure back";
  } while (std::next_permutation(order.begin(), order.end()));
}

// Removals and installs while handlers run: the message in progress goes on
// down the chain as it stands; the next message sees the new chain.
TEST(SubclassCore, HooksComeAndGoWhileHandlersRun) {
  struct Case {
    const char* what;
    int actor;         // whose handler acts
    int removed;       // the hook it removes (-1: none)
    bool install;      // it installs a new hook "n"
    bool nested;       // it sends kMsg again first (wParam 1)
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"itself", 1, 1, false, false, "h2,h1,h0,own", "h2,h0,own"},
      {"a hook below it", 2, 0, false, false, "h2,h1,own", "h2,h1,own"},
      {"a hook above it", 0, 2, false, false, "h2,h1,h0,own", "h1,h0,own"},
      {"a new hook", 1, -1, true, false, "h2,h1,h0,own", "n,h2,h1,h0,own"},
      {"itself after a nested send", 1, 1, false, true, "h2,h1,h2,h1,h0,own1,h0,own",
       "h2,h0,own"},
      {"a hook below after a nested send", 2, 1, false, true, "h2,h2,h1,h0,own1,h0,own",
       "h2,h0,own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    OwnWindow w(log);
    const LONG_PTR own = Procedure(w.hwnd());
    std::array<Named, 3> hooks;
    Named added{&log, "n"};
    for (int i = 0; i < 3; ++i) {
      hooks[i].log = &log;
      hooks[i].name = "h" + std::to_string(i);
      hooks[i].hook = subclass_core::Install(w.hwnd(), NamedProc, &hooks[i]);
    }
    HWND hwnd = w.hwnd();
    hooks[c.actor].inside = [&, hwnd] {
      if (c.nested) SendMessageW(hwnd, kMsg, 1, 0);
      if (c.removed >= 0) {
        subclass_core::Remove(hooks[c.removed].hook);
        hooks[c.removed].hook = nullptr;
      }
      if (c.install) added.hook = subclass_core::Install(hwnd, NamedProc, &added);
    };
    ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
    EXPECT_EQ(log.Joined(), c.first);
    log.Clear();
    ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
    EXPECT_EQ(log.Joined(), c.second);
    for (auto& h : hooks) subclass_core::Remove(h.hook);
    subclass_core::Remove(added.hook);
    EXPECT_EQ(Procedure(hwnd), own);
  }
}

LRESULT CALLBACK PlatformProc(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) {
  if (m == kMsg) reinterpret_cast<Log*>(ref)->Add("platform");
  return DefSubclassProc(h, m, w, l);
}


// Other subclassers above and below ours, each leaving at its own time: the
// others go on hearing their messages and the window answers throughout.
TEST(SubclassCore, OtherSubclassersAboveAndBelowKeepWorking) {
  struct Case {
    const char* what;
    bool platform_below;  // a platform subclass put in before our hook
    bool platform_above;  // one put in after it
    bool direct_above;    // a procedure put in directly after it
    const char* all;
    const char* ours_gone;
  };
  const Case cases[] = {
      {"platform below", true, false, false, "core,platform,own", "platform,own"},
      {"platform above", false, true, false, "platform,core,own", "platform,own"},
      {"direct above", false, false, true, "direct,core,own", "direct,own"},
      {"platform below, direct above", true, false, true, "direct,core,platform,own",
       "direct,platform,own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    OwnWindow w(log);
    HWND hwnd = w.hwnd();
    const LONG_PTR own = Procedure(hwnd);
    Named core{&log, "core"};
    if (c.platform_below) {
      ASSERT_TRUE(SetWindowSubclass(hwnd, PlatformProc, 7, reinterpret_cast<DWORD_PTR>(&log)));
    }
    core.hook = subclass_core::Install(hwnd, NamedProc, &core);
    ASSERT_NE(core.hook, nullptr);
    if (c.platform_above) {
      ASSERT_TRUE(SetWindowSubclass(hwnd, PlatformProc, 7, reinterpret_cast<DWORD_PTR>(&log)));
    }
    if (c.direct_above) {
      g_direct_log = &log;
      g_direct_previous = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DirectProc)));
    }
    ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
    EXPECT_EQ(log.Joined(), c.all);

    // The platform subclass below leaves first while ours is in: ours stays.
    if (c.platform_below && !c.direct_above) {
      RemoveWindowSubclass(hwnd, PlatformProc, 7);
      log.Clear();
      ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
      EXPECT_EQ(log.Joined(), "core,own");
      ASSERT_TRUE(SetWindowSubclass(hwnd, PlatformProc, 7, reinterpret_cast<DWORD_PTR>(&log)));
      log.Clear();
      ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
      EXPECT_EQ(log.Joined(), "platform,core,own");
      subclass_core::Remove(core.hook);
      log.Clear();
      ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
      EXPECT_EQ(log.Joined(), "platform,own");
      RemoveWindowSubclass(hwnd, PlatformProc, 7);
      EXPECT_EQ(Procedure(hwnd), own);
      continue;
    }
    subclass_core::Remove(core.hook);
    log.Clear();
    ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
    EXPECT_EQ(log.Joined(), c.ours_gone);
    if (c.direct_above) {
      // The direct one leaves, putting ours back: a new hook joins the chain
      // that stayed, and it is heard up to the window's end.
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_direct_previous));
      g_direct_log = nullptr;
      Named again{&log, "again"};
      again.hook = subclass_core::Install(hwnd, NamedProc, &again);
      ASSERT_NE(again.hook, nullptr);
      log.Clear();
      ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
      EXPECT_EQ(log.Joined(), c.platform_below ? "again,platform,own" : "again,own");
      subclass_core::Remove(again.hook);
    }
    if (c.platform_below || c.platform_above) RemoveWindowSubclass(hwnd, PlatformProc, 7);
    log.Clear();
    ASSERT_EQ(SendMessageW(hwnd, kMsg, 0, 0), kOwnResult);
    EXPECT_EQ(log.Joined(), "own");
    // A platform subclasser that went after ours put ours back: it stays a
    // pass-through up to the window's end.
    if (!c.platform_above) {
      EXPECT_EQ(Procedure(hwnd), own);
    }
  }
}

// An ANSI window stays ANSI: hooks see its messages in ANSI form and the
// procedure given back is the ANSI one.
LRESULT CALLBACK AnsiOwnProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcA(h, m, w, l);
}

std::string g_seen_text;
LRESULT TextProc(void*, HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SETTEXT) g_seen_text = reinterpret_cast<const char*>(l);
  return subclass_core::CallNext(h, m, w, l);
}

TEST(SubclassCore, AnsiAndUnicodeWindowsKeepTheirForm) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = AnsiOwnProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = "KorvantaAnsiSubclassTest";
  RegisterClassA(&wc);
  HWND ansi = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                              nullptr, wc.hInstance, nullptr);
  ASSERT_NE(ansi, nullptr);
  ASSERT_FALSE(IsWindowUnicode(ansi));
  const LONG_PTR own = GetWindowLongPtrA(ansi, GWLP_WNDPROC);
  subclass_core::Hook* hook = subclass_core::Install(ansi, TextProc, nullptr);
  ASSERT_NE(hook, nullptr);
  EXPECT_FALSE(IsWindowUnicode(ansi));
  SendMessageA(ansi, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abc"));
  EXPECT_EQ(g_seen_text, "abc");
  SetWindowTextW(ansi, L"xyz");  // a Unicode caller: the hook still sees ANSI text
  EXPECT_EQ(g_seen_text, "xyz");
  char text[16] = {};
  GetWindowTextA(ansi, text, sizeof text);
  EXPECT_STREQ(text, "xyz");
  subclass_core::Remove(hook);
  EXPECT_FALSE(IsWindowUnicode(ansi));
  EXPECT_EQ(GetWindowLongPtrA(ansi, GWLP_WNDPROC), own);
  DestroyWindow(ansi);

  Log log;
  OwnWindow w(log);
  Named n{&log, "n"};
  n.hook = subclass_core::Install(w.hwnd(), NamedProc, &n);
  EXPECT_TRUE(IsWindowUnicode(w.hwnd()));
  subclass_core::Remove(n.hook);
  EXPECT_TRUE(IsWindowUnicode(w.hwnd()));
}

// At WM_NCDESTROY every handler runs, then the hooks end; no hook can be put
// in from a handler of it, nor on another thread's window.
struct DestroyWatch {
  Log* log;
  std::string name;
  HWND hwnd;
  subclass_core::Hook* late = nullptr;
  bool tried = false;
};
LRESULT DestroyProc(void* owner, HWND h, UINT m, WPARAM w, LPARAM l) {
  auto* d = static_cast<DestroyWatch*>(owner);
  if (m == WM_NCDESTROY) {
    d->log->Add(d->name);
    if (!d->tried) {
      d->tried = true;
      d->late = subclass_core::Install(h, DestroyProc, d);
    }
  }
  return subclass_core::CallNext(h, m, w, l);
}

TEST(SubclassCore, DestroyEndsEveryHookAfterItsHandlerAndRefusesNewOnes) {
  Log log;
  OwnWindow w(log);
  DestroyWatch a{&log, "a", w.hwnd()}, b{&log, "b", w.hwnd()};
  ASSERT_NE(subclass_core::Install(w.hwnd(), DestroyProc, &a), nullptr);
  ASSERT_NE(subclass_core::Install(w.hwnd(), DestroyProc, &b), nullptr);
  w.Destroy();
  EXPECT_EQ(log.Joined(), "b,a");
  EXPECT_EQ(b.late, nullptr);

  // A handler that keeps WM_NCDESTROY to itself: the hook below never hears
  // of it and is let go; its owner's Remove frees it.
  HWND plain = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(plain, nullptr);
  log.Clear();
  DestroyWatch below{&log, "below", plain};
  below.tried = true;
  subclass_core::Hook* below_hook = subclass_core::Install(plain, DestroyProc, &below);
  ASSERT_NE(below_hook, nullptr);
  ASSERT_NE(subclass_core::Install(
                plain,
                [](void*, HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                  if (m == WM_NCDESTROY) return 0;
                  return subclass_core::CallNext(h, m, w, l);
                },
                nullptr),
            nullptr);
  DestroyWindow(plain);
  EXPECT_EQ(log.Joined(), "");
  EXPECT_FALSE(subclass_core::Running(below_hook));
  subclass_core::Remove(below_hook);

  OwnWindow other(log);
  subclass_core::Hook* from_thread = reinterpret_cast<subclass_core::Hook*>(1);
  std::pair<HWND, subclass_core::Hook**> args{other.hwnd(), &from_thread};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* a = static_cast<std::pair<HWND, subclass_core::Hook**>*>(p);
        *a->second = subclass_core::Install(a->first, DestroyProc, nullptr);
        return 0;
      },
      &args, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(from_thread, nullptr);
}

}  // namespace
