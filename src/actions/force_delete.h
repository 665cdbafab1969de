// Freeing a file another program holds: KillFileEx deletes a file by force
// (stopping, and with consent deleting, the services and drivers that run it,
// and scheduling the deletion for the next start as the last resort);
// cFileLock keeps files open with no sharing, so nothing else can run, change
// or delete them while the user decides about them.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "actions/threat_action.h"
#include "foundation/file_funcs.h"

namespace basCoreEngine {

// The file is first kept in quarantine (basQuarantines::BackupIntoQuarantine,
// under the threat name and the scan method of the action); without that copy nothing is deleted: 2 and
// "删除失败(备份失败)". Otherwise 0 file absent; 3 deleted, or its deletion
// scheduled for the next start (the result text says which; a scheduled
// file goes on the delete-at-restart list, basPendingRebootFiles); 2 when
// even the scheduling failed (the copy is then dropped: the file stays).
FileOperationResult KillFileEx(std::wstring& path, std::wstring& result_text, uintptr_t owner,
                               const std::wstring& threat_name = L"", int32_t scan_method = 0);

// The log texts and question of the forced deletion's service freeing
// (style 36 with the question icon, 4 without; confirm false: no question).
ServiceSearchTexts ForceDeleteTexts(bool drivers, int32_t style, bool confirm);

}  // namespace basCoreEngine

#ifdef _WIN32
class cFileLockItem {
 public:
  std::wstring FilePath;    // as given to the lock
  uintptr_t FileHandle = 0;  // the open handle that holds it
};

class cFileLock {
 public:
  cFileLock() = default;
  ~cFileLock();
  cFileLock(const cFileLock&) = delete;
  cFileLock& operator=(const cFileLock&) = delete;

  // True when the file is held afterwards; frees it first when needed (other
  // processes' handles, then services, then drivers; with confirm each
  // service is deleted only on the user's Yes).
  bool LockFilePath(std::wstring& path, uintptr_t owner, bool confirm);
  // True when already held or a new handle was opened (read data, no
  // sharing, backup semantics so folders can be held too).
  bool LockFilePathEx(const std::wstring& path);
  uintptr_t GetFileLockHandle(const std::wstring& path) const;
  bool IsLocked(const std::wstring& path) const { return GetFileLockHandle(path) != 0; }
  // Closes the path's handle and forgets it; false when not held or the close failed.
  bool UnlockFilePath(const std::wstring& path);
  bool UnlockFilePathEx(uintptr_t handle);
  // From the last entry to the first; an entry whose handle does not close stays.
  void UnlockFilePaths();
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 private:
  // Keyed by the lower-cased path.
  std::vector<std::pair<std::wstring, cFileLockItem>> items_;
};

// The behaviour defence's lock, released by the main window at exit.
cFileLock& ProgramFileLock();
#endif
