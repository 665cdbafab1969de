/*
 * Adapts the program's file lock to the interface that behaviour defence calls, through one static
 * object.
 */
#include "protection/defence_lock.h"

#include "actions/force_delete.h"

namespace basProvocativeDefence {
namespace {

class ProgramLock : public IDefenceFileLock {
 public:
  bool Lock(const std::wstring& path) override {
    // LockFilePath works on a local copy, so the caller's path stays as it was.
    std::wstring file = path;
    return ProgramFileLock().LockFilePath(file, 0, false);
  }
  bool Unlock(const std::wstring& path) override { return ProgramFileLock().UnlockFilePath(path); }
};

}  // namespace

IDefenceFileLock& ProgramDefenceLock() {
  static ProgramLock lock;
  return lock;
}

}  // namespace basProvocativeDefence
