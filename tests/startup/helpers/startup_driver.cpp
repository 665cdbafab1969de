// Drives Korvanta.exe from outside, as a person would:
//   startup_driver answer <title> yes|no|ok <seconds>
//       waits for a message box with that title, prints its text and answers.
//   startup_driver close <window class> <seconds>
//       waits for a top-level window of that class, prints its title and
//       closes it.
//   startup_driver handover <text> none|own|main <seconds>
//       waits for the running instance's main window and hands it the text
//       as a second instance does (WM_COPYDATA), naming as the sender no
//       window, a window of this program, or the main window itself.
//   startup_driver program <seconds>
//       waits for the running instance's main window and prints the program
//       file its process runs.
// Output is UTF-8. Exit code 0 when done, 1 when the window did not come.
#include <windows.h>

#include <string>

#include "print_line.h"
#include "startup/single_instance.h"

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

HWND g_main = nullptr;

BOOL CALLBACK FindMain(HWND hwnd, LPARAM) {
  if (GetPropW(hwnd, basDefender::kInstanceWindowProperty) != reinterpret_cast<HANDLE>(1))
    return TRUE;
  g_main = hwnd;
  return FALSE;
}

HWND WaitForMainWindow(int seconds) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    g_main = nullptr;
    EnumWindows(FindMain, 0);
    if (g_main || GetTickCount64() > deadline) return g_main;
    Sleep(50);
  }
}

// The text as the program hands it over (code page 936, no terminator).
int HandOver(const std::wstring& text, const std::wstring& sender_kind, int seconds) {
  HWND main = WaitForMainWindow(seconds);
  if (!main) return 1;
  const int size = WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  HWND own = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  HWND sender = sender_kind == L"own" ? own : sender_kind == L"main" ? main : nullptr;
  COPYDATASTRUCT cds{};
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.data();
  DWORD_PTR result = 0;
  const bool sent = SendMessageTimeoutW(main, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                                        reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL,
                                        static_cast<UINT>(seconds) * 1000, &result) != 0;
  DestroyWindow(own);
  return sent ? 0 : 1;
}

int PrintProgram(int seconds) {
  HWND main = WaitForMainWindow(seconds);
  if (!main) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return 1;
  wchar_t image[MAX_PATH * 4] = {};
  DWORD size = MAX_PATH * 4;
  const bool known = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
  CloseHandle(process);
  if (!known) return 1;
  PrintLine(image);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"program")
    return PrintProgram(_wtoi(argv[2]));
  if (argc != 5 && argc != 4) return 2;
  if (std::wstring(argv[1]) == L"handover" && argc == 5)
    return HandOver(argv[2], argv[3], _wtoi(argv[4]));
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
