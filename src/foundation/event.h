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
  struct State;
  struct Slot {
    std::function<void(Args...)> fn;
    bool alive = true;
    State* state = nullptr;  // the list that owns the slot (alive while the slot is)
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
      if (auto s = slot_.lock(); s && s->alive) {
        s->alive = false;
        ++s->state->ended;
      }
      slot_.reset();
    }

   private:
    std::weak_ptr<Slot> slot_;
  };

  [[nodiscard]] Connection Subscribe(std::function<void(Args...)> fn) {
    if (!state_) state_ = std::make_shared<State>();  // moved from: a list of its own again
    auto s = std::make_shared<Slot>();
    s->fn = std::move(fn);
    s->state = state_.get();
    state_->slots.push_back(s);
    return Connection(s);
  }

  Event() = default;
  Event(const Event&) = default;
  Event(Event&&) noexcept = default;
  Event& operator=(const Event& o) {
    if (this != &o) {
      auto next = o.state_;
      Leave();
      state_ = std::move(next);
    }
    return *this;
  }
  Event& operator=(Event&& o) noexcept {
    if (this != &o) {
      Leave();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  ~Event() { Leave(); }

  // Listeners may subscribe or disconnect while the event is raised, and may
  // raise it again. Ended subscriptions are dropped only when the outermost
  // raise is over, so no raise loses its place in the list; a listener that
  // subscribes meanwhile hears the next raise. Raising counts no references
  // and sweeps only after a subscription ended (events fire per packet and
  // per file): a listener that ends the event leaves the list to the raise
  // (Leave). A listener that throws ends the raise as a return would.
  void Raise(Args... args) {
    if (!state_) return;  // moved from: nobody listens
    State& st = *state_;
    const Raising raising(st);
    const size_t n = st.slots.size();
    for (size_t i = 0; i < n; ++i) {
      Slot* s = st.slots[i].get();  // owned by the list until the outermost raise ends
      if (s->alive) s->fn(args...);
    }
  }

  bool HasListeners() const {
    if (!state_) return false;
    for (auto& s : state_->slots)
      if (s->alive) return true;
    return false;
  }

 private:
  // Lets go of the list. A listener may end the event (or its owner) while it
  // is raised: the last holder then leaves the list to the raise, which ends
  // it when the outermost raise is over.
  void Leave() noexcept {
    if (state_ && state_->depth > 0 && state_.use_count() == 1) state_->self = std::move(state_);
    state_.reset();
  }

  struct State {
    Slots slots;
    int depth = 0;
    size_t ended = 0;             // subscriptions ended since the list was last swept
    std::shared_ptr<State> self;  // set when the event ends during a raise

    void EndRaise() {
      if (--depth > 0) return;
      if (ended > 0) {
        ended = 0;  // first: a dropped listener's captures may end another subscription
        std::erase_if(slots, [](const std::shared_ptr<Slot>& s) { return !s->alive; });
      }
      if (self) {
        std::shared_ptr<State> last = std::move(self);  // the event is gone: so is its list
      }
    }
  };
  // One raise of the list, ended however the raise ends.
  struct Raising {
    explicit Raising(State& s) : st(s) { ++st.depth; }
    ~Raising() { st.EndRaise(); }
    Raising(const Raising&) = delete;
    Raising& operator=(const Raising&) = delete;
    State& st;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
