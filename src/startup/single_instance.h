// One interactive instance at a time: the first start owns a named mutex and
// marks its main window with a window property; a later start finds that
// window, brings it forward and hands it its argument text in WM_COPYDATA.
// An instance that is ending keeps the mutex to its last moment and marks its
// window as ending: a later start then waits for its end and runs itself,
// rather than handing its line to a program about to go.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace basDefender {

// "Korvanta" + suffix + "_APPLICATION_MUTEX".
std::wstring InstanceMutexName(std::wstring_view suffix);
inline constexpr wchar_t kInstanceWindowProperty[] = L"Korvanta_APPLICATION";
inline constexpr uint32_t kHandOverMessage = 74;  // WM_COPYDATA

// The window property's values: the running main window, and one whose
// program is ending (its close asked or decided).
inline constexpr intptr_t kMainWindowRunning = 1;
inline constexpr intptr_t kMainWindowEnding = 2;
// The main window's answer to a hand-over it refuses because its program is
// ending (0 is a hand-over taken, or ignored as from another program).
inline constexpr intptr_t kHandOverEnding = 2;

// The largest argument text handed over or accepted, in code-page-936 bytes.
inline constexpr size_t kMaxHandOverBytes = 32 * 1024;

// The bytes the sender puts behind cbData: the argument text in code page 936
// without terminator (empty for an empty text). Nothing when the text is
// longer than kMaxHandOverBytes.
std::optional<std::string> HandOverBytes(std::wstring_view arguments);
// The receiver's side: the text of cbData bytes; nothing for a count below 1
// (show the window) or above kMaxHandOverBytes (refused).
std::optional<std::wstring> ReceivedHandOverText(const void* data, int64_t byteCount);
// The "/Scan=" value of a handed-over text, by the command line's own rules.
std::wstring HandedOverScanTarget(std::wstring_view text);

#ifdef _WIN32
// Takes the mutex: true when this process owns it now. A mutex another
// process owns answers false; one that exists but that nobody owns (its owner
// let it go or ended while another start was looking at it) is taken.
bool IsFirstInstance(std::wstring_view suffix);
// Lets the mutex go (owned and then closed), so that a start that follows
// becomes the first instance at once.
void ReleaseInstanceMutex();
void TagMainWindow(void* hwnd);
bool IsTaggedMainWindow(void* hwnd);
// The main window's mark while its program is ending (ending true), or back
// to the running mark when the close was called off.
void SetMainWindowEnding(void* hwnd, bool ending);
// The first top-level window marked as the main window, running or ending,
// or nullptr.
void* FindPrevInstanceWindow();
void ActivateWindow(void* hwnd);
void RestoreWindow(void* hwnd);

enum class HandOverResult {
  kNoWindow,    // no marked window: an instance is starting (or none runs)
  kHandedOver,  // brought forward, the arguments handed over
  kEnding       // the instance is ending: nothing handed over
};
// Brings the running instance forward and hands it this process's arguments,
// naming a window of its own as the sender (WM_COPYDATA's wParam). An ending
// instance is neither brought forward nor given anything.
HandOverResult ActivatePrevInstance(const std::wstring& arguments);

enum class LaterStart {
  kHandedOver,  // the running instance took the arguments
  kNoWindow,    // an instance is starting: it has no window to hand over to
  kTaken,       // the ending instance ended: this process owns the mutex now
  kStillEnding  // the ending instance did not end within the wait
};
// A later start (IsFirstInstance was false): hands the arguments over, or,
// when the instance is ending, waits for its end (at most wait_ms) and takes
// the mutex, so that this start runs itself.
LaterStart HandOverOrWaitForEnd(const std::wstring& arguments, uint32_t wait_ms);
// The receiver's test of the hand-over's sender window: a process other than
// this one, of the same user and session, running this program's file or the
// program folder's "Korvanta.exe" (the file a safe-start copy is made from).
// False with the reason in refusal otherwise.
bool IsOwnHandOverSender(void* sender_window, std::wstring& refusal);
#endif

}  // namespace basDefender
