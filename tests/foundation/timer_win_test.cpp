/*
 * Drives cTimer against the real Windows timer service. Ticks come as WM_TIMER messages to the
 * thread that started the timer, so nothing is counted unless that thread dispatches its queue;
 * PumpUntil and PumpFor stand in for the program's message loop. Ticks and plain counters record
 * what the Timer event delivers. Besides starting and stopping, the tests cover who keeps a
 * running timer alive, how a handler may end it, and what the raw callback does with ids it does
 * not know.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "foundation/timer.h"

namespace {

// Dispatches this thread's messages until the predicate holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  // The deadline is fixed once, so time spent in handlers counts against it.
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The predicate is asked after the queue is drained and before the clock is read, so a
    // condition met by the last message still counts as success.
    if (done && done()) return true;
    ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    // Wakes on new input or after 10 ms at the latest. The check above keeps end - now above zero,
    // so the unsigned difference cannot wrap.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<ULONGLONG>(end - now, 10)),
                              QS_ALLINPUT);
  }
}

// With no predicate the loop can end only by running out of time.
void PumpFor(DWORD ms) { PumpUntil(nullptr, ms); }

// The handler holds a pointer to this object, so a Ticks must stay where it was built while
// subscribed. count is declared ahead of connection and is therefore zero before the subscription
// exists.
struct Ticks {
  explicit Ticks(cTimer& t) : connection(t.Timer.Subscribe([this] { ++count; })) {}
  int count = 0;
  Event<>::Connection connection;
};

TEST(TimerTest, NewTimerIsStoppedWithOneSecond) {
  auto t = cTimer::Create();
  EXPECT_EQ(t->Interval(), 1000);
  EXPECT_FALSE(t->Enabled());
  EXPECT_EQ(t->TimerId(), 0u);
  t->SetInterval(1000);  // same period on a stopped timer: stays stopped
  EXPECT_FALSE(t->Enabled());
  t->SetEnabled(true);
  EXPECT_TRUE(t->Enabled());
  EXPECT_NE(t->TimerId(), 0u);
  t->SetEnabled(false);
}

TEST(TimerTest, TicksArriveThroughTheMessageLoopAtTheInterval) {
  auto t = cTimer::Create();
  Ticks ticks(*t);
  t->SetInterval(500);  // a new period starts a stopped timer
  ASSERT_TRUE(t->Enabled());
  PumpFor(100);
  EXPECT_EQ(ticks.count, 0);  // not before the period
  // Two periods need about one second; the rest of the 5000 ms is slack for a slow machine, and
  // the pump returns as soon as the count is reached.
  EXPECT_TRUE(PumpUntil([&] { return ticks.count >= 2; }, 5000));
  t->SetEnabled(false);
  const int seen = ticks.count;
  PumpFor(400);
  EXPECT_EQ(ticks.count, seen);
}

TEST(TimerTest, IntervalBelowOneStopsAndKeepsThePeriod) {
  for (int32_t stop : {0, -5}) {
    auto t = cTimer::Create();
    Ticks ticks(*t);
    t->SetInterval(20);
    ASSERT_TRUE(PumpUntil([&] { return ticks.count >= 1; }, 5000));
    t->SetInterval(stop);
    EXPECT_FALSE(t->Enabled());
    EXPECT_EQ(t->Interval(), 20);
    const int seen = ticks.count;
    PumpFor(150);
    EXPECT_EQ(ticks.count, seen) << stop;
  }
}

TEST(TimerTest, EnablingTwiceStartsOnePlatformTimer) {
  auto t = cTimer::Create();
  Ticks ticks(*t);
  t->SetInterval(20);
  // An unchanged id after the second enable shows that the running platform timer was kept.
  const UINT_PTR id = t->TimerId();
  t->SetEnabled(true);
  EXPECT_EQ(t->TimerId(), id);
  t->SetEnabled(false);
  // A second platform timer would still be ticking into the registry here.
  const int seen = ticks.count;
  PumpFor(150);
  EXPECT_EQ(ticks.count, seen);
}

TEST(TimerTest, RunningTimerOutlivesItsOwnerUntilDisabled) {
  // Watches the timer's lifetime without prolonging it.
  std::weak_ptr<cTimer> weak;
  int count = 0;
  Event<>::Connection connection;
  {
    auto t = cTimer::Create();
    connection = t->Timer.Subscribe([&] { ++count; });
    t->SetInterval(20);
    weak = t;
  }
  ASSERT_FALSE(weak.expired());
  EXPECT_TRUE(PumpUntil([&] { return count >= 2; }, 5000));
  // The pointer from lock() lives to the end of this statement, so the timer survives its own
  // SetEnabled call even though the registry drops it inside.
  weak.lock()->SetEnabled(false);
  EXPECT_TRUE(weak.expired());  // the registry let go and nobody else holds it
}

TEST(TimerTest, HandlerMayDisableAndDropTheTimer) {
  std::weak_ptr<cTimer> weak;
  int count = 0;
  Event<>::Connection connection;
  {
    auto t = cTimer::Create();
    // A raw pointer on purpose: a shared one held by the timer's own handler would form a cycle,
    // and the timer would never expire.
    cTimer* raw = t.get();
    connection = t->Timer.Subscribe([&count, raw] {
      ++count;
      raw->SetEnabled(false);
    });
    t->SetInterval(20);
    weak = t;
  }
  EXPECT_TRUE(PumpUntil([&] { return weak.expired(); }, 5000));
  EXPECT_EQ(count, 1);
}

TEST(TimerTest, ListenerErrorsAreSwallowed) {
  auto t = cTimer::Create();
  int count = 0;
  auto a = t->Timer.Subscribe([&] {
    ++count;
    throw std::runtime_error("handler failed");
  });
  t->SetInterval(20);
  EXPECT_TRUE(PumpUntil([&] { return count >= 2; }, 5000));  // ticks keep coming
  t->SetEnabled(false);
}

TEST(TimerTest, TicksWithoutARegistryEntryOrWithAWindowAreIgnored) {
  auto t = cTimer::Create();
  Ticks ticks(*t);
  // One minute, so no real tick interferes while the callback is called by hand below.
  t->SetInterval(60000);
  basTimer::TimerProc(nullptr, WM_TIMER, t->TimerId() + 1000, 0);
  basTimer::TimerProc(reinterpret_cast<HWND>(1), WM_TIMER, t->TimerId(), 0);
  EXPECT_EQ(ticks.count, 0);
  basTimer::TimerProc(nullptr, WM_TIMER, t->TimerId(), 0);
  EXPECT_EQ(ticks.count, 1);
  t->SetEnabled(false);

  // A platform timer nobody registered keeps running: the callback leaves it alone.
  UINT_PTR stray = SetTimer(nullptr, 0, 10, basTimer::TimerProc);
  ASSERT_NE(stray, 0u);
  PumpFor(60);
  // KillTimer succeeds only for a timer that still exists.
  EXPECT_TRUE(KillTimer(nullptr, stray));
}

TEST(TimerTest, EachThreadHasItsOwnRegistry) {
  int main_ticks = 0, worker_ticks = 0;
  auto main_timer = cTimer::Create();
  auto c = main_timer->Timer.Subscribe([&] { ++main_ticks; });
  main_timer->SetInterval(60000);
  const UINT_PTR main_id = main_timer->TimerId();
  std::thread worker([&] {
    auto t = cTimer::Create();
    auto w = t->Timer.Subscribe([&] { ++worker_ticks; });
    t->SetInterval(20);
    // The main thread's timer id means nothing here.
    basTimer::TimerProc(nullptr, WM_TIMER, main_id, 0);
    PumpUntil([&] { return worker_ticks >= 3; }, 5000);
    t->SetEnabled(false);
  });
  // The join comes before the counters are read, which lets both be plain ints.
  worker.join();
  EXPECT_GE(worker_ticks, 3);
  EXPECT_EQ(main_ticks, 0);
  main_timer->SetEnabled(false);
}

}  // namespace
