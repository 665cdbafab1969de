/*
 * Holds files by keeping one no-sharing handle open for each, in a list searched by lower-cased
 * path. LockFilePath tries the plain open first and repeats it after each stronger way of freeing
 * the file, so it stops at the mildest that works. An entry leaves the list only once its handle
 * has closed.
 */
#include <windows.h>

#include "actions/force_delete.h"
#include "actions/threat_action.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "inspection/system_object.h"

cFileLock::~cFileLock() { UnlockFilePaths(); }

bool cFileLock::LockFilePathEx(const std::wstring& path) {
  // Must come first: a second open would fail against the lock's own no-sharing handle.
  if (IsLocked(path)) return true;
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  cFileLockItem item;
  item.FilePath = path;
  item.FileHandle = reinterpret_cast<uintptr_t>(h);
  items_.emplace_back(text::Lower(path), std::move(item));
  return true;
}

bool cFileLock::LockFilePath(std::wstring& path, uintptr_t owner, bool confirm) {
  using namespace basCoreEngine;
  if (LockFilePathEx(path)) return true;
  // A handle list already filled is used as it stands; only an empty one is taken here.
  if (ProgramSystemObjects().empty())
    ProgramProcess().ListSystemObjects(ProgramSystemObjects(), kObjectTypeFile, L"", 0);
  ActionSystem().CloseHandles(path);
  if (LockFilePathEx(path)) return true;
  FreeServices(path, false, ForceDeleteTexts(false, 4, confirm), owner);
  if (LockFilePathEx(path)) return true;
  FreeServices(path, true, ForceDeleteTexts(true, 4, confirm), owner);
  return LockFilePathEx(path);
}

uintptr_t cFileLock::GetFileLockHandle(const std::wstring& path) const {
  const std::wstring key = text::Lower(path);
  for (const auto& [k, item] : items_)
    if (k == key && !item.FilePath.empty()) return item.FileHandle;
  return 0;
}

bool cFileLock::UnlockFilePath(const std::wstring& path) {
  const std::wstring key = text::Lower(path);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first != key) continue;
    if (!UnlockFilePathEx(it->second.FileHandle)) return false;
    items_.erase(it);
    return true;
  }
  return false;
}

bool cFileLock::UnlockFilePathEx(uintptr_t handle) {
  return handle != 0 && CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0;
}

void cFileLock::UnlockFilePaths() {
  // The test comes before the decrement, so three entries give i = 2, 1, 0; erasing at i shifts
  // only entries already visited.
  for (size_t i = items_.size(); i-- > 0;)
    if (UnlockFilePathEx(items_[i].second.FileHandle)) items_.erase(items_.begin() + i);
}

cFileLock& ProgramFileLock() {
  static cFileLock lock;
  return lock;
}
