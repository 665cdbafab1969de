// The answers the forms of the settings pages (the options window's
// categories and the scan settings) give alike. Win32, user-interface thread
// only.
#pragma once
#include <windows.h>

namespace settings_form {

// While the form shows its page (`shown`): a size change lays the page out,
// a control's command goes to the page's `command(code, control)`. Closing
// is refused when `host_closes` (the page ends with its host). Anything
// else is DefWindowProc's.
template <typename Layout, typename Command>
LRESULT Answer(HWND form, UINT msg, WPARAM wParam, LPARAM lParam, bool shown, bool host_closes,
               Layout layout, Command command) {
  switch (msg) {
    case WM_SIZE:
      if (shown) layout();
      break;
    case WM_COMMAND:
      if (shown && lParam) {
        command(HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
      }
      break;
    case WM_CLOSE:
      if (host_closes) return 0;
      break;
  }
  return DefWindowProcW(form, msg, wParam, lParam);
}

}  // namespace settings_form
