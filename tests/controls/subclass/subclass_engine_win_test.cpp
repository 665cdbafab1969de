// The message engine on real windows: order of clients, the first-attached
// client's response, attach failures, detaching and unhooking.
#include <gtest/gtest.h>

#include "controls/base/control_error.h"
#include "controls/external_window.h"
#include "controls/subclass/msubclass.h"
#include "controls/subclass_test_util.h"

namespace {

using controls::ISubclass;
using controls::MsgResponseCode;
using namespace controls_test;

// A test client with a fixed answer and a response that can be set. Every call leaves its name in
// the log it shares with the window, so one joined string shows both who was called and where the
// window's own procedure came in between.
class Client : public ISubclass {
 public:
  Client(Log& log, std::string name, LRESULT result, MsgResponseCode response)
      : log_(log), name_(std::move(name)), result_(result), response_(response) {}
  MsgResponseCode MsgResponse() override { return response_; }
  void SetMsgResponse(MsgResponseCode v) override { response_ = v; }
  LRESULT WindowProc(HWND, UINT iMsg, WPARAM, LPARAM) override {
    // The engine must report the message being delivered as its current one while a client runs.
    // If it does not, the name gets a "?" and the order string expected by the test no longer
    // matches, so every order check here tests this as well.
    log_.Add(name_ + (iMsg == MSubclass::CurrentMessage() ? "" : "?"));
    return result_;
  }

 private:
  Log& log_;
  std::string name_;
  LRESULT result_;
  MsgResponseCode response_;
};

// One row: the response A gives as first-attached client, the log expected for one message, and
// what SendMessageW must return for it.
struct ResponseCase {
  MsgResponseCode first;
  const char* order;
  LRESULT result;
};

class EngineResponse : public ::testing::TestWithParam<ResponseCase> {};

// A, B, C attach in that order and are called C, B, A; only A's response
// places the window's own procedure (B and C answer 1, which is never read).
TEST_P(EngineResponse, ClientsRunLastAttachedFirstAndTheFirstPlacesTheOwnProcedure) {
  Log log;
  OwnWindow w(log);
  Client a(log, "A", 1, GetParam().first);
  Client b(log, "B", 2, controls::kResponseOwnAfter);
  Client c(log, "C", 3, controls::kResponseOwnAfter);
  for (ISubclass* client : {static_cast<ISubclass*>(&a), static_cast<ISubclass*>(&b),
                            static_cast<ISubclass*>(&c)})
    MSubclass::AttachMessage(client, w.hwnd(), kMsg);
  // The clients return 1, 2 and 3, so the result tells whose answer came back. A runs last of the
  // three and its 1 stands, unless the own procedure runs after it and puts kOwnResult in its
  // place.
  LRESULT r = SendMessageW(w.hwnd(), kMsg, 0, 0);
  EXPECT_EQ(log.Joined(), GetParam().order);
  EXPECT_EQ(r, GetParam().result);
  for (ISubclass* client : {static_cast<ISubclass*>(&a), static_cast<ISubclass*>(&b),
                            static_cast<ISubclass*>(&c)})
    MSubclass::DetachMessage(client, w.hwnd(), kMsg);
  // Once the last client of the only attached message is gone, the window must be unhooked too,
  // not just left without clients.
  EXPECT_FALSE(MSubclass::IsHooked(w.hwnd()));
}

// The three rows differ only in A's response: own procedure left out, run after A, or run between
// B and A. Only the middle row returns the own result, because there the own procedure has the
// last word.
INSTANTIATE_TEST_SUITE_P(
    Responses, EngineResponse,
    ::testing::Values(ResponseCase{controls::kResponseOwnNotCalled, "C,B,A", 1},
                      ResponseCase{controls::kResponseOwnAfter, "C,B,A,own", kOwnResult},
                      ResponseCase{controls::kResponseOwnBefore, "C,B,own,A", 1}));

// Runs the attach and checks the number, description and source of the error it must raise. An
// attach that raises nothing is reported as a failure without ending the calling test, and an
// exception of another type is not caught here.
void ExpectEngineError(const std::function<void()>& attach, int32_t number,
                       const std::wstring& description) {
  try {
    attach();
    ADD_FAILURE() << "no error raised";
  } catch (const controls::ControlError& e) {
    EXPECT_EQ(e.number(), number);
    EXPECT_EQ(e.description(), description);
    EXPECT_EQ(e.source(), L"controls_tests.WindowProc");
  }
}

TEST(Engine, DuplicateAttachRaises13082AndChangesNothing) {
  Log log;
  OwnWindow w(log);
  Client a(log, "A", 1, controls::kResponseOwnAfter);
  MSubclass::AttachMessage(&a, w.hwnd(), kMsg);
  // The number is 0x80040000 plus the decimal code: 13082 is 0x331A, which gives 0x8004331A,
  // negative once held in an int32_t. The codes 13083 and 13084 of the tests below follow as
  // 0x8004331B and 0x8004331C.
  ExpectEngineError([&] { MSubclass::AttachMessage(&a, w.hwnd(), kMsg); },
                    static_cast<int32_t>(0x8004331A), L"Message already handled by another class");
  EXPECT_EQ(MSubclass::kAlreadyHandled, static_cast<int32_t>(0x80040000u + 13082));
  SendMessageW(w.hwnd(), kMsg, 0, 0);
  // A appears once, so the refused attach neither added a second entry nor removed the first.
  EXPECT_EQ(log.Joined(), "A,own");
  // A second message of the same window is allowed.
  MSubclass::AttachMessage(&a, w.hwnd(), kMsg2);
  log.Clear();
  SendMessageW(w.hwnd(), kMsg2, 0, 0);
  EXPECT_EQ(log.Joined(), "A,own");
  MSubclass::DetachMessage(&a, w.hwnd(), kMsg);
  MSubclass::DetachMessage(&a, w.hwnd(), kMsg2);
  log.Clear();
  SendMessageW(w.hwnd(), kMsg, 0, 0);
  EXPECT_EQ(log.Joined(), "own");
}

TEST(Engine, DetachingTheMiddleClientKeepsTheOthersInOrder) {
  Log log;
  OwnWindow w(log);
  // A and C are given opposite responses so that the log shows whose is read: A's lets the own
  // procedure run ahead of it, while C's would leave "own" out.
  Client a(log, "A", 1, controls::kResponseOwnBefore);
  Client b(log, "B", 2, controls::kResponseOwnNotCalled);
  Client c(log, "C", 3, controls::kResponseOwnNotCalled);
  MSubclass::AttachMessage(&a, w.hwnd(), kMsg);
  MSubclass::AttachMessage(&b, w.hwnd(), kMsg);
  MSubclass::AttachMessage(&c, w.hwnd(), kMsg);
  MSubclass::DetachMessage(&b, w.hwnd(), kMsg);
  LRESULT r = SendMessageW(w.hwnd(), kMsg, 0, 0);
  EXPECT_EQ(log.Joined(), "C,own,A");  // A is still first: its response is the one read
  EXPECT_EQ(r, 1);
  // With A gone the first place passes to C, so the same message now skips the own procedure and
  // returns C's 3.
  MSubclass::DetachMessage(&a, w.hwnd(), kMsg);
  log.Clear();
  r = SendMessageW(w.hwnd(), kMsg, 0, 0);
  EXPECT_EQ(log.Joined(), "C");  // now C is first-attached, answering 0
  EXPECT_EQ(r, 3);
  MSubclass::DetachMessage(&c, w.hwnd(), kMsg);
}

TEST(Engine, TwoMessagesKeepTheWindowHookedUntilBothGo) {
  Log log;
  OwnWindow w(log);
  Client a(log, "A", 1, controls::kResponseOwnAfter);
  MSubclass::AttachMessage(&a, w.hwnd(), kMsg);
  MSubclass::AttachMessage(&a, w.hwnd(), kMsg2);
  MSubclass::DetachMessage(&a, w.hwnd(), kMsg);
  EXPECT_TRUE(MSubclass::IsHooked(w.hwnd()));
  SendMessageW(w.hwnd(), kMsg2, 0, 0);
  SendMessageW(w.hwnd(), kMsg, 0, 0);
  // The first "A,own" comes from kMsg2, still attached. The last "own" comes from kMsg, which
  // reaches the window without a client although the window is still hooked.
  EXPECT_EQ(log.Joined(), "A,own,own");
  MSubclass::DetachMessage(&a, w.hwnd(), kMsg2);
  EXPECT_FALSE(MSubclass::IsHooked(w.hwnd()));
  log.Clear();
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg2, 0, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "own");
}

TEST(Engine, WindowIsUnhookedBeforeItsOwnProcedureHandlesDestroy) {
  // Starts as true so that the test also fails if WM_DESTROY never reaches the window's procedure,
  // not only if the window is still hooked by then.
  bool hooked_at_destroy = true;
  testing_support::TestWindow w([&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_DESTROY) hooked_at_destroy = MSubclass::IsHooked(h);
    return DefWindowProcW(h, m, wp, lp);
  });
  Log log;
  Client a(log, "A", 1, controls::kResponseOwnAfter);
  // The handle is kept in a local because the calls after Destroy need its old value.
  HWND h = w.hwnd();
  MSubclass::AttachMessage(&a, h, kMsg);
  ASSERT_TRUE(MSubclass::IsHooked(h));
  w.Destroy();
  EXPECT_FALSE(hooked_at_destroy);
  MSubclass::DetachMessage(&a, h, kMsg);  // a dead handle: nothing happens
  EXPECT_FALSE(MSubclass::IsHooked(h));
}

TEST(Engine, CallOldWindowProcReachesTheOwnProcedure) {
  Log log;
  OwnWindow w(log);
  Client a(log, "A", 1, controls::kResponseOwnNotCalled);
  EXPECT_EQ(MSubclass::CallOldWindowProc(w.hwnd(), kMsg, 0, 0), 0);  // not hooked
  MSubclass::AttachMessage(&a, w.hwnd(), kMsg);
  // The attach went through MSubclass and this call goes through GSubclass(), so both must work on
  // the same attachments. The wParam 5 shows up as "own5", and an "A" in the log would mean that
  // the call had gone through the client.
  EXPECT_EQ(controls::GSubclass().CallOldWindowProc(w.hwnd(), kMsg, 5, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "own5");  // the client stepped aside
  MSubclass::DetachMessage(&a, w.hwnd(), kMsg);
}

TEST(Engine, DeadHandleRaises13083) {
  Log log;
  // The window lives only in the inner block, so what remains after it is a handle value that no
  // longer names a window.
  HWND dead;
  {
    OwnWindow w(log);
    dead = w.hwnd();
  }
  Client a(log, "A", 1, controls::kResponseOwnAfter);
  ExpectEngineError([&] { MSubclass::AttachMessage(&a, dead, kMsg); },
                    static_cast<int32_t>(0x8004331B), L"Invalid window");
  EXPECT_FALSE(MSubclass::IsHooked(dead));
  // Detaching what was never attached must raise nothing, even for a dead handle: an exception
  // here would fail the test.
  MSubclass::DetachMessage(&a, dead, kMsg);
}

TEST(Engine, WindowOfAnotherProcessRaises13084) {
  controls_test::ExternalWindow other;
  ASSERT_TRUE(other.hwnd()) << "the helper process showed no window";
  Log log;
  Client a(log, "A", 1, controls::kResponseOwnAfter);
  // The window is alive, unlike in the test above, so the engine has to tell a foreign window from
  // an invalid one and answer with a different number.
  ExpectEngineError([&] { controls::GSubclass().AttachMessage(&a, other.hwnd(), kMsg); },
                    static_cast<int32_t>(0x8004331C), L"Can't modify external window");
  EXPECT_FALSE(MSubclass::IsHooked(other.hwnd()));
  MSubclass::DetachMessage(&a, other.hwnd(), kMsg);
  EXPECT_TRUE(IsWindow(other.hwnd()));
}

// The window's own procedure, run first for the first-attached client, may
// let that client go (a dialog's Cancel frees the borders watching it): the
// client is not called after, and the own procedure's answer stands.
TEST(Engine, AClientTheOwnProcedureDetachesIsNotCalledAfterIt) {
  Log log;
  // Stays null until the client is attached. The window's procedure captures it by reference, so
  // it sees the later assignment and detaches the client in the middle of the next kMsg.
  Client* detach = nullptr;
  testing_support::TestWindow w(
      [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != kMsg) return DefWindowProcW(h, m, wp, lp);
        log.Add("own");
        if (detach) MSubclass::DetachMessage(detach, h, kMsg);
        return kOwnResult;
      },
      L"Korvanta subclass test", WS_OVERLAPPEDWINDOW, 320, 240, false);
  // This response is what makes the case possible: the own procedure runs ahead of the client and
  // so can detach it before its turn.
  Client client(log, "A", 1, controls::kResponseOwnBefore);
  MSubclass::AttachMessage(&client, w.hwnd(), kMsg);
  detach = &client;
  // Had the client still been called, its 1 would have been the result, as in the own-before row
  // of the table above.
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "own");
  EXPECT_FALSE(MSubclass::IsHooked(w.hwnd()));
}

}  // namespace
