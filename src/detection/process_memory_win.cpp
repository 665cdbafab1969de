/*
 * Empties a process's working set with the -1, -1 form of the Windows call, which pushes its pages
 * out of physical memory without freeing them.
 */
#include <windows.h>

#include "detection/process_memory.h"
#include "foundation/win_handles.h"

void cProcess::RecycleMemory(int32_t processId) {
  if (processId == 0) {
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    return;
  }
  win::Handle h(OpenProcess(PROCESS_SET_QUOTA | PROCESS_QUERY_INFORMATION, FALSE,
                            static_cast<DWORD>(processId)));
  if (h) SetProcessWorkingSetSize(h.get(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}
