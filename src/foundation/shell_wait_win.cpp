#include <windows.h>

#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/shell_wait.h"

namespace {

// Starts the command line; answers the process handle or null.
HANDLE Start(std::wstring_view program, bool inherit, const STARTUPINFOW& si) {
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::vector<wchar_t> line(program.begin(), program.end());
  line.push_back(L'\0');
  STARTUPINFOW start = si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, NORMAL_PRIORITY_CLASS,
                      nullptr, nullptr, &start, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

bool Finish(HANDLE process, int32_t interval) {
  if (interval != 0) WaitForSingleObject(process, INFINITE);
  return CloseHandle(process) != FALSE;
}

}  // namespace

bool StartCommandLine(std::wstring_view commandLine, int show, std::wstring_view tag) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show);
  HANDLE process = Start(commandLine, false, si);
  if (!process) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()),
                                L"cannot start " + std::wstring(commandLine));
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  CloseHandle(process);
  return true;
}

bool cShellWait::ExecuteProgramEx(std::wstring_view program, int32_t interval, bool hide_window) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = hide_window ? SW_HIDE : SW_SHOWNORMAL;
  // The handle from the start itself: opening the process again by its id
  // could meet another process once the first has ended.
  HANDLE process = Start(program, false, si);
  if (!process) {
    errors::SetErrorFromHResult(int32_t(HRESULT_FROM_WIN32(GetLastError())));
    basCoreEngine::WriteErrorLog(L"(ShellWait.ExecuteProgramEx)" + std::wstring(program));
    return false;
  }
  return Finish(process, interval);
}

bool cShellWait::ExecuteProgram(std::wstring_view program, int32_t interval) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  HANDLE process = Start(program, true, si);
  if (!process) return false;
  return Finish(process, interval);
}
