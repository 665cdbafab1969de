#include "controls/dialogs/timed_message_box.h"

#include <shellapi.h>

#include <atomic>
#include <map>

#include "startup/command_line.h"

namespace modMsgBox {

namespace {

// The state of one open box. Each call keeps its own on its stack, so a box
// opened while another is open (from a timer or an event its loop delivers)
// leaves the other's texts and count-down alone.
struct BoxState {
  std::wstring prompt;  // as the caller gave it, before any replacement
  int32_t seconds = 0;
  int32_t elapsed = 0;
  int32_t flags = 0;
  std::wstring caption1, caption2, caption3;
  std::wstring icon_file;
  HICON window_icon = nullptr;  // loaded from strWindowIconFile
  HICON box_icon = nullptr;     // the first icon of strIconFile
  HWND owner = nullptr;
  HWND box = nullptr;
  HHOOK hook = nullptr;
  UINT_PTR timer = 0;  // 0 when no count-down runs
};

// Boxes whose first activation is still to come, the newest last; and the
// running count-downs by timer identifier.
thread_local std::vector<BoxState*> awaiting_activation;
thread_local std::map<UINT_PTR, BoxState*> countdowns;

std::atomic<uint32_t> countdown_tick{1000};

void KillCountdownTimer(BoxState& state) {
  if (!state.timer) return;
  KillTimer(nullptr, state.timer);
  countdowns.erase(state.timer);
  state.timer = 0;
}

void Unhook(BoxState& state) {
  if (!state.hook) return;
  UnhookWindowsHookEx(state.hook);
  state.hook = nullptr;
  std::erase(awaiting_activation, &state);
}

bool IsDialogOfThisThread(HWND hwnd) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  return std::wstring_view(cls) == L"#32770" &&
         GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

// The box's icon: control 20 on Windows; Wine numbers it otherwise, so the
// box's icon-style static stands in when there is no control 20.
HWND IconControl(HWND box) {
  if (HWND icon = GetDlgItem(box, kIconControl)) return icon;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    if (_wcsicmp(cls, L"Static") == 0 &&
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      return child;
  }
  return nullptr;
}

// At the box's first activation: captions, icons, centring; then the hook goes.
LRESULT CALLBACK MsgBoxHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (nCode != HCBT_ACTIVATE || awaiting_activation.empty() || !IsDialogOfThisThread(window))
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
  BoxState& state = *awaiting_activation.back();
  state.box = window;
  for (const ButtonCaption& c :
       CaptionPlan(state.flags, state.caption1, state.caption2, state.caption3))
    if (HWND button = GetDlgItem(window, c.button)) SetWindowTextW(button, c.caption.c_str());
  if (state.window_icon)
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(state.window_icon));
  if (!state.icon_file.empty()) {
    HICON icon = ExtractIconW(GetModuleHandleW(nullptr), state.icon_file.c_str(), 0);
    // 1 is the answer for a file that holds no icons.
    if (reinterpret_cast<uintptr_t>(icon) > 1) {
      HWND control = IconControl(window);
      if (control) {
        SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
        state.box_icon = icon;
      } else {
        DestroyIcon(icon);
      }
    }
  }
  RECT owner{}, box{};
  if (GetWindowRect(state.owner, &owner) && GetWindowRect(window, &box)) {
    const int32_t width = box.right - box.left, height = box.bottom - box.top;
    const BoxOrigin at = CentreOn(owner.left, owner.top, owner.right - owner.left,
                                  owner.bottom - owner.top, width, height);
    MoveWindow(window, at.left, at.top, width, height, TRUE);
  }
  Unhook(state);
  return 0;
}

void CALLBACK MsgBoxTimerProc(HWND, UINT uMsg, UINT_PTR idEvent, DWORD) {
  if (uMsg != WM_TIMER) return;
  auto found = countdowns.find(idEvent);
  if (found == countdowns.end()) return;
  BoxState& state = *found->second;
  ++state.elapsed;
  const std::wstring text = state.prompt.find(L"\\t") != std::wstring::npos
                                ? CountdownText(state.prompt, state.seconds - state.elapsed)
                                : state.prompt;
  if (state.box) SetDlgItemTextW(state.box, kTextControl, text.c_str());
  if (state.elapsed >= state.seconds) {
    KillCountdownTimer(state);
    if (state.box) EndDialog(state.box, 0);
  }
}

}  // namespace

int32_t MsgBoxEx(const std::wstring& strPrompt, HWND lngOwner, int32_t lngFlags,
                 const std::wstring& strTitle, int32_t lngSeconds, const std::wstring& strIconFile,
                 const std::wstring& strWindowIconFile, const std::wstring& strCaption1,
                 const std::wstring& strCaption2, const std::wstring& strCaption3) {
  if (reinterpret_cast<intptr_t>(lngOwner) < 1) return 0;
  BoxState state;
  state.prompt = strPrompt;
  state.seconds = lngSeconds;
  state.flags = lngFlags;
  state.caption1 = strCaption1;
  state.caption2 = strCaption2;
  state.caption3 = strCaption3;
  state.icon_file = strIconFile;
  state.owner = lngOwner;
  const std::wstring title = strTitle.empty() ? basDefender::GetAppTitle() : strTitle;
  if (!strWindowIconFile.empty())
    state.window_icon = static_cast<HICON>(
        LoadImageW(nullptr, strWindowIconFile.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  std::wstring text = strPrompt;
  if (lngSeconds > 0) {
    text = CountdownText(strPrompt, lngSeconds);
    state.timer = SetTimer(nullptr, 0, countdown_tick.load(), MsgBoxTimerProc);
    if (state.timer) countdowns[state.timer] = &state;
  }
  // The hook procedure lives in this process and watches this thread only.
  state.hook = SetWindowsHookExW(WH_CBT, MsgBoxHookProc, nullptr, GetCurrentThreadId());
  if (state.hook) awaiting_activation.push_back(&state);
  const int32_t result =
      MessageBoxW(lngOwner, text.c_str(), title.c_str(), static_cast<UINT>(lngFlags) | MB_TASKMODAL);
  Unhook(state);
  KillCountdownTimer(state);
  if (state.window_icon) DestroyIcon(state.window_icon);
  if (state.box_icon) DestroyIcon(state.box_icon);
  return result;
}

uint32_t SetCountdownTick(uint32_t milliseconds) {
  return milliseconds ? countdown_tick.exchange(milliseconds) : countdown_tick.load();
}

}  // namespace modMsgBox
