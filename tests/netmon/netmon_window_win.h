// A plain top-level window of the tests' own class, whose procedure notes
// every message it gets: WM_APP + 1 answers 42 + wParam, every other message
// of WM_APP and above answers 7, the rest go to DefWindowProc.
#pragma once
#include <windows.h>

#include <vector>

namespace netmon_test {

struct OwnCall {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<OwnCall>& OwnCalls() {
  static std::vector<OwnCall> calls;
  return calls;
}

constexpr UINT kAsk = WM_APP + 1;
constexpr LRESULT kOwnAnswer = 7;

inline LRESULT CALLBACK OwnProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  OwnCalls().push_back({m, w, l});
  if (m == kAsk) return 42 + static_cast<LRESULT>(w);
  if (m >= WM_APP) return kOwnAnswer;
  return DefWindowProcW(h, m, w, l);
}

inline HWND MakeWindow() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KorvantaNetmonTestWindow";
    return RegisterClassW(&wc);
  }();
  (void)atom;
  HWND h = CreateWindowExW(0, L"KorvantaNetmonTestWindow", L"netmon", WS_OVERLAPPEDWINDOW, 0, 0,
                           200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  OwnCalls().clear();
  return h;
}

// Runs the window messages already waiting for this thread.
inline void RunWaitingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace netmon_test
