// Input as a user gives it: xdotool clicks, drags and keys on the Xvfb
// display that Wine draws on. The window is made topmost and brought to the
// front first, and the input waits until it is shown and in front, so a
// window another program opens meanwhile does not take the input.
//
// Each xdotool run is waited for: Wine hands a host program back without a
// process handle, so the run ends by writing xdotool's exit code to a file
// of its own folder, and the test waits on that file. Two things make the
// wait work under Wine. Without them a link clicked right after its message
// box heard no click: the pointer's move onto the link, still unread when
// the click's run began, was read with the click's moves, Wine kept the last
// of them only (back where it knew the pointer to be: no move at all), and
// the link, not hovered, let the press go.
// - Before xdotool starts, the thread lets its display connection send what
//   it holds (a window destroyed, raised or focused reaches the display
//   before the input) and take in what the display sent (the events of the
//   run before become the thread's messages, in their order).
// - While it waits, the thread goes on taking in the display's events as
//   they come, turning them into queued messages. It dispatches none of
//   them (only messages another thread sends, or Wine's own focus changes,
//   are handled): keys and clicks reach the test's own loop afterwards (a
//   page's frame hands keys to the page first), and a click that opens a
//   modal loop (a message box) runs it when the test pumps, not in the wait.
// xdotool waits on the display only, never on this thread; keys to another
// program's window are still given unwaited (RunUnwaited says why).
// The test still judges the input by the state it leads to.
// Windows builds under Wine only.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/clipboard.h"
#include "foundation/os.h"
#include "support/gui_support.h"
#include "support/test_support.h"

namespace xdo {

namespace detail {

// Lets the display connection send and take in, handling no message: a
// look at a message number nobody posts (Wine reads the display first, and
// the look counts as seen, so the next wait waits for new input only).
inline void TakeInDisplay() {
  MSG msg;
  PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_APP + 0x3F00, WM_APP + 0x3F00, PM_NOREMOVE);
}

inline std::string ReadSmall(const std::wstring& path) {
  const auto bytes = os::ReadFile(path);
  std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Starts a host program with standard handles of its own: handed the test
// program's, it sometimes left the test program's output lost (whole runs
// printed nothing after their first click). False, said on the error
// stream, when it did not start.
inline bool StartHost(const std::string& posix_path, std::wstring command) {
  if (testing_support::StartHostProgram(posix_path, std::move(command), true)) return true;
  std::fprintf(stderr, "%s not started (error %lu)\n", posix_path.c_str(), GetLastError());
  return false;
}

}  // namespace detail

// Runs a shell line of xdotool commands on the host and waits for it to end
// (at most 60 s); true when it ended with success. A failure is printed with
// what xdotool said.
inline bool RunLine(const std::wstring& line) {
  static unsigned runs = 0;
  // The folder is made here, never reused: one left by an earlier program is
  // passed over.
  std::string folder;
  std::wstring folder_path;
  for (int tries = 0; tries < 100; ++tries) {
    folder = testing_support::HostScratchName("xdo") + "_" + std::to_string(++runs);
    folder_path = testing_support::FromHostPath(folder);
    if (CreateDirectoryW(folder_path.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  const std::wstring done_path = folder_path + L"\\done", said_path = folder_path + L"\\said";
  DeleteFileW(done_path.c_str());
  const std::wstring wfolder(folder.begin(), folder.end());
  // The code is written beside and then renamed, so the file appears whole.
  std::wstring command = L"sh -c \"{ " + line + L"; } >/dev/null 2>" + wfolder +
                         L"/said; echo $? >" + wfolder + L"/code; mv -f " + wfolder + L"/code " +
                         wfolder + L"/done\"";
  // A change of the folder wakes the wait (it also looks every 50 ms).
  HANDLE change = FindFirstChangeNotificationW(folder_path.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
  detail::TakeInDisplay();
  const bool started = detail::StartHost("/bin/sh", command);
  auto clean = [&] {
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    DeleteFileW(done_path.c_str());
    DeleteFileW(said_path.c_str());
    DeleteFileW((folder_path + L"\\code").c_str());
    RemoveDirectoryW(folder_path.c_str());
  };
  if (!started) {
    clean();
    return false;
  }
  const ULONGLONG end = GetTickCount64() + 60000;
  bool ended = false;
  for (;;) {
    detail::TakeInDisplay();
    if ((ended = GetFileAttributesW(done_path.c_str()) != INVALID_FILE_ATTRIBUTES)) break;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) break;
    const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(end - now, 50));
    if (change != INVALID_HANDLE_VALUE) {
      if (MsgWaitForMultipleObjects(1, &change, FALSE, wait, QS_ALLINPUT) == WAIT_OBJECT_0)
        FindNextChangeNotification(change);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
  }
  detail::TakeInDisplay();
  const std::string code = ended ? detail::ReadSmall(done_path) : "";
  const std::string said = detail::ReadSmall(said_path);
  clean();
  if (!ended) {
    std::fprintf(stderr, "xdotool did not end in 60 s: %ls\n", line.c_str());
    return false;
  }
  if (code != "0") {
    std::fprintf(stderr, "%ls ended with %s: %s\n", line.c_str(), code.c_str(),
                 said.c_str());
    return false;
  }
  return true;
}

// Runs xdotool with the arguments (as RunLine).
inline bool Run(const std::wstring& arguments) { return RunLine(L"xdotool " + arguments); }

// Starts xdotool with the arguments and returns at once; true when it was
// started. For keys to another program's window only (KeyUnwaited): given
// waited (the X focus set, then the keys), the real program's hot keys were
// lost now and then and its X window was once left unmapped after a key;
// the cause was not found. Unwaited, the runs are in no order: the test
// waits on the state the input leads to and gives a lost key again.
inline bool RunUnwaited(const std::wstring& arguments) {
  return detail::StartHost("/usr/bin/xdotool", L"xdotool " + arguments);
}

// How long input waits for a window to be ready: long enough for a loaded
// two-core machine; a ready window does not wait at all.
constexpr DWORD kReadyLimitMs = 30000;

// Topmost and in front; waits (messages dispatched, at most kReadyLimitMs)
// until the window is shown and its top-level window is the foreground
// window, since input sent earlier goes to whatever the display showed there.
inline void BringToFront(HWND hwnd) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  SetWindowPos(root, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(root);
  testing_support::PumpUntil(
      [&] { return IsWindowVisible(hwnd) && GetForegroundWindow() == root; }, kReadyLimitMs);
}

inline POINT ScreenPoint(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  return pt;
}

inline std::wstring Xy(POINT pt) { return std::to_wstring(pt.x) + L" " + std::to_wstring(pt.y); }

// The pointer to a screen point and waited for there. "mousemove --sync"
// waits for the pointer to leave where it is, so a move to the point it is
// already at (the OK buttons of two pages shown one after the other) waits
// 15 s and fails, and the click chained to it never comes: the pointer
// first goes to a point beside it.
inline std::wstring MoveTo(POINT pt) {
  return L"mousemove " + Xy({pt.x + 1, pt.y}) + L" mousemove --sync " + Xy(pt);
}

// A left click at a point of the window's client area.
inline bool Click(HWND hwnd, int x, int y) {
  BringToFront(hwnd);
  return Run(MoveTo(ScreenPoint(hwnd, x, y)) + L" click 1");
}

// A click at the middle of a child window.
inline bool ClickCentre(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return Click(hwnd, rc.right / 2, rc.bottom / 2);
}

// Presses the left button at one point, moves to another and lets go.
inline bool Drag(HWND hwnd, POINT from, POINT to) {
  BringToFront(hwnd);
  return Run(MoveTo(ScreenPoint(hwnd, from.x, from.y)) + L" mousedown 1" +
             L" mousemove --sync " + Xy(ScreenPoint(hwnd, (from.x + to.x) / 2, (from.y + to.y) / 2)) +
             L" mousemove --sync " + Xy(ScreenPoint(hwnd, to.x, to.y)) + L" mouseup 1");
}

// The X window Wine draws a top-level window in (0 when Wine names none).
inline unsigned long long XWindowOf(HWND hwnd) {
  return reinterpret_cast<unsigned long long>(
      GetPropW(GetAncestor(hwnd, GA_ROOT), L"__wine_x11_whole_window"));
}

// The display's input focus on the window's top-level X window, waited for
// (at most 20 s). Set only when it is elsewhere: X announces a focus set
// again as a focus lost and taken, and the program may let keys that come
// right after go while it handles that. The focus is read as X has it
// ("-f"): without it xdotool looks for a managed client window, which the
// test program's own windows are not, and answers another. A window X does
// not show yet refuses the focus, so the set is tried again until X reports it.
inline bool FocusX(HWND hwnd) {
  const unsigned long long x_window = XWindowOf(hwnd);
  if (!x_window) return true;  // keys go to the focus Wine gave it
  const std::wstring id = std::to_wstring(x_window);
  // No double quotes: the line is one quoted argument of sh.
  return RunLine(L"end=$(($(date +%s) + 20)); until [ $(xdotool getwindowfocus -f) = " + id +
                 L" ]; do [ $(date +%s) -ge $end ] && exit 1; xdotool windowfocus " + id +
                 L" 2>/dev/null; sleep 0.05; done");
}

// Makes keys from the display reach hwnd, and waits (at most kReadyLimitMs) until they
// would: its top-level window in front and the foreground window, the
// display's input focus on it, and the thread's focus on hwnd or a window
// inside it (set to hwnd when it is elsewhere). Windows read the keys of
// the focus window only, and a key that comes while X moves its focus is
// lost. False, with what was not reached on the error stream, otherwise.
inline bool ReadyForKeys(HWND hwnd) {
  const HWND root = GetAncestor(hwnd, GA_ROOT);
  const auto focus_inside = [hwnd] {
    const HWND focus = GetFocus();
    return focus && (focus == hwnd || IsChild(hwnd, focus));
  };
  const auto ready = [&] { return IsWindowVisible(hwnd) && GetForegroundWindow() == root && focus_inside(); };
  BringToFront(hwnd);
  if (!focus_inside()) SetFocus(hwnd);
  const bool x_focus = FocusX(hwnd);
  // X's focus change comes back as Wine's focus messages: let them be handled.
  if (!focus_inside()) SetFocus(hwnd);
  if (testing_support::PumpUntil(ready, kReadyLimitMs) && x_focus) return true;
  wchar_t cls[64] = L"";
  GetClassNameW(GetForegroundWindow(), cls, 64);
  std::fprintf(stderr,
               "keys would not reach the window: shown %d, foreground %s (%ls), focus inside %d, "
               "display focus %s\n",
               IsWindowVisible(hwnd) ? 1 : 0, GetForegroundWindow() == root ? "it" : "another",
               cls, focus_inside() ? 1 : 0, x_focus ? "on it" : "elsewhere");
  return false;
}

// Key names as xdotool takes them ("F6", "ctrl+f", "Return"), given once
// the window is ready for them (ReadyForKeys).
inline bool Key(HWND hwnd, const std::wstring& keys) {
  return ReadyForKeys(hwnd) && Run(L"key " + keys);
}

// Keys to another program's window, unwaited (see RunUnwaited).
inline bool KeyUnwaited(HWND hwnd, const std::wstring& keys) {
  BringToFront(hwnd);
  if (const unsigned long long x_window = XWindowOf(hwnd))
    RunUnwaited(L"windowfocus " + std::to_wstring(x_window));
  return RunUnwaited(L"key " + keys);
}

namespace detail {

// Whether a key other than a modifier came down into the thread while it
// lives (a keyboard hook of the thread, asked before the windows' own
// hooks, which may eat the key).
class KeySeen {
 public:
  KeySeen() {
    current_ = this;
    hook_ = SetWindowsHookExW(WH_KEYBOARD, Proc, nullptr, GetCurrentThreadId());
  }
  ~KeySeen() {
    if (hook_) UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  KeySeen(const KeySeen&) = delete;
  KeySeen& operator=(const KeySeen&) = delete;
  bool seen() const { return seen_; }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wp, LPARAM lp) {
    const bool down = (lp & 0x80000000) == 0;
    if (code >= 0 && down && current_ && wp != VK_CONTROL && wp != VK_SHIFT && wp != VK_MENU)
      current_->seen_ = true;
    return CallNextHookEx(nullptr, code, wp, lp);
  }
  static inline KeySeen* current_ = nullptr;
  HHOOK hook_ = nullptr;
  bool seen_ = false;
};

}  // namespace detail

// Keys (xdotool's "key" arguments: "F2", "shift+r r") given with the
// modifiers ("ctrl", "ctrl+shift"; none when empty) held, answered by
// done(), which pump (the test's own loop: a page's frame, or a wait on
// another program) waits for. The window is made ready for keys first
// (ReadyForKeys). The modifiers go down on the display before the keys and
// come up only after the pump: the window reads the modifiers as the
// keyboard has them when it handles the key, and since a run is waited for,
// keys given with their modifiers in one run would reach a window of the
// test's thread with them up already.
// X loses a key now and then in a focus change nothing here can see; keys
// none of which came into the thread are given again (three times at most).
// Keys that came and did not lead to done() are a failure of the window,
// said on the error stream.
inline bool HeldUntil(HWND hwnd, const std::wstring& modifiers, const std::wstring& keys,
                      const std::function<bool(const std::function<bool()>&)>& pump,
                      const std::function<bool()>& done) {
  const std::wstring named = modifiers.empty() ? keys : modifiers + L"+" + keys;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!ReadyForKeys(hwnd)) return false;
    detail::KeySeen seen;
    if (!modifiers.empty() && !Run(L"keydown " + modifiers)) return false;
    const bool answered = Run(L"key " + keys) && pump(done);
    if (!modifiers.empty()) Run(L"keyup " + modifiers);
    if (answered) return true;
    if (seen.seen()) {
      std::fprintf(stderr, "%ls came to the window and did not lead to the state waited for\n",
                   named.c_str());
      return false;
    }
    std::fprintf(stderr, "%ls never came to the window; given again\n", named.c_str());
  }
  return false;
}

// A key or chord ("F2", "ctrl+h", "ctrl+shift+v") answered by done(), its
// modifiers held until then (HeldUntil).
inline bool ChordUntil(HWND hwnd, const std::wstring& chord,
                       const std::function<bool(const std::function<bool()>&)>& pump,
                       const std::function<bool()>& done) {
  const size_t plus = chord.rfind(L'+');
  if (plus == std::wstring::npos) return HeldUntil(hwnd, L"", chord, pump, done);
  return HeldUntil(hwnd, chord.substr(0, plus), chord.substr(plus + 1), pump, done);
}

// Puts a file list on the clipboard, owned by `owner`, and waits (messages
// handled, at most 5 s) until the clipboard can be opened and gives the list
// back, as a paste reads it. Wine's clipboard keeper (explorer) takes a new
// content in for the display in its own time, holding the clipboard open
// meanwhile; a paste that finds it open reads nothing. False, said on the
// error stream, otherwise.
inline bool PutFilesOnClipboard(HWND owner, const std::vector<std::wstring>& files) {
  {
    cCustomClipboard clipboard;
    if (!clipboard.ClipboardOpen(owner)) {
      std::fprintf(stderr, "the clipboard could not be opened\n");
      return false;
    }
    clipboard.ClearClipboard();
    const bool set = clipboard.SetFileList(files);
    clipboard.ClipboardClose();
    if (!set) {
      std::fprintf(stderr, "the file list was not put on the clipboard\n");
      return false;
    }
  }
  const auto gives_list = [&] {
    cCustomClipboard clipboard;
    if (!clipboard.ClipboardOpen(owner)) return false;
    std::vector<std::wstring> read;
    int32_t count = 0;
    const bool ok = clipboard.GetFileList(read, count) && read == files;
    clipboard.ClipboardClose();
    return ok;
  };
  if (testing_support::PumpUntil(gives_list, 5000)) return true;
  std::fprintf(stderr, "the clipboard does not give back the file list put on it\n");
  return false;
}

}  // namespace xdo
