// Events: an object raises an event to every subscribed listener, in
// subscription order. A subscription ends when its Connection is destroyed.
// By-reference parameters (a cancel flag) are passed as reference arguments:
//   Event<const std::wstring&, bool&> FileFound;
#pragma once
#include <functional>
#include <memory>
#include <vector>

template <typename... Args>
class Event {
  struct Slot {
    std::function<void(Args...)> fn;
    bool alive = true;
  };
  using Slots = std::vector<std::shared_ptr<Slot>>;

 public:
  class Connection {
   public:
    Connection() = default;
    explicit Connection(std::weak_ptr<Slot> s) : slot_(std::move(s)) {}
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&& o) noexcept {
      Disconnect();
      slot_ = std::move(o.slot_);
      return *this;
    }
    ~Connection() { Disconnect(); }
    void Disconnect() {
      if (auto s = slot_.lock()) s->alive = false;
      slot_.reset();
    }

   private:
    std::weak_ptr<Slot> slot_;
  };

  [[nodiscard]] Connection Subscribe(std::function<void(Args...)> fn) {
    auto s = std::make_shared<Slot>();
    s->fn = std::move(fn);
    state_->slots.push_back(s);
    return Connection(s);
  }

  // Listeners may subscribe or disconnect while the event is raised, and may
  // raise it again. Ended subscriptions are dropped only when the outermost
  // raise is over, so no raise loses its place in the list; a listener that
  // subscribes meanwhile hears the next raise. Raising costs no reference
  // count per listener (events fire per packet and per file).
  void Raise(Args... args) {
    std::shared_ptr<State> keep = state_;  // a listener may destroy the event's owner
    State& st = *keep;
    ++st.depth;
    const size_t n = st.slots.size();
    for (size_t i = 0; i < n; ++i) {
      Slot* s = st.slots[i].get();  // owned by the list until the outermost raise ends
      if (s->alive) s->fn(args...);
    }
    if (--st.depth == 0)
      std::erase_if(st.slots, [](const std::shared_ptr<Slot>& s) { return !s->alive; });
  }

  bool HasListeners() const {
    for (auto& s : state_->slots)
      if (s->alive) return true;
    return false;
  }

 private:
  struct State {
    Slots slots;
    int depth = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
