#include "foundation/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// The owner of the event may be destroyed, or the event replaced, by a
// listener while it raises: the raise still reaches the listeners it started
// with, and nothing it holds is freed under it.
TEST(Event, AListenerMayDestroyOrReplaceTheEventItHears) {
  struct Case {
    const char* what;
    std::function<void(std::unique_ptr<Event<>>&, Event<>&)> end;
    bool still_there;
  } cases[] = {
      {"destroyed", [](auto& owner, Event<>&) { owner.reset(); }, false},
      {"copied over", [](auto& owner, Event<>& other) { *owner = other; }, true},
      {"moved over", [](auto& owner, Event<>& other) { *owner = std::move(other); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto owner = std::make_unique<Event<>>();
    Event<> other;
    int calls = 0, others = 0;
    auto o = other.Subscribe([&] { ++others; });
    auto c1 = owner->Subscribe([&] { ++calls; c.end(owner, other); });
    auto c2 = owner->Subscribe([&] { ++calls; });
    owner->Raise();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(owner != nullptr, c.still_there);
    if (owner) {
      owner->Raise();  // now the other event's list
      EXPECT_EQ(calls, 2);
      EXPECT_EQ(others, 1);
    }
  }
  // A copy shares the list: ending one during a raise leaves the other whole.
  auto owner = std::make_unique<Event<>>();
  int calls = 0;
  auto c1 = owner->Subscribe([&] { ++calls; });
  Event<> copy = *owner;
  auto c2 = copy.Subscribe([&] { ++calls; owner.reset(); });
  copy.Raise();
  EXPECT_EQ(calls, 2);
  copy.Raise();
  EXPECT_EQ(calls, 4);
}

// Ended subscriptions are swept once the raise is over, however many end.
TEST(Event, EndedSubscriptionsAreDroppedAfterTheRaise) {
  Event<> e;
  std::vector<Event<>::Connection> many;
  int calls = 0;
  for (int i = 0; i < 50; ++i) many.push_back(e.Subscribe([&] { ++calls; }));
  auto ender = e.Subscribe([&] {
    for (auto& c : many) c.Disconnect();
  });
  many.erase(many.begin() + 10, many.end());  // the rest end by destruction
  e.Raise();
  EXPECT_EQ(calls, 10);
  calls = 0;
  e.Raise();
  EXPECT_EQ(calls, 0);
  ender.Disconnect();
  ender.Disconnect();  // a second end is harmless
  EXPECT_FALSE(e.HasListeners());
}

}  // namespace

// A listener that throws ends the raise as a return would: a subscription
// ended during it is dropped with what it holds, and so is an event ended
// during it.
TEST(Event, AListenerThatThrowsEndsTheRaiseAsAReturnWould) {
  auto owner = std::make_unique<Event<int>>();
  auto held_by_ended = std::make_shared<int>(0);
  auto held_by_thrower = std::make_shared<int>(0);
  const std::weak_ptr<int> ended_holds = held_by_ended, thrower_holds = held_by_thrower;
  int heard = 0;
  Event<int>::Connection ended;
  auto thrower = owner->Subscribe([&, keep = std::move(held_by_thrower)](int what) {
    if (what == 0) ended.Disconnect();
    if (what == 1) owner.reset();
    throw std::runtime_error("listener");
  });
  ended = owner->Subscribe([&heard, keep = std::move(held_by_ended)](int) { ++heard; });
  EXPECT_THROW(owner->Raise(0), std::runtime_error);
  EXPECT_TRUE(ended_holds.expired());
  EXPECT_THROW(owner->Raise(2), std::runtime_error);
  EXPECT_EQ(heard, 0);
  EXPECT_THROW(owner->Raise(1), std::runtime_error);
  EXPECT_EQ(owner, nullptr);
  EXPECT_TRUE(thrower_holds.expired());
}

// An event moved into another (a member of an object moved) keeps its
// listeners there; the one left behind raises to nobody and takes new ones.
TEST(Event, AMovedFromEventIsEmptyAndUsable) {
  Event<int> from;
  std::vector<std::string> heard;
  auto old = from.Subscribe([&](int v) { heard.push_back("old " + std::to_string(v)); });
  Event<int> to(std::move(from));
  from.Raise(1);  // NOLINT(bugprone-use-after-move): the point of the test
  EXPECT_FALSE(from.HasListeners());
  to.Raise(2);
  auto fresh = from.Subscribe([&](int v) { heard.push_back("new " + std::to_string(v)); });
  EXPECT_TRUE(from.HasListeners());
  from.Raise(3);
  Event<int> moved_again;
  moved_again = std::move(to);
  to.Raise(4);
  moved_again.Raise(5);
  EXPECT_EQ(heard, (std::vector<std::string>{"old 2", "new 3", "old 5"}));
}
