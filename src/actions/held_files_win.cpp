#include <windows.h>

#include "actions/held_files.h"
#include "actions/threat_action.h"
#include "foundation/file_funcs.h"
#include "foundation/file_info.h"
#include "inspection/process.h"
#include "inspection/system_object.h"

namespace basHeldFiles {

namespace {

// Set while the open batch's snapshot is in ProgramSystemObjects().
bool g_batch_snapshot = false;

// Whether a handle of someone else denies reading or deleting the file: the
// sharing violation a plain delete, copy or move met.
bool HeldAgainstUs(const std::wstring& path) {
  for (DWORD access : {static_cast<DWORD>(GENERIC_READ), static_cast<DWORD>(DELETE)}) {
    HANDLE h = CreateFileW(path.c_str(), access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      continue;
    }
    if (GetLastError() == ERROR_SHARING_VIOLATION) return true;
  }
  return false;
}

}  // namespace

int32_t FreeHeldFile(const std::wstring& path) {
  // Not held: only the modules other programs loaded from it are worth a
  // look, and an empty list answers as a snapshot without the file does.
  if (!HeldAgainstUs(path)) return ProgramProcess().CloseProcessHandles(path, {});
  if (basCoreEngine::ActionBatch::Open() && !g_batch_snapshot) {
    ProgramSystemObjects().clear();
    ProgramProcess().ListSystemObjects(ProgramSystemObjects(), kObjectTypeFile, L"", 0);
    g_batch_snapshot = true;
  }
  return ProgramProcess().CloseProcessHandles(path, ProgramSystemObjects());
}

void ForgetHandleSnapshot() {
  g_batch_snapshot = false;
  ProgramSystemObjects().clear();
}

bool CopySecurity(const std::wstring& source, const std::wstring& target) {
  return FileFuncs().CopySecurity(source, target);
}

bool ReadFileTimes(const std::wstring& path, FileTimes& times) {
  times = {};
  cFileInfo info;
  info.SetSimpleInfo(true);
  info.SetFullPathName(path);
  if (!info.FileExists()) return false;
  times.Creation = info.CreationTime();
  times.Modification = info.ModifyTime();
  times.LastAccess = info.LastAccessTime();
  return true;
}

}  // namespace basHeldFiles
