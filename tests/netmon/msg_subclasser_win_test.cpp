// The window-message subclasser on a real window under Wine's user32: which
// messages its sink sees, what it may change, and how it leaves the window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/subclass/easy_subclass.h"
#include "netmon/msg_subclasser.h"
#include "netmon_window_win.h"

namespace {

using netmon_test::kAsk;
using netmon_test::OwnCalls;

// One entry per sink call. The flag tells Before (true) from After (false), so a single list keeps
// the order of both kinds.
struct SinkCall {
  bool before;
  UINT msg;
  WPARAM wParam;
};

// A sink that notes its calls and does what the case asks of it.
struct Sink : ISubclassingSink {
  std::vector<SinkCall> calls;
  // Either hook may stay empty. Calling an empty std::function throws std::bad_function_call, so
  // Before and After test it first.
  std::function<void(bool&, LRESULT&, WPARAM&)> before;
  std::function<void(LRESULT&)> after;
  void Before(bool& bHandled, LRESULT& lReturn, HWND&, UINT& uMsg, WPARAM& wParam,
              LPARAM&) override {
    // Noted ahead of the hook, so the entry holds the wParam as it arrived: when a case rewrites 3
    // to 10, this entry still says 3.
    calls.push_back({true, uMsg, wParam});
    if (before) before(bHandled, lReturn, wParam);
  }
  void After(LRESULT& lReturn, HWND, UINT uMsg, WPARAM wParam, LPARAM) override {
    calls.push_back({false, uMsg, wParam});
    if (after) after(lReturn);
  }
  size_t Count(bool is_before) const {
    size_t n = 0;
    for (const auto& c : calls) n += c.before == is_before;
    return n;
  }
};

// Owns the window for one scope. DestroyWindow sends its messages synchronously, so anything still
// attached gets them inside this destructor. The IsWindow test skips a handle that is no longer
// valid.
struct Window {
  HWND hwnd = netmon_test::MakeWindow();
  ~Window() {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
};

// Runs each case on a fresh window. The window's own answer to kAsk is wParam + 42, so the result
// shows which wParam reached it: 3 gives 45, 4 gives 46, 10 gives 52.
TEST(NetmonSubclasser, WhatTheSinkSeesAndChanges) {
  struct Case {
    const char* what;
    std::function<void(cSuperClass&, Sink&)> setup;
    WPARAM wParam;
    LRESULT result;        // the message's answer
    bool own_called;       // the window's own procedure ran
    WPARAM own_wParam;     // ... with this wParam
    size_t befores, afters;
    // Compared only for After calls, so the 0 in rows with no After call is never checked.
    WPARAM after_wParam;   // the wParam After saw, when it ran
  } cases[] = {
      {"in neither list", [](cSuperClass& s, Sink&) { s.AddAfterMsgs({WM_APP + 9}); }, 3, 45,
       true, 3, 0, 0, 0},
      {"handled before with 5",
       [](cSuperClass& s, Sink& k) {
         s.AddBeforeMsgs({kAsk});
         s.AddAfterMsgs({kAsk});
         k.before = [](bool& handled, LRESULT& r, WPARAM&) {
           // Setting handled ends the message here: the window's procedure does not run, and After
           // is skipped although kAsk is in its list too. The sender gets the 5.
           handled = true;
           r = 5;
         };
       },
       3, 5, false, 0, 1, 0, 0},
      {"wParam changed before",
       [](cSuperClass& s, Sink& k) {
         s.AddBeforeMsgs({kAsk});
         s.AddAfterMsgs({kAsk});
         // wParam comes by reference, so the change carries on down: the window answers 10 + 42 =
         // 52, and After sees 10 as well.
         k.before = [](bool&, LRESULT&, WPARAM& w) { w = 10; };
       },
       3, 52, true, 10, 1, 1, 10},
      {"after sets 1",
       [](cSuperClass& s, Sink& k) {
         s.AddAfterMsgs({kAsk});
         k.after = [](LRESULT& r) { r = 1; };
       },
       3, 1, true, 3, 0, 1, 3},
      {"after-list removed again",
       [](cSuperClass& s, Sink&) {
         s.AddAfterMsgs({kAsk});
         s.RemoveAfterMsg(kAsk);
       },
       3, 45, true, 3, 0, 0, 0},
      {"all before messages with an empty list",
       [](cSuperClass& s, Sink&) { s.SetAllBeforeMsgs(true); }, 4, 46, true, 4, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    auto sink = std::make_shared<Sink>();
    cSuperClass sc;
    // The lists are filled while nothing is attached yet, and they apply once Subclass succeeds.
    c.setup(sc, *sink);
    ASSERT_TRUE(sc.Subclass(w.hwnd, sink));
    // Drops what the window's procedure noted during creation and attaching, leaving only the
    // calls of the send below.
    OwnCalls().clear();
    EXPECT_EQ(SendMessageW(w.hwnd, kAsk, c.wParam, 0), c.result);
    bool own = false;
    WPARAM own_w = 0;
    for (const auto& call : OwnCalls()) {
      if (call.msg == kAsk) own = true, own_w = call.wParam;
    }
    EXPECT_EQ(own, c.own_called);
    if (c.own_called) {
      EXPECT_EQ(own_w, c.own_wParam);
    }
    EXPECT_EQ(sink->Count(true), c.befores);
    EXPECT_EQ(sink->Count(false), c.afters);
    for (const auto& call : sink->calls) {
      if (!call.before) {
        EXPECT_EQ(call.wParam, c.after_wParam);
      }
    }
  }
}

// Compares the whole sequence, so a missing, extra or reordered After call fails. WM_NULL is among
// those sent because its value is 0, which must count as a message like the others.
TEST(NetmonSubclasser, AllAfterMessagesSeesEveryMessage) {
  Window w;
  auto sink = std::make_shared<Sink>();
  cSuperClass sc;
  sc.SetAllAfterMsgs(true);
  ASSERT_TRUE(sc.Subclass(w.hwnd, sink));
  EXPECT_TRUE(sc.AllAfterMsgs());
  EXPECT_FALSE(sc.HasAfterMsgs(kAsk));  // the switch is no list entry
  const UINT sent[] = {WM_NULL, kAsk, WM_APP + 5, WM_USER + 3};
  for (UINT m : sent) SendMessageW(w.hwnd, m, 0, 0);
  std::vector<UINT> seen;
  for (const auto& call : sink->calls) {
    EXPECT_FALSE(call.before);
    seen.push_back(call.msg);
  }
  EXPECT_EQ(seen, std::vector<UINT>(std::begin(sent), std::end(sent)));
}

// The steps build on each other: unattached, list edits, attached, detached, attached again. The
// list contents carry over from one stage to the next.
TEST(NetmonSubclasser, ListsAndAttaching) {
  Window w;
  auto sink = std::make_shared<Sink>();
  cSuperClass sc;
  EXPECT_EQ(sc.hwnd(), nullptr);
  EXPECT_EQ(sc.ThunkAddress(), 0u);
  EXPECT_FALSE(sc.CallOrigWndProc(kAsk, 1, 0).has_value());
  EXPECT_FALSE(sc.Unsubclass());

  EXPECT_TRUE(sc.AddAfterMsgs({kAsk, WM_APP + 2}));
  EXPECT_FALSE(sc.AddAfterMsgs({WM_APP + 3, kAsk}));  // kAsk was there; WM_APP + 3 still added
  EXPECT_TRUE(sc.HasAfterMsgs(WM_APP + 3));
  EXPECT_TRUE(sc.HasAfterMsgs(kAsk));
  EXPECT_TRUE(sc.RemoveAfterMsg(kAsk));
  EXPECT_FALSE(sc.HasAfterMsgs(kAsk));
  EXPECT_FALSE(sc.RemoveAfterMsg(kAsk));
  EXPECT_FALSE(sc.HasBeforeMsgs(WM_APP + 2));
  EXPECT_TRUE(sc.AddBeforeMsgs({WM_APP + 2}));
  EXPECT_TRUE(sc.HasBeforeMsgs(WM_APP + 2));
  EXPECT_TRUE(sc.RemoveBeforeMsg(WM_APP + 2));
  EXPECT_FALSE(sc.RemoveBeforeMsg(WM_APP + 2));

  EXPECT_TRUE(sc.Subclass(w.hwnd, sink));
  EXPECT_FALSE(sc.Subclass(w.hwnd, sink));
  EXPECT_EQ(sc.hwnd(), w.hwnd);
  EXPECT_NE(sc.ThunkAddress(), 0u);
  // any_cast needs the exact type held, so the text is stored as a std::wstring; a bare literal
  // would be held as a pointer and the cast would throw.
  sc.SetTag(std::wstring(L"标签"));
  EXPECT_EQ(std::any_cast<std::wstring>(sc.Tag()), L"标签");

  // The window's own answer, past the sink.
  sc.AddAfterMsgs({kAsk});
  auto own = sc.CallOrigWndProc(kAsk, 1, 0);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(*own, 43);
  EXPECT_TRUE(sink->calls.empty());

  EXPECT_TRUE(sc.Unsubclass());
  EXPECT_EQ(sc.hwnd(), nullptr);
  EXPECT_EQ(SendMessageW(w.hwnd, kAsk, 1, 0), 43);
  EXPECT_TRUE(sink->calls.empty());
  // Attachable again, and the lists were kept.
  EXPECT_TRUE(sc.Subclass(w.hwnd, sink));
  // The one After call comes from the kAsk entry added before Unsubclass; nothing is added again.
  SendMessageW(w.hwnd, kAsk, 1, 0);
  EXPECT_EQ(sink->Count(false), 1u);
}

TEST(NetmonSubclasser, AWeakSinkThatHasGoneIsNotCalled) {
  Window w;
  auto sink = std::make_shared<Sink>();
  std::weak_ptr<Sink> watch = sink;
  cSuperClass sc;
  sc.AddAfterMsgs({kAsk});
  // The third argument asks for a weak hold, so the reset below frees the sink while sc stays
  // attached. The message then gets the window's plain 0 + 42.
  ASSERT_TRUE(sc.Subclass(w.hwnd, sink, true));
  sink.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(SendMessageW(w.hwnd, kAsk, 0, 0), 42);

  // A strong reference keeps the sink until Unsubclass.
  auto kept = std::make_shared<Sink>();
  watch = kept;
  cSuperClass strong;
  // Attaches to the same window while sc is still on it: the refusal of a second Subclass is per
  // object, not per window.
  ASSERT_TRUE(strong.Subclass(w.hwnd, kept));
  kept.reset();
  EXPECT_FALSE(watch.expired());
  strong.Unsubclass();
  EXPECT_TRUE(watch.expired());
}

// A sink of the controls' own subclassing face, as a later subclasser.
struct LaterSink : ISubclassingSink {
  int afters = 0;
  void Before(bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) override {}
  void After(LRESULT& r, HWND, UINT, WPARAM, LPARAM) override {
    ++afters;
    r += 100;
  }
};

TEST(NetmonSubclasser, UnsubclassUnderALaterSubclasserLeavesItWorking) {
  Window w;
  auto sink = std::make_shared<Sink>();
  cSuperClass sc;
  sc.AddAfterMsgs({kAsk});
  ASSERT_TRUE(sc.Subclass(w.hwnd, sink));
  auto later_sink = std::make_shared<LaterSink>();
  controls::cEasySubclass_v1 later;
  ASSERT_TRUE(later.Subclass(w.hwnd, later_sink));
  later.AddAfterMsgs({kAsk});
  // And one that replaces the window procedure outright, over both.
  static WNDPROC below = nullptr;
  // Must be read before the replacement below, or the new procedure would call itself without end.
  // It is static because a lambda with captures cannot become a WNDPROC.
  below = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w.hwnd, GWLP_WNDPROC));
  auto outright = +[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    LRESULT r = CallWindowProcW(below, h, m, wp, lp);
    return m == kAsk ? r + 1000 : r;
  };
  SetWindowLongPtrW(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(outright));

  // 42 from the window, 100 from the later sink and 1000 from the outright procedure.
  EXPECT_EQ(SendMessageW(w.hwnd, kAsk, 0, 0), 1142);
  EXPECT_EQ(sink->Count(false), 1u);
  // The topmost procedure is now someone else's. Putting an older one back here would cut off both
  // later subclassers and lose their 1100.
  EXPECT_TRUE(sc.Unsubclass());
  EXPECT_EQ(SendMessageW(w.hwnd, kAsk, 0, 0), 1142);  // both still there, the window's own too
  EXPECT_EQ(later_sink->afters, 2);
  EXPECT_EQ(sink->Count(false), 1u);                   // ours is silent
  EXPECT_EQ(GetWindowLongPtrW(w.hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(outright));
}

TEST(NetmonSubclasser, TheWindowDestroyedWhileAttached) {
  auto sink = std::make_shared<Sink>();
  std::weak_ptr<Sink> watch = sink;
  cSuperClass sc;
  sc.AddAfterMsgs({WM_NCDESTROY});
  {
    Window w;
    ASSERT_TRUE(sc.Subclass(w.hwnd, sink));
    // From here the binding is the sink's only owner, so the expiry checked after the scope shows
    // that destroying the window released it.
    sink.reset();
  }
  // The binding let go of the sink with the window.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(sc.hwnd(), nullptr);
  EXPECT_EQ(sc.ThunkAddress(), 0u);
  EXPECT_TRUE(sc.AddAfterMsgs({kAsk}));
  EXPECT_TRUE(sc.RemoveAfterMsg(WM_NCDESTROY));
  sc.SetAllBeforeMsgs(true);
  EXPECT_FALSE(sc.Unsubclass());
  EXPECT_FALSE(sc.CallOrigWndProc(kAsk, 0, 0).has_value());
  // A new window can be taken.
  Window again;
  auto fresh = std::make_shared<Sink>();
  // Both settings made while no window was attached take effect here: the all-before switch gives
  // the one Before call, the kAsk entry the one After call.
  EXPECT_TRUE(sc.Subclass(again.hwnd, fresh));
  SendMessageW(again.hwnd, kAsk, 0, 0);
  EXPECT_EQ(fresh->Count(true), 1u);
  EXPECT_EQ(fresh->Count(false), 1u);
}

TEST(NetmonSubclasser, TheSinkMayUnsubclassInsideItsCall) {
  Window w;
  auto sink = std::make_shared<Sink>();
  cSuperClass sc;
  sc.AddBeforeMsgs({kAsk});
  sc.AddAfterMsgs({kAsk});
  // Detaches in the middle of the dispatch. The message still reaches the window, giving 2 + 42 =
  // 44, but After is dropped despite its list entry. The test's own reference keeps the sink alive
  // while its Before is running.
  sink->before = [&](bool&, LRESULT&, WPARAM&) { sc.Unsubclass(); };
  ASSERT_TRUE(sc.Subclass(w.hwnd, sink));
  EXPECT_EQ(SendMessageW(w.hwnd, kAsk, 2, 0), 44);
  EXPECT_EQ(sink->Count(true), 1u);
  EXPECT_EQ(sink->Count(false), 0u);
  EXPECT_EQ(SendMessageW(w.hwnd, kAsk, 2, 0), 44);
  EXPECT_EQ(sink->calls.size(), 1u);
}

}  // namespace
