// Helpers for tests that drive real windows under Wine and Xvfb (Windows
// builds only). Tests send and post real messages, pump until the queue is
// idle and look at pixels; no sleeps.
//
//   testing_support::TestWindow w([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {...});
//   testing_support::PostClick(w.hwnd(), 10, 10);
//   testing_support::PumpUntilIdle();
//   auto dib = testing_support::CaptureClient(w.hwnd());
//   EXPECT_GE(dib.DistinctColours(), 2);
//
// A host-side check can screenshot the Xvfb display too: tools/screenshot
// (see docs/CONVENTIONS.md, "Windows and controls").
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Dispatches every queued and sent message (and the paints they cause) until
// the thread's queue is empty; a window that keeps posting stops it after
// max_messages. Answers the number of messages dispatched.
int PumpUntilIdle(int max_messages = 100000);
// Pumps until done() is true or timeout_ms passes (waiting on the queue, not
// sleeping); answers done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 10000);

// Posted input, as the window would get it from the system.
void PostClick(HWND hwnd, int x, int y);  // left button down and up, client coordinates
void PostKey(HWND hwnd, UINT vk);          // key down and up
void PostText(HWND hwnd, const std::wstring& text);  // WM_CHAR per character

// A 32-bit top-down picture of a window's client area (0x00RRGGBB per pixel).
struct Dib {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int DistinctColours() const;
};
// Paints the window now and copies its client area.
Dib CaptureClient(HWND hwnd);
// Copies the client area as it stands, painting nothing first.
Dib PeekClient(HWND hwnd);
// A colour as Dib pixels hold it.
inline uint32_t DibColour(COLORREF c) {
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
// A check box's or option button's tick.
inline bool Ticked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline void SetTicked(HWND box, bool on) {
  SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A top-level window of its own class whose messages go to a function
// (DefWindowProc when there is none). Destroyed with the object when still
// there. Shown unless show is false; under Wine without a window manager a
// shown captioned window costs seconds to destroy, so tests that need no
// pixels keep theirs hidden, and shown ones default to a plain popup.
class TestWindow {
 public:
  using Proc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
  explicit TestWindow(Proc proc = {}, const std::wstring& title = L"Korvanta test",
                      DWORD style = WS_POPUP | WS_BORDER, int width = 320, int height = 240,
                      bool show = true);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND hwnd() const { return hwnd_; }
  // Destroys the window now (the object then holds none).
  void Destroy();

 
  static LRESULT CALLBACK Route(HWND h, UINT m, WPARAM w, LPARAM l);

 private:
  Proc proc_;
  HWND hwnd_ = nullptr;
};

}  // namespace testing_support
