// cEasySubclass_v1 on real windows: the sink's order, its answers, and the
// hook freeing itself with the window.
#include "controls/subclass/easy_subclass.h"

#include <gtest/gtest.h>

#include "controls/subclass/subclass_thunk.h"
#include "controls/subclass_test_util.h"

namespace {

using controls::cEasySubclass_v1;
using namespace controls_test;

// Logs each call; the two public fields let a test switch on an answer of its own or a changed
// wParam between messages.
class Sink : public controls::ISubclassingSink {
 public:
  explicit Sink(Log& log) : log_(log) {}
  void Before(bool& bHandled, LRESULT& lReturn, HWND&, UINT& uMsg, WPARAM& wParam,
              LPARAM&) override {
    log_.Add(uMsg == WM_NCDESTROY ? "before-ncdestroy" : "before");
    // Setting bHandled ends the message here: neither the previous procedure nor After runs, and
    // the sender gets 9.
    if (handle) bHandled = true, lReturn = 9;
    // The parameter is a reference, so the previous procedure sees the new value. Zero means leave
    // it alone.
    if (new_wparam) wParam = new_wparam;
  }
  void After(LRESULT& lReturn, HWND, UINT uMsg, WPARAM, LPARAM) override {
    log_.Add(uMsg == WM_NCDESTROY ? "after-ncdestroy" : "after");
    // Makes the After call visible in the result the sender gets, not only in the log.
    lReturn += 1;
  }
  bool handle = false;
  WPARAM new_wparam = 0;

 private:
  Log& log_;
};

TEST(EasySubclass, SinkIsCalledBeforeAndAfterThePreviousProcedure) {
  Log log;
  OwnWindow w(log);
  auto sink = std::make_shared<Sink>(log);
  cEasySubclass_v1 sc;
  EXPECT_EQ(sc.ThunkAddress(), 0u);
  ASSERT_TRUE(sc.Subclass(w.hwnd(), sink));
  EXPECT_FALSE(sc.Subclass(w.hwnd(), sink));  // one window per object
  EXPECT_EQ(sc.hwnd(), w.hwnd());
  EXPECT_NE(sc.ThunkAddress(), 0u);
  EXPECT_TRUE(sc.AddBeforeMsgs({kMsg}));
  EXPECT_TRUE(sc.AddAfterMsgs({kMsg}));
  // A false answer does not mean that nothing was added: kMsg2 is heard from here on, but only
  // before the procedure.
  EXPECT_FALSE(sc.AddBeforeMsgs({kMsg2, kMsg}));  // kMsg was listed; kMsg2 is added

  sink->new_wparam = 3;
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult + 1);
  EXPECT_EQ(log.Joined(), "before,own3,after");
  log.Clear();
  // kMsg2 is not in the after list, so the result comes back without the added 1.
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg2, 0, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "before,own3");
  log.Clear();
  sink->handle = true;
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), 9);
  EXPECT_EQ(log.Joined(), "before");

  log.Clear();
  // Goes straight to the previous procedure: although the sink still handles messages and replaces
  // wParam, the 4 arrives unchanged and the sink logs nothing.
  EXPECT_EQ(sc.CallOrigWndProc(kMsg, 4, 0), std::optional<LRESULT>(kOwnResult));
  EXPECT_EQ(log.Joined(), "own4");

  EXPECT_TRUE(sc.Unsubclass());
  EXPECT_FALSE(sc.Unsubclass());
  EXPECT_FALSE(sc.CallOrigWndProc(kMsg, 0, 0).has_value());
  log.Clear();
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "own");
}

TEST(EasySubclass, HookReleasesItselfWhenTheWindowIsDestroyed) {
  Log log;
  auto sink = std::make_shared<Sink>(log);
  cEasySubclass_v1 sc;
  OwnWindow w(log);
  ASSERT_TRUE(sc.Subclass(w.hwnd(), sink));
  sc.AddBeforeMsgs({WM_NCDESTROY});
  sc.AddAfterMsgs({WM_NCDESTROY});
  w.Destroy();
  // The sink still gets its After call for the window's last message; only then is the hook
  // released.
  EXPECT_EQ(log.Joined(), "before-ncdestroy,after-ncdestroy");
  EXPECT_EQ(sc.hwnd(), nullptr);
  EXPECT_EQ(sc.ThunkAddress(), 0u);
  EXPECT_FALSE(sc.Unsubclass());
  // The object is free for another window.
  OwnWindow w2(log);
  EXPECT_TRUE(sc.Subclass(w2.hwnd(), sink));
}

TEST(EasySubclass, WindowOutlivesTheObjectAndAWeakSink) {
  Log log;
  OwnWindow w(log);
  auto sink = std::make_shared<Sink>(log);
  {
    cEasySubclass_v1 sc;
    ASSERT_TRUE(sc.Subclass(w.hwnd(), sink, /*WeakReference=*/true));
    sc.AddBeforeMsgs({controls::ALL_MESSAGES});
    SendMessageW(w.hwnd(), kMsg, 0, 0);
    EXPECT_EQ(log.Joined(), "before,own");
    // The hook held no share in the sink, so this reset destroys it. The hook itself stays on the
    // window and passes messages through.
    sink.reset();  // a weakly held sink that has gone is not called
    log.Clear();
    EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
    EXPECT_EQ(log.Joined(), "own");
  }
  // The object has gone out of scope without an Unsubclass call, and the window must still answer
  // through its own procedure.
  log.Clear();
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "own");
}

}  // namespace
