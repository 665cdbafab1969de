// The bindings of the tray icon (cSystray) to its hidden window and balloon
// timer. A window binding calls an owner handler before and after the
// window's previous procedure for the messages of its two tables; it stands on
// the one subclassing core (through cEasySubclass_v1), so no executable memory
// is made. Timer callbacks reach their object through a timer-id map.
//
// The message tables (32 words each, a count of 0 matches nothing, -1 every
// message) are portable and tested natively; the rest is Win32 only. Thunk
// errors are reported with ReportThunkError: a message box "Error in
// <class>.<routine>" and an entry in the application event log.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>
#endif

namespace controls {

// Every message (the count word -1).
constexpr uint32_t kAllMessages = 0xFFFFFFFF;

// One table of a window binding: a count word and 32 message words.
class ThunkMessageTable {
 public:
  static constexpr int32_t kEntries = 32;

  enum class Outcome { kDone, kOverflow, kNotFound };
  // zAddMsg: -1 sets the count to -1; a full table refuses; a zero word takes
  // the message; a word equal to it ends the call; else it is appended.
  Outcome zAddMsg(uint32_t message);
  // zDelMsg: -1 sets the count to 0; else the first equal word becomes 0 (the
  // count stays, so the zero word then matches the null message).
  Outcome zDelMsg(uint32_t message);
  bool Matches(uint32_t message) const;
  int32_t Count() const { return count_; }
  void Clear() { count_ = 0; }

  static std::wstring OverflowText();
  static std::wstring NotFoundText(uint32_t message);  // "Message &H<hex> not found in table"

 private:
  int32_t count_ = 0;
  std::array<uint32_t, kEntries> words_{};
};

#ifdef _WIN32

// Thunk errors: an application event-log entry "<class>.<routine>: <text>"
// and a message box with the text and ".", an exclamation icon and the
// title "Error in <class>.<routine>".
void ReportThunkError(const std::wstring& class_name, const std::wstring& routine,
                      const std::wstring& text);
// Replaces the box and the log entry with a call (the title and the text as
// the box would show them), for tests of the reports; an empty function puts
// the box back. Answers the one it replaced.
using ThunkErrorReporter = std::function<void(const std::wstring& title, const std::wstring& text)>;
ThunkErrorReporter SetThunkErrorReporter(ThunkErrorReporter reporter);

// The window bindings and timer callbacks of one owner object.
class TrayThunks {
 public:
  // The handler's arguments after the owner: before flag, handled flag,
  // result, window, message, wParam, lParam, user value.
  using Handler = std::function<void(bool bBefore, bool& bHandled, LRESULT& lReturn, HWND hWnd,
                                     UINT uMsg, WPARAM wParam, LPARAM lParam, LONG_PTR& lParamUser)>;
  using TimerHandler = std::function<void(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime)>;

  // The owner's class name, for error reports.
  explicit TrayThunks(std::wstring class_name) : class_name_(std::move(class_name)) {}
  ~TrayThunks();
  TrayThunks(const TrayThunks&) = delete;
  TrayThunks& operator=(const TrayThunks&) = delete;

  // Binds the window to the handler. The checks, each reported when it fails:
  // the window exists, belongs to this process, the handler is set, the
  // window is not bound yet, the window takes the hook. bWide is kept for
  // callers: the core hooks ANSI and Unicode windows alike.
  bool ssc_Subclass(HWND lng_hWnd, LONG_PTR lParamUser, Handler handler, bool bWide = false);
  // Adds or deletes a message for a bound window: timing 1 the before table,
  // 2 the after table, 3 both.
  void ssc_AddMsg(HWND lng_hWnd, uint32_t uMsg, int32_t When);
  void ssc_DelMsg(HWND lng_hWnd, uint32_t uMsg, int32_t When);
  // Releases one binding (also while the window is inside a message: the
  // hook goes once the outermost message returns); false when not bound.
  bool ssc_UnSubclass(HWND lng_hWnd);
  // Releases every binding, from the last made to the first.
  void ssc_Terminate();

  // A timer of a window whose ticks call the handler (SetTimer with a
  // callback of this object); the platform's answer.
  UINT_PTR SetCallbackTimer(HWND hWnd, UINT_PTR idEvent, UINT uElapse, TimerHandler handler);
  void KillCallbackTimer(HWND hWnd, UINT_PTR idEvent);
  // Kills every timer of this object.
  void FreeCallbacks();

  bool IsBound(HWND hWnd) const;

 private:
  struct Binding;
  // zMap_VFunction: the binding of a window; reports a missing one.
  Binding* zMap_VFunction(HWND hWnd);
  static void CALLBACK TimerThunk(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);

  std::wstring class_name_;
  std::vector<std::shared_ptr<Binding>> bindings_;  // in the order they were made
  std::vector<std::pair<HWND, UINT_PTR>> timers_;
};

#endif

}  // namespace controls
