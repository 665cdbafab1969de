// Shared pieces of the subclassing tests: a window whose own procedure writes
// to a log and answers kOwnResult, and the log itself.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "support/gui_support.h"

namespace controls_test {

constexpr LRESULT kOwnResult = 100;
constexpr UINT kMsg = WM_APP + 1;
constexpr UINT kMsg2 = WM_APP + 2;

struct Log {
  std::vector<std::string> lines;
  void Add(const std::string& s) { lines.push_back(s); }
  std::string Joined() const {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : ",") + l;
    return out;
  }
  void Clear() { lines.clear(); }
};

// The window's own procedure logs "own" (with the wParam it saw when not 0)
// for kMsg and kMsg2 and answers kOwnResult.
class OwnWindow {
 public:
  explicit OwnWindow(Log& log, DWORD style = WS_OVERLAPPEDWINDOW)
      : window_(
            [&log](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m == kMsg || m == kMsg2) {
                log.Add(w ? "own" + std::to_string(w) : "own");
                return kOwnResult;
              }
              return DefWindowProcW(h, m, w, l);
            },
            L"Korvanta subclass test", style, 320, 240, /*show=*/false) {}
  HWND hwnd() const { return window_.hwnd(); }
  void Destroy() { window_.Destroy(); }

 private:
  testing_support::TestWindow window_;
};

// A subclasser that puts its procedure in directly, as older code does; it
// logs "direct" for kMsg while g_direct_log is set.
inline Log* g_direct_log = nullptr;
inline WNDPROC g_direct_previous = nullptr;
inline LRESULT CALLBACK DirectProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kMsg && g_direct_log) g_direct_log->Add("direct");
  return CallWindowProcW(g_direct_previous, h, m, w, l);
}

}  // namespace controls_test
