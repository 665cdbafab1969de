/*
 * Drives real windows from the test's own thread: input is posted, the message loop is run by
 * hand, and the client area is copied to memory for pixel checks. Posted input has no effect until
 * a pump dispatches it, so a test posts, pumps and then captures. TestWindow hands itself to
 * CreateWindowExW, and Route finds it again in the window's user data to pass messages to the
 * test's function. PeekMessageW sees just the calling thread's windows, so create and pump on one
 * thread.
 */
#include "support/gui_support.h"

#include <algorithm>
#include <set>

namespace testing_support {

int PumpUntilIdle(int max_messages) {
  int count = 0;
  MSG msg;
  // PeekMessage also delivers sent messages and generates pending paints.
  while (count < max_messages && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

// done() is asked before any wait and once more at the deadline. The wait is cut to the time left:
// with 15 ms to go it is min(15, 20) = 15 ms. A slow handler can still overrun, as the clock is
// read only between pumps.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  while (!done()) {
    ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    // The state may change with no message to this thread (a file another
    // program writes, another process's window): it is looked at again at
    // least every 20 ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(end - now, 20)),
                              QS_ALLINPUT);
    PumpUntilIdle();
  }
  return true;
}

void PostClick(HWND hwnd, int x, int y) {
  LPARAM at = MAKELPARAM(x, y);
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

void PostKey(HWND hwnd, UINT vk) {
  UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
  // Low word: repeat count 1; from bit 16: the scan code. Bits 30 and 31 mark a key that was down
  // and is now released. Enter (scan 0x1C) gives 0x001C0001 down and 0xC01C0001 up.
  PostMessageW(hwnd, WM_KEYDOWN, vk, 1 | (scan << 16));
  PostMessageW(hwnd, WM_KEYUP, vk, 1 | (scan << 16) | (3u << 30));
}

void PostText(HWND hwnd, const std::wstring& text) {
  for (wchar_t c : text) PostMessageW(hwnd, WM_CHAR, c, 1);
}

int Dib::DistinctColours() const {
  std::set<uint32_t> colours(pixels.begin(), pixels.end());
  return static_cast<int>(colours.size());
}

Dib CaptureClient(HWND hwnd) {
  // RDW_UPDATENOW paints before the call returns, so no pump is needed before the copy.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  return PeekClient(hwnd);
}

Dib PeekClient(HWND hwnd) {
  Dib dib;
  RECT rc{};
  // A destroyed or zero-sized window gives an empty picture, on which At() must not be called.
  if (!GetClientRect(hwnd, &rc) || rc.right <= 0 || rc.bottom <= 0) return dib;
  dib.width = rc.right;
  dib.height = rc.bottom;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = dib.width;
  bi.bmiHeader.biHeight = -dib.height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC window_dc = GetDC(hwnd);
  HDC memory_dc = CreateCompatibleDC(window_dc);
  HBITMAP section = CreateDIBSection(window_dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section && bits) {
    HGDIOBJ old = SelectObject(memory_dc, section);
    // Wine keeps a surface per window, so this reads what the window painted.
    BitBlt(memory_dc, 0, 0, dib.width, dib.height, window_dc, 0, 0, SRCCOPY);
    // GDI may batch its drawing; the bits are read directly below, so the blit has to be finished
    // first.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    dib.pixels.assign(p, p + static_cast<size_t>(dib.width) * dib.height);
    // The fourth byte has no defined value in a BI_RGB bitmap; left in, it could make equal
    // colours compare as different.
    for (auto& px : dib.pixels) px &= 0x00FFFFFF;
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(memory_dc, old);
  }
  if (section) DeleteObject(section);
  DeleteDC(memory_dc);
  ReleaseDC(hwnd, window_dc);
  return dib;
}

namespace {
const wchar_t kClass[] = L"KorvantaTestWindow";

void RegisterTestClass() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TestWindow::Route;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)done;
}
}  // namespace

TestWindow::TestWindow(Proc proc, const std::wstring& title, DWORD style, int width, int height,
                       bool show)
    : proc_(std::move(proc)) {
  RegisterTestClass();
  // Route already gets messages inside this call, while hwnd_ is still null: the test's function
  // must use the HWND it is handed.
  hwnd_ = CreateWindowExW(0, kClass, title.c_str(), style, 40, 40, width, height, nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_ || !show) return;
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  UpdateWindow(hwnd_);
}

// proc_ still exists here, so the function also sees WM_DESTROY and WM_NCDESTROY; whatever it
// captured by reference must outlive this object.
TestWindow::~TestWindow() { Destroy(); }

void TestWindow::Destroy() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

LRESULT CALLBACK TestWindow::Route(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  if (m == WM_NCDESTROY && self) {
    // The link is cut at the window's last message, so a window that closes by itself leaves no
    // stale handle in the object.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    if (self->hwnd_ == h) self->hwnd_ = nullptr;
  }
  // The function's answer is final: it must call DefWindowProcW itself for what it does not
  // handle. Answering 0 to WM_NCCREATE, for one, makes the creation fail.
  if (self && self->proc_) return self->proc_(h, m, w, l);
  return DefWindowProcW(h, m, w, l);
}

}  // namespace testing_support
