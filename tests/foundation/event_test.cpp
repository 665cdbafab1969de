#include "foundation/event.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Event, ListenersHearInOrderUntilTheirConnectionEnds) {
  Event<int, std::string&> e;
  std::string log;
  auto a = e.Subscribe([&](int v, std::string& out) { out += "a" + std::to_string(v); });
  std::optional<Event<int, std::string&>::Connection> b =
      e.Subscribe([&](int v, std::string& out) { out += "b" + std::to_string(v); });
  e.Raise(1, log);
  b.reset();
  e.Raise(2, log);
  EXPECT_EQ(log, "a1b1a2");
  EXPECT_TRUE(e.HasListeners());
  a.Disconnect();
  EXPECT_FALSE(e.HasListeners());
}

// A listener that raises the event again and, inside, ends an earlier
// subscription: the outer raise still reaches every listener after it once.
TEST(Event, ANestedRaiseThatEndsASubscriptionKeepsTheOuterRaiseInPlace) {
  Event<int> e;
  std::string log;
  Event<int>::Connection first, second, third;
  first = e.Subscribe([&](int depth) { log += "1"; (void)depth; });
  second = e.Subscribe([&](int depth) {
    log += "2";
    if (depth == 0) {
      first.Disconnect();
      e.Raise(1);
    }
  });
  third = e.Subscribe([&](int) { log += "3"; });
  e.Raise(0);
  EXPECT_EQ(log, "12233");  // outer: 1, 2 (inner: 2, 3), 3
  log.clear();
  e.Raise(0);
  EXPECT_EQ(log, "2233");
}

// A listener added while the event is raised hears the next raise, not this one.
TEST(Event, ASubscriptionMadeDuringARaiseStartsWithTheNext) {
  Event<> e;
  int late = 0;
  std::vector<Event<>::Connection> added;
  auto c = e.Subscribe([&] {
    if (added.size() < 20) added.push_back(e.Subscribe([&] { ++late; }));  // the list grows
  });
  e.Raise();
  EXPECT_EQ(late, 0);
  e.Raise();
  EXPECT_EQ(late, 1);
}

// The owner of the event may be destroyed by a listener while it raises.
TEST(Event, AListenerMayDestroyTheEventItHears) {
  auto owner = std::make_unique<Event<>>();
  int calls = 0;
  auto c1 = owner->Subscribe([&] { ++calls; owner.reset(); });
  auto c2 = owner->Subscribe([&] { ++calls; });
  owner->Raise();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(owner, nullptr);
}

}  // namespace
