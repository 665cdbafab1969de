// Every face on one window, removed in every order: the window's own procedure
// still answers and each face still hears its messages until it goes. A
// subclasser that replaces the window procedure directly after ours is never
// cut out of the chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "controls/frames/resize_limits.h"
#include "controls/subclass/easy_subclass.h"
#include "controls/subclass/msubclass.h"
#include "controls/subclass/subclass_thunk.h"
#include "controls/subclass_test_util.h"

namespace {

using namespace controls_test;

class EngineClient : public controls::ISubclass {
 public:
  explicit EngineClient(Log& log) : log_(log) {}
  controls::MsgResponseCode MsgResponse() override { return controls::kResponseOwnAfter; }
  void SetMsgResponse(controls::MsgResponseCode) override {}
  // The 0 returned here must not reach the sender: the tests expect kOwnResult while this client
  // is attached.
  LRESULT WindowProc(HWND, UINT, WPARAM, LPARAM) override {
    log_.Add("engine");
    return 0;
  }

 private:
  Log& log_;
};

class ThunkOwner : public controls::ISubclassThunkOwner {
 public:
  explicit ThunkOwner(Log& log) : log_(log) {}
  void zSubclass_Proc(bool bBefore, bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) override {
    // The procedure can be called before and after a message; logging one side gives one entry per
    // message.
    if (bBefore) log_.Add("thunk");
  }
  // Takes this while the owner is still being built and before log_ is bound, so no message may
  // arrive until construction has ended.
  controls::SubclassThunk sc{this};

 private:
  Log& log_;
};

class EasySink : public controls::ISubclassingSink {
 public:
  explicit EasySink(Log& log) : log_(log) {}
  // Leaves bHandled alone, so the message goes on to the other faces and the window's own
  // procedure.
  void Before(bool&, LRESULT&, HWND&, UINT&, WPARAM&, LPARAM&) override { log_.Add("easy"); }
  void After(LRESULT&, HWND, UINT, WPARAM, LPARAM) override {}

 private:
  Log& log_;
};

// The faces as named removable parts; each logs its name for kMsg.
struct Faces {
  // Declared first because the initialisers of the client, the owner and the sink below use it.
  Log& log;
  HWND hwnd;
  EngineClient client{log};
  ThunkOwner owner{log};
  controls::cResize limits;
  controls::cEasySubclass_v1 easy;
  std::shared_ptr<EasySink> sink = std::make_shared<EasySink>(log);

  Faces(Log& l, HWND h) : log(l), hwnd(h) {
    // The faces go on in the order engine, thunk, resize, easy, so most removal orders take one
    // out from between others.
    MSubclass::AttachMessage(&client, hwnd, kMsg);
    owner.sc.Subclass_Start(hwnd);
    owner.sc.Subclass_AddMsg(hwnd, kMsg, controls::MSG_BEFORE);
    // In twips: 3000 / 15 = 200 pixels at 96 DPI, the width the chain test looks for.
    limits.SetMinX(3000);
    limits.RestrictFrmResize(hwnd);
    easy.Subclass(hwnd, sink);
    easy.AddBeforeMsgs({kMsg});
  }
  void Remove(const std::string& name) {
    if (name == "engine") MSubclass::DetachMessage(&client, hwnd, kMsg);
    if (name == "thunk") owner.sc.Subclass_Stop(hwnd);
    if (name == "resize") limits.ReleaseRestrictFrmReisze(hwnd);
    if (name == "easy") easy.Unsubclass();
  }
};

bool Heard(const Log& log, const std::string& name) {
  return std::find(log.lines.begin(), log.lines.end(), name) != log.lines.end();
}

// The structure starts zeroed, so a width of 200 has to come from a procedure in the chain. This
// is how the resize face is detected, as it writes no log.
LONG MinTrackX(HWND h) {
  MINMAXINFO info{};
  SendMessageW(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info.ptMinTrackSize.x;
}

TEST(SubclassChain, FacesRemovedInEveryOrderLeaveTheOwnProcedureAnswering) {
  // Must start sorted: next_permutation stops after the last order in sequence, so only a sorted
  // start visits all 24.
  std::array<std::string, 4> order{"easy", "engine", "resize", "thunk"};
  do {
    Log log;
    OwnWindow w(log);
    // Declared after the window and the log, so on each round the faces are destroyed first.
    Faces faces(log, w.hwnd());
    std::vector<std::string> present(order.begin(), order.end());
    for (const auto& name : order) {
      faces.Remove(name);
      present.erase(std::find(present.begin(), present.end(), name));
      log.Clear();
      // Stops the test at once, since the checks below mean little when the window no longer
      // answers.
      ASSERT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
      for (const char* face : {"easy", "engine", "thunk"}) {
        bool expected = std::find(present.begin(), present.end(), face) != present.end();
        EXPECT_EQ(Heard(log, face), expected) << face << " after removing " << name;
      }
      EXPECT_TRUE(Heard(log, "own"));
      bool resize = std::find(present.begin(), present.end(), "resize") != present.end();
      // Compares two truths, so it fails both when the limit is lost too early and when it
      // outlives its face.
      EXPECT_EQ(MinTrackX(w.hwnd()) == 200, resize) << "after removing " << name;
    }
  } while (std::next_permutation(order.begin(), order.end()));
}


TEST(SubclassChain, RemovingAFaceNeverCutsOutALaterDirectSubclasser) {
  Log log;
  OwnWindow w(log);
  controls::cEasySubclass_v1 easy;
  auto sink = std::make_shared<EasySink>(log);
  ASSERT_TRUE(easy.Subclass(w.hwnd(), sink));
  easy.AddBeforeMsgs({kMsg});
  // A window procedure is a plain function with no object of its own, so DirectProc gets its log
  // and the procedure to call next through globals.
  g_direct_log = &log;
  g_direct_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DirectProc)));
  // The window's procedure is now DirectProc, so writing back the one from before the hook would
  // drop it. Unsubclass must succeed without doing that.
  EXPECT_TRUE(easy.Unsubclass());
  log.Clear();
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "direct,own");
  // The log shows that DirectProc still runs; this shows that it is still the procedure set on the
  // window.
  EXPECT_EQ(GetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(DirectProc));
  // The direct subclasser leaves in its turn; the window still answers.
  SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_direct_previous));
  log.Clear();
  EXPECT_EQ(SendMessageW(w.hwnd(), kMsg, 0, 0), kOwnResult);
  EXPECT_EQ(log.Joined(), "own");
  w.Destroy();
  // The log is local to this test, so the global pointer must not outlive it.
  g_direct_log = nullptr;
}

}  // namespace
