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
//   startup_driver exit <seconds>
//       gives the running instance's main window the exit command (the tray
//       menu's "退出") and waits for its exit question; prints its title.
//   startup_driver freeze|thaw <seconds>
//       suspends (resumes) every thread of the process whose main window is
//       marked, running or ending: what it does next waits for the test.
//   startup_driver safestart <program> <seconds>
//       starts the program (whose setting asks for a safe start) and holds
//       the instance mutex open from the moment it exists, so that the copy
//       meets it as it would while the first process still runs; the first
//       process is suspended, when it still runs, once the copy is there.
//       Waits for a main window of another process and prints its program
//       file; exit code 3 when the mutex was never seen.
// Output is UTF-8. Exit code 0 when done, 1 when the window did not come.
#include <windows.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "print_line.h"
#include "startup/single_instance.h"
#include "windows/main/main_shutdown_win.h"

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

struct MainSearch {
  bool ending_too = false;  // an ending instance's window counts as well
  DWORD not_of = 0;         // a process whose window does not count
  HWND found = nullptr;
};

BOOL CALLBACK FindMain(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<MainSearch*>(lp);
  const intptr_t mark =
      reinterpret_cast<intptr_t>(GetPropW(hwnd, basDefender::kInstanceWindowProperty));
  if (mark != basDefender::kMainWindowRunning &&
      !(search->ending_too && mark == basDefender::kMainWindowEnding))
    return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == search->not_of) return TRUE;
  search->found = hwnd;
  return FALSE;
}

HWND WaitForMainWindow(int seconds, bool ending_too = false, DWORD not_of = 0) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    MainSearch search{ending_too, not_of, nullptr};
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
    if (search.found || GetTickCount64() > deadline) return search.found;
    Sleep(50);
  }
}

std::wstring ProgramOf(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return L"";
  wchar_t image[MAX_PATH * 4] = {};
  DWORD size = MAX_PATH * 4;
  const bool known = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
  CloseHandle(process);
  return known ? image : L"";
}

// Suspends or resumes every thread of the process.
void SuspendProcess(DWORD pid, bool suspend) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    if (suspend)
      SuspendThread(thread);
    else
      ResumeThread(thread);
    CloseHandle(thread);
  }
  CloseHandle(snap);
}

// The name a safe start gives its copy: "K", one to five hexadecimal digits, ".exe".
bool IsCopyName(const std::wstring& name) {
  if (name.size() < 6 || name.size() > 10 || (name[0] != L'K' && name[0] != L'k') ||
      _wcsicmp(name.c_str() + name.size() - 4, L".exe") != 0)
    return false;
  return name.find_first_not_of(L"0123456789ABCDEFabcdef", 1) == name.size() - 4;
}

// A process other than not_of runs a program file named "K<hex>.exe".
bool CopyRuns(DWORD not_of) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL more = Process32FirstW(snap, &entry); more && !found;
       more = Process32NextW(snap, &entry))
    found = entry.th32ProcessID != not_of && IsCopyName(entry.szExeFile);
  CloseHandle(snap);
  return found;
}

int ExitCommand(int seconds) {
  HWND main = WaitForMainWindow(seconds);
  if (!main) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  PostMessageW(main, WM_COMMAND, MainShutdown::kExitCommandId, 0);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    for (HWND box = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); box;
         box = FindWindowExW(nullptr, box, L"#32770", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(box, &owner);
      if (owner == pid && IsWindowVisible(box) && TextOf(box).starts_with(L"确认退出")) {
        PrintLine(TextOf(box));
        return 0;
      }
    }
    if (GetTickCount64() > deadline) return 1;
    Sleep(50);
  }
}

int Freeze(bool suspend, int seconds) {
  HWND main = WaitForMainWindow(seconds, true);
  if (!main) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  SuspendProcess(pid, suspend);
  return 0;
}

int SafeStart(const std::wstring& program, int seconds) {
  const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
  // The null device as its standard handles: the copy it starts outlives this
  // helper, and the test reading the helper's output waits for every holder.
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  // Only that handle goes to it: this helper's own output would go along too.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<uint8_t> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  const bool listed = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &null,
                                                sizeof null, nullptr, nullptr);
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = null;
  si.lpAttributeList = list;
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + program + L"\"";
  const bool started = listed && null != INVALID_HANDLE_VALUE &&
                       CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                      EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(),
                                      &si.StartupInfo, &pi) != 0;
  DeleteProcThreadAttributeList(list);
  if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
  if (!started) return 1;
  CloseHandle(pi.hThread);
  const wchar_t name[] = L"Korvanta_APPLICATION_MUTEX";
  HANDLE held = nullptr;
  bool frozen = false;
  HWND copy = nullptr;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (!copy && GetTickCount64() < deadline) {
    if (!held) {
      held = OpenMutexW(SYNCHRONIZE, FALSE, name);
      if (!held && WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
      continue;  // the first process takes the mutex at its first step: looked at without pause
    }
    // Until the first process ends the copy is looked for without pause:
    // it is suspended the moment the copy is seen.
    const bool first_runs = WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
    if (!frozen && first_runs && CopyRuns(pi.dwProcessId)) {
      SuspendProcess(pi.dwProcessId, true);
      frozen = true;
      PrintLine(L"the first process still ran when the copy started");
    }
    if (first_runs && !frozen) continue;
    copy = WaitForMainWindow(0, false, pi.dwProcessId);
    if (!copy) Sleep(20);
  }
  if (frozen) SuspendProcess(pi.dwProcessId, false);
  CloseHandle(pi.hProcess);
  if (!held) return 3;
  CloseHandle(held);
  if (!copy) return 1;
  DWORD pid = 0;
  GetWindowThreadProcessId(copy, &pid);
  PrintLine(ProgramOf(pid));
  return 0;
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
  const std::wstring image = ProgramOf(pid);
  if (image.empty()) return 1;
  PrintLine(image);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"program")
    return PrintProgram(_wtoi(argv[2]));
  if (argc == 3 && std::wstring(argv[1]) == L"exit") return ExitCommand(_wtoi(argv[2]));
  if (argc == 3 && (std::wstring(argv[1]) == L"freeze" || std::wstring(argv[1]) == L"thaw"))
    return Freeze(std::wstring(argv[1]) == L"freeze", _wtoi(argv[2]));
  if (argc == 4 && std::wstring(argv[1]) == L"safestart") return SafeStart(argv[2], _wtoi(argv[3]));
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
