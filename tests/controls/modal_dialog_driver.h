// Drives the modal dialogs of the test's own thread (message boxes, the
// common dialogs) through real messages: while the dialog's modal loop runs,
// a thread timer of the test runs a step on each tick; the step finds the
// dialog, reads it and presses its buttons. Nothing sleeps: the step waits on
// the dialog's states. A dialog still open at the give-up point is ended, so
// a failing test fails instead of hanging.
#pragma once
#include <windows.h>
// after windows.h
#include <commdlg.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/gui_support.h"

namespace dialog_driver {

inline BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM list) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (std::wstring_view(cls) == L"#32770" && IsWindowVisible(hwnd))
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

// The visible dialog windows (class "#32770") of this thread, the topmost first.
inline std::vector<HWND> ThreadDialogs() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

inline std::wstring WindowText(HWND hwnd) {
  if (!hwnd) return L"";
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// The visible dialog of this thread with this title; nullptr when none.
inline HWND DialogTitled(const std::wstring& title) {
  for (HWND d : ThreadDialogs())
    if (WindowText(d) == title) return d;
  return nullptr;
}

// Moves a dialog to the lower right of the screen, clear of the demo pages
// that other tests take pictures of at the same time.
inline void MoveAside(HWND dialog) {
  SetWindowPos(dialog, nullptr, 660, 560, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Clicks a control of a dialog with the mouse (button down and up at its centre).
inline bool Press(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  RECT rc;
  GetClientRect(control, &rc);
  testing_support::PostClick(control, rc.right / 2, rc.bottom / 2);
  return true;
}

// One step of answering this thread's open-file dialog: first into the
// folder (given with its trailing "\", typed and confirmed), then the names
// ("\"a.exe\" \"b.dll\"") typed and confirmed; true once the names went in.
inline bool AnswerOpenFiles(const std::wstring& folder, const std::wstring& names) {
  auto dialogs = ThreadDialogs();
  if (dialogs.empty()) return false;
  HWND dialog = dialogs[0];
  MoveAside(dialog);
  HWND field = GetDlgItem(dialog, 0x47C);         // cmb13
  if (!field) field = GetDlgItem(dialog, 0x480);  // edt1
  if (!field) return false;
  wchar_t now[MAX_PATH] = {};
  SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(now));
  std::wstring here = now;
  if (!here.empty() && here.back() != L'\\') here += L'\\';
  const bool there = _wcsicmp(here.c_str(), folder.c_str()) == 0;
  SetWindowTextW(field, there ? names.c_str() : folder.c_str());
  Press(dialog, IDOK);
  return there;
}

// Runs step on every tick of a thread timer until it answers true. A dialog
// of this thread still open give_up_ms after the start is ended with
// IDCANCEL and gave_up() turns true.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<bool()> step, UINT period_ms = 25, DWORD give_up_ms = 30000)
      : step_(std::move(step)), deadline_(GetTickCount64() + give_up_ms) {
    timer_ = SetTimer(nullptr, 0, period_ms, Tick);
    Drivers()[timer_] = this;
  }
  ~ModalDriver() { Stop(); }
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  bool done() const { return done_; }
  bool gave_up() const { return gave_up_; }
  void Stop() {
    if (!timer_) return;
    KillTimer(nullptr, timer_);
    Drivers().erase(timer_);
    timer_ = 0;
  }

 private:
  static std::map<UINT_PTR, ModalDriver*>& Drivers() {
    thread_local std::map<UINT_PTR, ModalDriver*> drivers;
    return drivers;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    auto found = Drivers().find(id);
    if (found == Drivers().end()) return;
    ModalDriver& d = *found->second;
    if (d.running_) return;  // the step opened a modal loop of its own
    d.running_ = true;
    const bool finished = d.step_();
    d.running_ = false;
    if (finished) {
      d.done_ = true;
      d.Stop();
    } else if (GetTickCount64() > d.deadline_) {
      d.gave_up_ = true;
      for (HWND dialog : ThreadDialogs()) EndDialog(dialog, IDCANCEL);
    }
  }

  std::function<bool()> step_;
  ULONGLONG deadline_;
  UINT_PTR timer_ = 0;
  bool running_ = false;
  bool done_ = false;
  bool gave_up_ = false;
};

}  // namespace dialog_driver
