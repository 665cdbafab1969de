/*
 * Registers a window class when needed and creates a message-only window of it.
 */
#include "foundation/message_window.h"

namespace win {

HWND MakeMessageWindow(const wchar_t* class_name, WNDPROC proc, void* owner) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name;
  if (!GetClassInfoW(wc.hInstance, class_name, &wc)) RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
  // Set after creation, so messages handled during CreateWindowExW find no owner yet.
  if (window) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

}  // namespace win
