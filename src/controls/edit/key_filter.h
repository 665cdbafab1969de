// Navigation keys for controls that host a window of their own. The program's
// message loop offers each WM_KEYDOWN and WM_KEYUP first to the key filter of
// the focused control (the nearest window, from the focus upwards, that has an
// InPlaceActiveObjectHook installed); a filter that answers "handled" ends the
// message. Everything else goes to dialog navigation (Tab, arrows between a
// form's controls) and then to the window.
//
//   class ucTab ... { controls::InPlaceActiveObjectHook hook_; };
//   hook_.Install(control_hwnd, controls::SendKeyDownTo(tab_hwnd, controls::kTabNavigationKeys));
//
// User-interface thread only; hooks belong to the thread that installs them.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace controls {

// Answers true when it has handled the key message.
using KeyFilter = std::function<bool(const MSG&)>;

class InPlaceActiveObjectHook {
 public:
  InPlaceActiveObjectHook() = default;
  ~InPlaceActiveObjectHook() { Remove(); }
  InPlaceActiveObjectHook(const InPlaceActiveObjectHook&) = delete;
  InPlaceActiveObjectHook& operator=(const InPlaceActiveObjectHook&) = delete;

  // The filter sees the key messages of control_window and every window inside it.
  void Install(HWND control_window, KeyFilter filter);
  void Remove();
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The tab control's keys: Enter, Page Up, Page Down, End, Home and the arrows.
inline const std::vector<UINT> kTabNavigationKeys = {VK_RETURN, VK_PRIOR, VK_NEXT,  VK_END, VK_HOME,
                                                     VK_LEFT,   VK_UP,    VK_RIGHT, VK_DOWN};
// A filter that sends WM_KEYDOWN of the listed keys (same wParam and lParam) to
// target and answers handled; other messages (Tab among them) pass.
KeyFilter SendKeyDownTo(HWND target, std::vector<UINT> keys);

// The filter step alone: true when the focused control's filter handled msg.
bool TranslateControlKey(const MSG& msg);
// One message through the loop's steps (key filter, dialog navigation of its
// top-level window, translation and dispatch). The program entry makes it
// the step of the pump too (cpu_platform::SetMessageStep).
void ProcessMessage(MSG& msg);
// The program's message loop; answers the exit code of WM_QUIT.
int RunMessageLoop();
// Every message waiting now, through the pump with ProcessMessage as its step
// (whether or not the program set it); answers how many.
int ProcessWaitingMessages();

// The modifier keys held now (asynchronous key state): 1 Shift, 2 Ctrl, 4 Alt.
int16_t GetShiftState();

}  // namespace controls
