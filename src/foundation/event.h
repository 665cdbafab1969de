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
    slots_->push_back(s);
    return Connection(s);
  }

  // Listeners may subscribe or disconnect while the event is raised.
  void Raise(Args... args) {
    auto keep = slots_;
    const size_t n = keep->size();
    for (size_t i = 0; i < n && i < keep->size(); ++i) {
      auto s = (*keep)[i];
      if (s->alive) s->fn(args...);
    }
    std::erase_if(*keep, [](const std::shared_ptr<Slot>& s) { return !s->alive; });
  }

  bool HasListeners() const {
    for (auto& s : *slots_)
      if (s->alive) return true;
    return false;
  }

 private:
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};
