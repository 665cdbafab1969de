// The per-window subclassing template on real windows.
#include "controls/subclass/subclass_thunk.h"

#include <gtest/gtest.h>

#include <functional>

#include "controls/subclass_test_util.h"

namespace {

using namespace controls_test;
using controls::SubclassThunk;

// A control that carries the template and logs its callback.
class Owner : public controls::ISubclassThunkOwner {
 public:
  explicit Owner(Log& log) : log_(log) {}
  // The side is logged first, with wParam added when it is not zero, and on_call runs after that.
  // A wParam changed in the before call therefore shows only from the own procedure on:
  // "before,own42,after42".
  void zSubclass_Proc(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND&, UINT& uMsg,
                      WPARAM& wParam, LPARAM&) override {
    if (uMsg != kMsg && uMsg != kMsg2) return;  // every-message cases see others too
    log_.Add(std::string(bBefore ? "before" : "after") + (wParam ? std::to_string(wParam) : ""));
    if (on_call) on_call(bBefore, bHandled, lReturn, wParam);
  }
  // Optional action of a case, empty by default. It gets the callback's own references, so what it
  // writes to the handled flag, the result or wParam goes back to the template.
  std::function<void(bool, bool&, LRESULT&, WPARAM&)> on_call;
  SubclassThunk sc{this};

 private:
  Log& log_;
};

// One row: set_up runs after Subclass_Start and before the single kMsg is sent; log and result are
// what that message must give. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct ThunkCase {
  const char* name;
  std::function<void(SubclassThunk&, HWND, Owner&)> set_up;
  const char* log;
  LRESULT result;
};

class ThunkTable : public ::testing::TestWithParam<ThunkCase> {};

TEST_P(ThunkTable, MessagesReachTheCallbackAsAsked) {
  Log log;
  OwnWindow w(log);
  Owner owner(log);
  // Subclass_Start returns the index of the window's record, counted from 0, so a negative value
  // means that the window was not taken.
  ASSERT_GE(owner.sc.Subclass_Start(w.hwnd()), 0);
  GetParam().set_up(owner.sc, w.hwnd(), owner);
  LRESULT r = SendMessageW(w.hwnd(), kMsg, 0, 0);
  EXPECT_EQ(log.Joined(), GetParam().log);
  EXPECT_EQ(r, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThunkTable,
    ::testing::Values(
        ThunkCase{"NoMessagesLeavesTheWindowAsItWas", [](SubclassThunk&, HWND, Owner&) {}, "own",
                  kOwnResult},
        ThunkCase{"OtherMessageOnlyIsNotCalledBack",
                  [](SubclassThunk& sc, HWND h, Owner&) {
                    // Owner would log kMsg as readily as kMsg2, so a callback for a message not
                    // asked for would show in the log.
                    sc.Subclass_AddMsg(h, kMsg2, controls::MSG_BEFORE_AND_AFTER);
                  },
                  "own", kOwnResult},
        ThunkCase{"BothSides",
                  [](SubclassThunk& sc, HWND h, Owner&) {
                    // The second call asks for a side that the first already covers; the callback
                    // must still come once after the own procedure, not twice.
                    sc.Subclass_AddMsg(h, kMsg, controls::MSG_BEFORE_AND_AFTER);
                    sc.Subclass_AddMsg(h, kMsg, controls::MSG_AFTER);  // already there
                  },
                  "before,own,after", kOwnResult},
        ThunkCase{"EveryMessageBefore",
                  [](SubclassThunk& sc, HWND h, Owner&) {
                    sc.Subclass_AddMsg(h, controls::ALL_MESSAGES, controls::MSG_BEFORE);
                  },
                  "before,own", kOwnResult},
        ThunkCase{"HandledSkipsTheOwnProcedureAndTheAfterCall",
                  [](SubclassThunk& sc, HWND h, Owner& o) {
                    sc.Subclass_AddMsg(h, kMsg, controls::MSG_BEFORE_AND_AFTER);
                    o.on_call = [](bool before, bool& handled, LRESULT& r, WPARAM&) {
                      // Setting handled in the before call ends the message there: neither "own"
                      // nor "after" is logged, and the sender gets the 7.
                      if (before) handled = true, r = 7;
                    };
                  },
                  "before", 7},
        ThunkCase{"ChangedWParamIsSeenByTheOwnProcedureAndTheAfterCall",
                  [](SubclassThunk& sc, HWND h, Owner& o) {
                    sc.Subclass_AddMsg(h, kMsg, controls::MSG_BEFORE_AND_AFTER);
                    o.on_call = [](bool before, bool&, LRESULT&, WPARAM& w) {
                      if (before) w = 42;
                    };
                  },
                  "before,own42,after42", kOwnResult},
        ThunkCase{"AfterCallChangesTheResult",
                  [](SubclassThunk& sc, HWND h, Owner& o) {
                    sc.Subclass_AddMsg(h, kMsg, controls::MSG_AFTER);
                    o.on_call = [](bool before, bool&, LRESULT& r, WPARAM&) {
                      // The after call finds the own procedure's answer in r, so adding 1 gives
                      // kOwnResult + 1.
                      if (!before) r += 1;
                    };
                  },
                  "own,after", kOwnResult + 1},
        ThunkCase{"StoppedWindowPassesWithoutCallback",
                  [](SubclassThunk& sc, HWND h, Owner&) {
                    sc.Subclass_AddMsg(h, controls::ALL_MESSAGES, controls::MSG_BEFORE_AND_AFTER);
                    // Stopping must also end the callbacks just asked for, even those for every
                    // message.
                    sc.Subclass_Stop(h);
                  },
                  "own", kOwnResult}),
    [](const ::testing::TestParamInfo<ThunkCase>& info) { return std::string(info.param.name); });

TEST(Thunk, RestartReusesTheFreedRecord) {
  Log log;
  OwnWindow w1(log), w2(log), w3(log);
  Owner owner(log);
  EXPECT_EQ(owner.sc.Subclass_Start(w1.hwnd()), 0);
  EXPECT_EQ(owner.sc.Subclass_Start(w2.hwnd()), 1);
  owner.sc.Subclass_Stop(w1.hwnd());
  // Record 0 was freed by stopping w1, so w3 takes it instead of a new record 2, while w2 keeps
  // record 1.
  EXPECT_EQ(owner.sc.Subclass_Start(w3.hwnd()), 0);
  owner.sc.Subclass_AddMsg(w3.hwnd(), kMsg, controls::MSG_BEFORE);
  owner.sc.Subclass_AddMsg(w2.hwnd(), kMsg, controls::MSG_AFTER);
  SendMessageW(w3.hwnd(), kMsg, 0, 0);
  SendMessageW(w2.hwnd(), kMsg, 0, 0);
  SendMessageW(w1.hwnd(), kMsg, 0, 0);
  // In order: w3 gives "before,own", w2 gives "own,after" and the stopped w1 just "own". The
  // reused record carries only what was asked for w3.
  EXPECT_EQ(log.Joined(), "before,own,own,after,own");
  owner.sc.Subclass_StopAll();
  log.Clear();
  SendMessageW(w3.hwnd(), kMsg, 0, 0);
  SendMessageW(w2.hwnd(), kMsg, 0, 0);
  EXPECT_EQ(log.Joined(), "own,own");
}

TEST(Thunk, WindowDestroyedWhileSubclassedFreesItsRecord) {
  Log log;
  Owner owner(log);
  // Declared after the owner, so the windows are destroyed first, while the owner they call back
  // still exists.
  OwnWindow w1(log), w2(log);
  EXPECT_EQ(owner.sc.Subclass_Start(w1.hwnd()), 0);
  w1.Destroy();
  // No Subclass_Stop was called for w1: its destruction alone must free record 0, or w2 would get
  // 1.
  EXPECT_EQ(owner.sc.Subclass_Start(w2.hwnd()), 0);
}

}  // namespace
