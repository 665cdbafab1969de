/*
 * Ends processes by id, file name or path, controls single threads, changes priorities and trims
 * working sets. Each operation opens the target with the access right its API call needs and
 * reports a target that cannot be opened as failure or does nothing. The name and path searches
 * walk a fresh process list and pass each match to KillProcessById, so their result describes the
 * last match handled.
 */
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/helper2_system.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"
#include "inspection/process.h"

namespace {

constexpr DWORD kSuspendResume = THREAD_SUSPEND_RESUME;                     // 2
constexpr DWORD kTerminateAndQuery = THREAD_TERMINATE | THREAD_QUERY_INFORMATION;  // 0x41
// SetProcessWorkingSetSize requires the set quota right (0x100), so RecycleMemory cannot work
// without that bit.
constexpr DWORD kRecycleAccess = 0x13A;  // create thread, memory operation, read, write, set quota

win::Handle OpenThreadById(DWORD access, int32_t id) {
  return win::Handle(OpenThread(access, FALSE, static_cast<DWORD>(id)));
}

// GetVersion leaves the top bit clear on the NT family and sets it on Windows 9x.
bool IsNTFamily() { return (GetVersion() & 0x80000000u) == 0; }

// Never ended by a name match: the system's own processes and this program.
bool Protected(const std::wstring& path) {
  return cProcess::IsSystemProcess(path) || cProcess::IsOwnProgram(path);
}

}  // namespace

bool cProcess::IsOwnProgram(const std::wstring& strPath) {
  // The plain comparison comes first; the long forms then catch a path written with short 8.3
  // names. Without a known own path nothing can match.
  const std::wstring self = os::ProgramFilePath();
  if (self.empty()) return false;
  return text::EqualsNoCase(strPath, self) ||
         text::EqualsNoCase(FileFuncs().GetLongPath(strPath), FileFuncs().GetLongPath(self));
}

bool cProcess::KillProcessById(int32_t lngProcessId) {
  win::Handle h(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(lngProcessId)));
  // The ended process gets exit code 0. TerminateProcess only starts the ending, so true does not
  // mean that the process is already gone.
  return h && TerminateProcess(h.get(), 0);
}

bool cProcess::KillProcess(const std::wstring& strProcessName) {
  bool result = false;
  for (const cProcessInfo& p : GetProcessList9x()) {
    if (p.lngProcessId == 0) continue;
    if (text::EqualsNoCase(FileFuncs().GetFileName(p.strFileName), strProcessName))
      result = KillProcessById(p.lngProcessId);
  }
  return result;
}

bool cProcess::KillProcessEx(const std::wstring& strProcess) {
  bool nt = IsNTFamily();
  bool result = false;
  ProcessList list = nt ? GetProcessListNT(false) : GetProcessList9x();
  for (const cProcessInfo& p : list) {
    if (p.lngProcessId == 0 || Protected(p.strFileName)) continue;
    // On the NT family the caller may pass a bare file name or a full path; elsewhere only the
    // file name is compared.
    bool hit = text::EqualsNoCase(FileFuncs().GetFileName(p.strFileName), strProcess) ||
               (nt && text::EqualsNoCase(p.strFileName, strProcess));
    if (hit) result = KillProcessById(p.lngProcessId);
  }
  return result;
}

int32_t cProcess::SearchFileInProcessesAndKill(const std::wstring& strPath) {
  if (InSafeMode()) return 0;
  try {
    std::wstring path = IsNTFamily() ? strPath : FileFuncs().GetFileName(strPath);
    int32_t result = 0;
    for (const cProcessInfo& p : GetProcessList(false)) {
      if (p.lngProcessId == 0 || !text::EqualsNoCase(p.strFileName, path)) continue;
      if (Protected(p.strFileName)) continue;
      // Results: 0 when nothing matched or in safe mode, 2 when the last match was ended, 1 when
      // it was not or an exception came up.
      result = KillProcessById(p.lngProcessId) ? 2 : 1;
    }
    return result;
  } catch (...) {
    basCoreEngine::LogCaught(L"(SearchFileInProcessesAndKill)", basHelper2::IsInIDE());
    return 1;
  }
}

bool cProcess::ThreadSuspend(int32_t lThread) {
  win::Handle t = OpenThreadById(kSuspendResume, lThread);
  // SuspendThread returns the previous suspend count, so true means the thread was running until
  // now.
  return t && SuspendThread(t.get()) == 0;
}

bool cProcess::ThreadResume(int32_t lThread) {
  win::Handle t = OpenThreadById(kSuspendResume, lThread);
  // A previous count of 1 means this call set the thread running; at 2 it drops to 1, the thread
  // stays suspended and the result is false.
  return t && ResumeThread(t.get()) == 1;
}

bool cProcess::ThreadTerminate(int32_t lThread, bool blnForce) {
  win::Handle t = OpenThreadById(kTerminateAndQuery, lThread);
  if (!t) return false;
  DWORD code = 0;
  // With force, or when the query fails, the thread ends with code 0; otherwise the code just read
  // is handed on.
  if (!blnForce && !GetExitCodeThread(t.get(), &code)) code = 0;
  return TerminateThread(t.get(), code);
}

int32_t cProcess::GetThreadPriorityEx(int32_t lThread) {
  if (lThread == 0) return 0;
  win::Handle t = OpenThreadById(THREAD_QUERY_INFORMATION, lThread);
  if (!t) return 0;
  int p = GetThreadPriority(t.get());
  // 0 is also the normal priority, so a failed query gets a value outside the priority range.
  return p == THREAD_PRIORITY_ERROR_RETURN ? -99 : p;
}

bool cProcess::SetThreadPriorityEx(int32_t lThread, int32_t udeLevel) {
  if (lThread == 0) return false;
  win::Handle t = OpenThreadById(THREAD_SET_INFORMATION, lThread);
  return t && SetThreadPriority(t.get(), udeLevel);
}

int32_t cProcess::GetProcessPriority(uintptr_t lngProcessInstance) {
  // Takes an open process handle, not an id; GetPriorityClass gives 0 on failure.
  return static_cast<int32_t>(GetPriorityClass(reinterpret_cast<HANDLE>(lngProcessInstance)));
}

// Unlike GetProcessPriority, this works from a process id, and the first argument is ignored.
void cProcess::SetProcessPriority(uintptr_t, int32_t lngProcessInstance, int32_t lngPriority) {
  win::Handle h(
      OpenProcess(PROCESS_SET_INFORMATION, FALSE, static_cast<DWORD>(lngProcessInstance)));
  if (h) SetPriorityClass(h.get(), static_cast<DWORD>(lngPriority));
}

void cProcess::RecycleMemory(int32_t lngProcessId) {
  if (lngProcessId == 0) {
    RecycleMemoryEx(0);
    return;
  }
  win::Handle h(OpenProcess(kRecycleAccess, FALSE, static_cast<DWORD>(lngProcessId)));
  if (h) RecycleMemoryEx(reinterpret_cast<uintptr_t>(h.get()));
}

void cProcess::RecycleMemoryEx(uintptr_t hProcess) {
  HANDLE h = hProcess == 0 ? GetCurrentProcess() : reinterpret_cast<HANDLE>(hProcess);
  // Passing -1 for both sizes asks Windows to remove as many pages as possible from the working
  // set; they are paged back in on use.
  SetProcessWorkingSetSize(h, static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}
