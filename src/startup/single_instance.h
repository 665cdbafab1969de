// One interactive instance at a time: the first start owns a named mutex and
// marks its main window with a window property; a later start finds that
// window, brings it forward and hands it its argument text in WM_COPYDATA.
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
// Creates the mutex; false (and the new handle closed) when it already existed.
bool IsFirstInstance(std::wstring_view suffix);
void ReleaseInstanceMutex();
void TagMainWindow(void* hwnd);
bool IsTaggedMainWindow(void* hwnd);
// The first top-level window marked as the main window, or nullptr.
void* FindPrevInstanceWindow();
void ActivateWindow(void* hwnd);
void RestoreWindow(void* hwnd);
// Brings the running instance forward and hands it this process's arguments,
// naming a window of its own as the sender (WM_COPYDATA's wParam). True when
// a marked window was found.
bool ActivatePrevInstance(const std::wstring& arguments);
// The receiver's test of the hand-over's sender window: a process other than
// this one, of the same user and session, running this program's file or the
// program folder's "Korvanta.exe" (the file a safe-start copy is made from).
// False with the reason in refusal otherwise.
bool IsOwnHandOverSender(void* sender_window, std::wstring& refusal);
#endif

}  // namespace basDefender
