// cTimer: a timer without a window. While enabled it raises Timer every
// Interval milliseconds from the message loop of the thread that enabled it.
//
// basTimer keeps one registry per thread of the running timers (timer id ->
// object). The registry holds a counted reference, so a running timer lives on
// after its owner drops it, and is freed once disabled and unreferenced.
//
// cTimer reports failures to its caller: errors::KorvantaError with number
// cTimer::kFailure and a description that starts "CTimer component failure!".
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/event.h"

class cTimer : public std::enable_shared_from_this<cTimer> {
 public:
  static constexpr int32_t kFailure = -2147219764;  // object-error base + 1740

  // New timers are stopped with an Interval of 1000.
  static std::shared_ptr<cTimer> Create();
  ~cTimer();
  cTimer(const cTimer&) = delete;
  cTimer& operator=(const cTimer&) = delete;

  int32_t Interval() const { return interval_; }
  // Same value: nothing. Below 1: stops, keeps the period. Otherwise stops,
  // stores the period and starts (so it also starts a stopped timer).
  void SetInterval(int32_t milliseconds);
  bool Enabled() const { return enabled_; }
  // Same value: nothing. True starts a platform timer and registers it; false
  // kills it and leaves the registry.
  void SetEnabled(bool enabled);
  // Raises Timer; a listener's exception is logged and swallowed.
  void RaiseTimerEvent();
  // The platform's id of the running timer; 0 before the first start.
  UINT_PTR TimerId() const { return timer_id_; }

  Event<> Timer;

 private:
  cTimer() = default;
  [[noreturn]] void Fail(int step, int32_t number, std::wstring text);

  UINT_PTR timer_id_ = 0;
  int32_t interval_ = 1000;
  bool enabled_ = false;
};

namespace basTimer {

// Registers a running timer on this thread; errors (a duplicate id) are ignored.
void AddTimer(const std::shared_ptr<cTimer>& timer, UINT_PTR timer_id);
// Removes an entry; errors (no such id) are ignored.
void RemoveTimer(UINT_PTR timer_id);
// The platform's callback: raises Timer of the registered object; ticks with a
// window or an unknown id are ignored (the platform timer keeps running).
void CALLBACK TimerProc(HWND window, UINT message, UINT_PTR timer_id, DWORD system_time);

}  // namespace basTimer
