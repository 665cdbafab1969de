#include <map>
#include <string>

#include "foundation/error_log.h"
#include "foundation/timer.h"

namespace {

using Registry = std::map<UINT_PTR, std::shared_ptr<cTimer>>;

// Window-less timers tick on the thread that started them, so each thread has
// its own registry.
Registry& Timers() {
  thread_local Registry registry;
  return registry;
}

}  // namespace

std::shared_ptr<cTimer> cTimer::Create() { return std::shared_ptr<cTimer>(new cTimer()); }

cTimer::~cTimer() {
  // Only reached once the registry let go (stopped, or the thread's registry
  // is being torn down), so there is no entry left to remove.
  if (enabled_ && timer_id_ != 0) KillTimer(nullptr, timer_id_);
}

void cTimer::Fail(int step, int32_t number, std::wstring text) {
  std::wstring d = L"CTimer component failure!\r\n\r\n" + std::to_wstring(number) + L": " + text +
                   L"\r\nOn line: " + std::to_wstring(step);
  throw errors::KorvantaError(kFailure, std::move(d), step);
}

void cTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  auto keep = shared_from_this();  // the registry may hold the last reference
  try {
    enabled_ = enabled;
    if (enabled) {
      UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(interval_), basTimer::TimerProc);
      if (id == 0) {
        // A timer that did not start must not read as running.
        DWORD code = GetLastError();
        enabled_ = false;
        Fail(20, int32_t(HRESULT_FROM_WIN32(code)),
             errors::DescribeCode(int32_t(HRESULT_FROM_WIN32(code))));
      }
      timer_id_ = id;
      basTimer::AddTimer(keep, id);
    } else {
      KillTimer(nullptr, timer_id_);
      basTimer::RemoveTimer(timer_id_);
    }
  } catch (const errors::KorvantaError&) {
    throw;
  } catch (const std::exception& e) {
    std::string w = e.what();
    Fail(30, errors::kOutOfMemory, std::wstring(w.begin(), w.end()));
  }
}

void cTimer::SetInterval(int32_t milliseconds) {
  if (milliseconds == interval_) return;
  if (milliseconds < 1) {
    SetEnabled(false);
    return;
  }
  SetEnabled(false);
  interval_ = milliseconds;
  SetEnabled(true);
}

void cTimer::RaiseTimerEvent() {
  try {
    Timer.Raise();
  } catch (...) {
    basCoreEngine::LogCaught(L"(Timer.RaiseTimerEvent)");
  }
}

namespace basTimer {

void AddTimer(const std::shared_ptr<cTimer>& timer, UINT_PTR timer_id) {
  try {
    Timers().emplace(timer_id, timer);
  } catch (...) {
  }
}

void RemoveTimer(UINT_PTR timer_id) {
  std::shared_ptr<cTimer> dropped;  // released after the map is consistent again
  try {
    auto& timers = Timers();
    auto it = timers.find(timer_id);
    if (it == timers.end()) return;
    dropped = std::move(it->second);
    timers.erase(it);
  } catch (...) {
  }
}

void CALLBACK TimerProc(HWND window, UINT, UINT_PTR timer_id, DWORD) {
  try {
    if (window != nullptr) return;
    auto& timers = Timers();
    auto it = timers.find(timer_id);
    if (it == timers.end()) return;
    std::shared_ptr<cTimer> timer = it->second;  // a handler may disable and drop it
    timer->RaiseTimerEvent();
  } catch (...) {
  }
}

}  // namespace basTimer
