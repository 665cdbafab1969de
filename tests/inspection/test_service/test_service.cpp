// korvanta_test_service.exe: a real Win32 own-process service for the tests.
//
// While it runs it holds one file open with no sharing, so nothing else can
// open, move or delete that file until the service stops. It accepts stop,
// pause/continue and shutdown.
//
// Command line (the service's binary path; options in any order):
//   korvanta_test_service.exe [--hold FILE] [--gate FILE] [--hint MS]
//     --hold FILE  the file to hold (created when missing)
//     --gate FILE  on a stop request the service reports "stop pending" (one
//                  checkpoint, wait hint --hint, default 2000 ms) and stays so
//                  until FILE no longer exists; lets a test see the pending state
//
// Install it with any name, e.g. cServicesControl::ServiceInstall(L"", name,
// display, description, L"\"<build>\\tests\\inspection_service\\korvanta_test_service.exe\"
// --hold \"C:\\...\\held.txt\"", SERVICE_DEMAND_START, L"LocalSystem", L""), start
// it (ServiceStart), and delete it again (ServiceDelete) when done.
#include <windows.h>
// (needs windows.h first)
#include <shellapi.h>

#include <string>

namespace {

std::wstring g_hold;
std::wstring g_gate;
DWORD g_hint = 2000;

SERVICE_STATUS_HANDLE g_status_handle = nullptr;
SERVICE_STATUS g_status{};
HANDLE g_stop = nullptr;

void ParseCommandLine() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::wstring option = argv[i];
    if (option == L"--hold")
      g_hold = argv[i + 1];
    else if (option == L"--gate")
      g_gate = argv[i + 1];
    else if (option == L"--hint")
      g_hint = static_cast<DWORD>(_wtoi(argv[i + 1]));
  }
  LocalFree(argv);
}

void Report(DWORD state, DWORD checkpoint = 0, DWORD wait_hint = 0) {
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted =
      (state == SERVICE_RUNNING || state == SERVICE_PAUSED)
          ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN
          : 0;
  g_status.dwWin32ExitCode = NO_ERROR;
  g_status.dwCheckPoint = checkpoint;
  g_status.dwWaitHint = wait_hint;
  SetServiceStatus(g_status_handle, &g_status);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING, 1, g_hint);
      SetEvent(g_stop);
      return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
      Report(SERVICE_PAUSED);
      return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
      Report(SERVICE_RUNNING);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv) {
  g_status_handle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Handler, nullptr);
  if (!g_status_handle) return;
  Report(SERVICE_START_PENDING, 1, 3000);
  HANDLE held = INVALID_HANDLE_VALUE;
  if (!g_hold.empty())
    held = CreateFileW(g_hold.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!g_hold.empty() && held == INVALID_HANDLE_VALUE) {
    g_status.dwWin32ExitCode = GetLastError();
    g_status.dwCurrentState = SERVICE_STOPPED;
    g_status.dwControlsAccepted = 0;
    SetServiceStatus(g_status_handle, &g_status);
    return;
  }
  Report(SERVICE_RUNNING);
  WaitForSingleObject(g_stop, INFINITE);
  // The gate keeps the service in "stop pending" without further checkpoints.
  if (!g_gate.empty()) {
    std::wstring folder = g_gate.substr(0, g_gate.rfind(L'\\') + 1);
    HANDLE change =
        FindFirstChangeNotificationW(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    while (Exists(g_gate)) {
      if (change != INVALID_HANDLE_VALUE) {
        WaitForSingleObject(change, 200);
        FindNextChangeNotification(change);
      } else {
        Sleep(50);
      }
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
  }
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  Report(SERVICE_STOPPED);
}

}  // namespace

int wmain() {
  ParseCommandLine();
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // An own-process service: the dispatcher takes the one entry whatever the name.
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
