/*
 * Connects windows and timers to the handlers of an owner object. A bound window's hook passes
 * each message to its Binding, whose two tables decide whether the handler runs before or after
 * the window's own procedure. Timer ticks arrive at one static callback, which finds the handler
 * in a table kept per thread. Handlers may release their own binding or timer while they run, so
 * the calling code holds a copy or a shared reference. Timers therefore have to be set and killed
 * on the same thread.
 */
#include <map>
#include <utility>

#include "controls/tray/tray_icon_thunks.h"
#include "controls/base/control_error.h"
#include "controls/subclass/easy_subclass.h"
#include "controls/subclass/subclass_thunk.h"

namespace controls {

namespace {
ThunkErrorReporter thunk_error_reporter;
}  // namespace

ThunkErrorReporter SetThunkErrorReporter(ThunkErrorReporter reporter) {
  // After the swap the parameter holds the previous reporter, which is what the caller needs to
  // put it back later.
  std::swap(thunk_error_reporter, reporter);
  return reporter;
}

void ReportThunkError(const std::wstring& class_name, const std::wstring& routine,
                      const std::wstring& text) {
  const std::wstring where = class_name + L"." + routine;
  if (thunk_error_reporter) {
    thunk_error_reporter(L"Error in " + where, text + L".");
    return;
  }
  // The log entry is optional: without an event source the message box still appears.
  if (HANDLE source = RegisterEventSourceW(nullptr, os::ProgramFileTitle().c_str())) {
    const std::wstring entry = where + L": " + text;
    const wchar_t* strings[] = {entry.c_str()};
    ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
  }
  MessageBoxW(nullptr, (text + L".").c_str(), (L"Error in " + where).c_str(),
              MB_OK | MB_ICONEXCLAMATION);
}

// One window binding: its tables, and the sink that the window's hook calls.
struct TrayThunks::Binding : ISubclassingSink {
  HWND hwnd = nullptr;
  LONG_PTR user = 0;
  Handler handler;
  ThunkMessageTable before, after;
  cEasySubclass_v1 hook;

  void Before(bool& bHandled, LRESULT& lReturn, HWND& hWnd, UINT& uMsg, WPARAM& wParam,
              LPARAM& lParam) override {
    if (!before.Matches(uMsg)) return;
    Handler keep = handler;  // the handler may release this binding
    keep(true, bHandled, lReturn, hWnd, uMsg, wParam, lParam, user);
    // The window's own procedure always sees its destruction.
    if (uMsg == WM_DESTROY) bHandled = false;
  }
  void After(LRESULT& lReturn, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (!after.Matches(uMsg)) return;
    // Copied for the same reason as in Before: a release inside the call must not destroy the
    // function that is running.
    Handler keep = handler;
    // The window's procedure has already run, so what the handler writes to this flag is dropped.
    bool handled = false;
    keep(false, handled, lReturn, hWnd, uMsg, wParam, lParam, user);
  }
};

namespace {

// The running callback timers of this thread, by window and identifier.
// Never destroyed: a program-wide tray icon ended at exit still frees its
// timers in it.
using TimerKey = std::pair<HWND, UINT_PTR>;
using TimerTable = std::map<TimerKey, std::shared_ptr<TrayThunks::TimerHandler>>;
TimerTable& CallbackTimers() {
  thread_local auto* timers = new TimerTable;
  return *timers;
}

}  // namespace

// Timers end before the bindings, so no tick can reach the owner's handler once its windows are
// released.
TrayThunks::~TrayThunks() {
  FreeCallbacks();
  ssc_Terminate();
}

bool TrayThunks::ssc_Subclass(HWND lng_hWnd, LONG_PTR lParamUser, Handler handler, bool bWide) {
  (void)bWide;
  auto fail = [&](const std::wstring& text) {
    ReportThunkError(class_name_, L"ssc_Subclass", text);
    return false;
  };
  // The checks run before anything is created, so a failed one leaves the object as it was.
  // IsWindow comes first because the process lookup needs a valid handle.
  if (!IsWindow(lng_hWnd)) return fail(L"Invalid window handle");
  DWORD process = 0;
  GetWindowThreadProcessId(lng_hWnd, &process);
  if (process != GetCurrentProcessId()) return fail(L"Window handle belongs to another process");
  if (!handler) return fail(L"Callback method not found");
  if (IsBound(lng_hWnd)) return fail(L"Window handle is already subclassed");
  auto binding = std::make_shared<Binding>();
  binding->hwnd = lng_hWnd;
  binding->user = lParamUser;
  binding->handler = std::move(handler);
  // The hook holds the binding too, so a release inside one of its
  // messages frees it once that message has returned.
  SetLastError(0);
  if (!binding->hook.Subclass(lng_hWnd, binding))
    return fail(L"SetWindowLong failed, error #" + std::to_wstring(GetLastError()));
  // The tables choose the messages.
  binding->hook.AddBeforeMsgs({ALL_MESSAGES});
  // The hook lets everything through, but both tables start with a count of 0, so the handler
  // hears nothing until ssc_AddMsg names a message.
  binding->hook.AddAfterMsgs({ALL_MESSAGES});
  bindings_.push_back(std::move(binding));
  return true;
}

bool TrayThunks::IsBound(HWND hWnd) const {
  for (const auto& b : bindings_)
    if (b->hwnd == hWnd) return true;
  return false;
}

// Two kinds of miss are reported: no bindings at all, and no binding for this handle. A binding
// whose hook has lost its window gives nullptr silently, so adding or deleting messages after the
// window's end does nothing.
TrayThunks::Binding* TrayThunks::zMap_VFunction(HWND hWnd) {
  if (bindings_.empty()) {
    ReportThunkError(class_name_, L"zMap_VFunction", L"Thunk hasn't been initialized");
    return nullptr;
  }
  for (const auto& b : bindings_)
    if (b->hwnd == hWnd) return b->hook.hwnd() ? b.get() : nullptr;  // gone with its window
  ReportThunkError(class_name_, L"zMap_VFunction",
                   L"Thunk type for ID of " +
                       std::to_wstring(static_cast<long long>(reinterpret_cast<intptr_t>(hWnd))) +
                       L" does not exist");
  return nullptr;
}

void TrayThunks::ssc_AddMsg(HWND lng_hWnd, uint32_t uMsg, int32_t When) {
  Binding* b = zMap_VFunction(lng_hWnd);
  if (!b) return;
  // When is read as two bits: 1 picks the before table, 2 the after table, and 3 has both bits. A
  // value of 2 gives {nullptr, &b->after}, and the null entry is skipped.
  for (ThunkMessageTable* table : {(When & 1) ? &b->before : nullptr, (When & 2) ? &b->after : nullptr})
    if (table && table->zAddMsg(uMsg) == ThunkMessageTable::Outcome::kOverflow)
      ReportThunkError(class_name_, L"zAddMsg", ThunkMessageTable::OverflowText());
}

void TrayThunks::ssc_DelMsg(HWND lng_hWnd, uint32_t uMsg, int32_t When) {
  Binding* b = zMap_VFunction(lng_hWnd);
  if (!b) return;
  for (ThunkMessageTable* table : {(When & 1) ? &b->before : nullptr, (When & 2) ? &b->after : nullptr})
    if (table && table->zDelMsg(uMsg) == ThunkMessageTable::Outcome::kNotFound)
      ReportThunkError(class_name_, L"zDelMsg", ThunkMessageTable::NotFoundText(uMsg));
}

// The tables are emptied before the hook is released, so a message still on its way through the
// hook matches nothing and the handler is not called again. Erasing then drops this object's
// reference to the binding. The erase invalidates the iterator, which is why the function returns
// at once.
bool TrayThunks::ssc_UnSubclass(HWND lng_hWnd) {
  for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
    if ((*it)->hwnd != lng_hWnd) continue;
    (*it)->before.Clear();
    (*it)->after.Clear();
    (*it)->hook.Unsubclass();
    bindings_.erase(it);
    return true;
  }
  return false;
}

// Each pass removes one binding, so the loop ends. ssc_Subclass refuses a window that is already
// bound, so looking up the last handle finds exactly the last binding.
void TrayThunks::ssc_Terminate() {
  while (!bindings_.empty()) ssc_UnSubclass(bindings_.back()->hwnd);
}

UINT_PTR TrayThunks::SetCallbackTimer(HWND hWnd, UINT_PTR idEvent, UINT uElapse,
                                      TimerHandler handler) {
  const UINT_PTR id = SetTimer(hWnd, idEvent, uElapse, TimerThunk);
  // On failure neither the thread's table nor this object's list has been touched.
  if (!id) return 0;
  // A timer of a window keeps the identifier it was given; one of no window gets a new one.
  const TimerKey key{hWnd, hWnd ? idEvent : id};
  // Setting a timer again with the same window and identifier replaces its handler, just as
  // SetTimer replaces the timer itself. The list then keeps its single entry for the key.
  CallbackTimers()[key] = std::make_shared<TimerHandler>(std::move(handler));
  if (std::find(timers_.begin(), timers_.end(), key) == timers_.end()) timers_.push_back(key);
  return id;
}

void TrayThunks::KillCallbackTimer(HWND hWnd, UINT_PTR idEvent) {
  const TimerKey key{hWnd, idEvent};
  auto it = std::find(timers_.begin(), timers_.end(), key);
  // Only timers set through this object are in its list, so a foreign or already killed identifier
  // is ignored and KillTimer is not called for it.
  if (it == timers_.end()) return;
  KillTimer(hWnd, idEvent);
  CallbackTimers().erase(key);
  timers_.erase(it);
}

void TrayThunks::FreeCallbacks() {
  while (!timers_.empty()) KillCallbackTimer(timers_.back().first, timers_.back().second);
}

void CALLBACK TrayThunks::TimerThunk(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime) {
  TimerTable& timers = CallbackTimers();
  auto found = timers.find({hWnd, idEvent});
  // A tick may already be queued when its timer is killed; it then finds no entry and is dropped.
  if (found == timers.end()) return;
  std::shared_ptr<TimerHandler> handler = found->second;  // the handler may kill its timer
  (*handler)(hWnd, uMsg, idEvent, dwTime);
}

}  // namespace controls
