// Drives Korvanta.exe from outside, as a person would:
//   startup_driver answer <title> yes|no|ok <seconds>
//       waits for a message box with that title, prints its text and answers.
//   startup_driver close <window class> <seconds>
//       waits for a top-level window of that class, prints its title and
//       closes it.
// Output is UTF-8. Exit code 0 when done, 1 when the window did not come.
#include <windows.h>

#include <string>

#include "print_line.h"

namespace {

// Looks for the window until the deadline; a start-up takes its time under Wine.
HWND WaitForWindow(const wchar_t* cls, const wchar_t* title, int seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    HWND hwnd = FindWindowW(cls, title);
    if (hwnd && IsWindowVisible(hwnd)) return hwnd;
    if (GetTickCount64() > deadline) return nullptr;
    Sleep(50);
  }
}

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[2048] = {};
  GetWindowTextW(hwnd, buffer, 2048);
  return buffer;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 && argc != 4) return 2;
  const std::wstring command = argv[1];
  const int seconds = _wtoi(argv[argc - 1]);
  if (command == L"answer" && argc == 5) {
    HWND box = WaitForWindow(L"#32770", argv[2], seconds);
    if (!box) return 1;
    PrintLine(TextOf(GetDlgItem(box, 0xFFFF)));
    const std::wstring answer = argv[3];
    const int button = answer == L"yes" ? IDYES : answer == L"ok" ? IDOK : IDNO;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    return 0;
  }
  if (command == L"close" && argc == 4) {
    HWND window = WaitForWindow(argv[2], nullptr, seconds);
    if (!window) return 1;
    PrintLine(TextOf(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  return 2;
}
