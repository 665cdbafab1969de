#include "test_watchdog.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace testing_support {
namespace {

std::string Utf8(const wchar_t* text) {
  char out[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out - 1, nullptr, nullptr);
  return out;
}

BOOL CALLBACK ListWindow(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t cls[128] = {}, title[256] = {};
  GetClassNameW(window, cls, 128);
  GetWindowTextW(window, title, 256);
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(window, &pid);
  RECT r{};
  GetWindowRect(window, &r);
  // Hung windows are the usual cause: say which ones do not answer.
  DWORD_PTR answer = 0;
  bool answers = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &answer) != 0;
  std::fprintf(stderr, "[watchdog]   window %p pid %lu tid %lu class \"%s\" title \"%s\" (%ld,%ld)-(%ld,%ld)%s\n",
               static_cast<void*>(window), pid, tid, Utf8(cls).c_str(), Utf8(title).c_str(), r.left, r.top,
               r.right, r.bottom, answers ? "" : " NOT ANSWERING");
  return TRUE;
}

// The job this program and everything it starts belong to; null when it
// could not be made (the program then ends alone, as before).
HANDLE started_job = nullptr;

}  // namespace

void GatherStartedProcesses() {
  if (started_job) return;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return;
  // The job's processes end when its last handle closes: this program's,
  // at its end.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !AssignProcessToJobObject(job, GetCurrentProcess())) {
    std::fprintf(stderr, "[watchdog] processes this program starts cannot be ended with it (error %lu)\n",
                 GetLastError());
    CloseHandle(job);
    return;
  }
  started_job = job;
}

void EndStartedProcesses() {
  if (!started_job) return;
  std::fprintf(stderr, "[watchdog] ending the processes this program started\n");
  std::fflush(stderr);
}

void DescribeHang() {
  std::fprintf(stderr, "[watchdog] this process %lu; visible top-level windows:\n", GetCurrentProcessId());
  EnumWindows(ListWindow, 0);
  HWND fg = GetForegroundWindow();
  std::fprintf(stderr, "[watchdog] foreground %p, clipboard owner %p, open by %p\n", static_cast<void*>(fg),
               static_cast<void*>(GetClipboardOwner()), static_cast<void*>(GetOpenClipboardWindow()));
}

}  // namespace testing_support
