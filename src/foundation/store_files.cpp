/*
 * Guards user files that cannot be read or decoded, so that a later save does not destroy them.
 * ReadStoreBytes reports a load outcome and marks an unreadable path. A caller whose decoding
 * fails hands the path to SetAsideBrokenStore, which moves the file to a ".bad" copy or, failing
 * that, marks it. WriteStoreBytes refuses a marked path until a successful read, or the file being
 * gone, lifts the mark. Marks, notices and the listener live in one mutex-guarded State shared by
 * the whole process.
 */
#include "foundation/store_files.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace basStoreFiles {
namespace {

struct State {
  std::mutex lock;
  std::vector<std::wstring> unread;  // paths as marked; compared without regard to case
  std::vector<std::wstring> told;    // paths whose unread notice was told
  std::vector<std::wstring> notices;
  void (*listener)() = nullptr;
};

State& Shared() {
  static State state;
  return state;
}

// Call with the lock held, and use the iterator only while holding it. Only the text is compared:
// "C:\A.dat" matches "c:\a.dat", but a relative spelling of the same file does not.
auto FindPath(std::vector<std::wstring>& paths, std::wstring_view path) {
  return std::find_if(paths.begin(), paths.end(),
                      [&](const std::wstring& p) { return text::EqualsNoCase(p, path); });
}

}  // namespace

std::wstring BadFilePath(std::wstring_view path, int copy) {
  if (copy <= 0) return std::wstring(path) + L".bad";
  return std::wstring(path) + L"." + std::to_wstring(copy) + L".bad";
}

namespace {

// The earlier copies one number up, the oldest dropped: "<name>.bad" is free
// unless a copy could not move.
void MoveEarlierCopies(std::wstring_view path) {
  // Highest number first, so that each target has had its turn to move away. With 4 copies kept:
  // ".2.bad" replaces ".3.bad", ".1.bad" becomes ".2.bad", then ".bad" becomes ".1.bad".
  for (int copy = kKeptBadCopies - 1; copy >= 1; --copy)
    if (os::FileExists(BadFilePath(path, copy - 1)))
      os::RenameReplacing(BadFilePath(path, copy - 1), BadFilePath(path, copy));
}

}  // namespace

bool SetAside(std::wstring_view path) {
  MoveEarlierCopies(path);
  // The rename would replace an existing target, so a ".bad" that is still there has to stop it.
  return !os::FileExists(BadFilePath(path)) && os::RenameReplacing(path, BadFilePath(path));
}

bool KeepCopy(std::wstring_view path, const void* data, size_t size) {
  MoveEarlierCopies(path);
  // Unlike SetAside, this leaves the file at path alone and writes the given bytes to the copy.
  return !os::FileExists(BadFilePath(path)) &&
         os::WriteFileReplacing(BadFilePath(path), data, size);
}

namespace {

// Queues the notice; answers the listener to call once the lock is let go.
void (*Queue(State& s, const std::wstring& notice))() {
  s.notices.push_back(notice);
  return s.listener;
}

// Tells the notice the first time the path is marked unread.
void MarkUnreadTelling(std::wstring_view path, const std::wstring& notice) {
  State& s = Shared();
  void (*listener)() = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Marked before the told test, so a path whose notice was already given is still protected
    // again, only silently.
    if (FindPath(s.unread, path) == s.unread.end()) s.unread.emplace_back(path);
    if (FindPath(s.told, path) != s.told.end()) return;
    s.told.emplace_back(path);
    listener = Queue(s, notice);
  }
  // Called after the guard's scope ends: the mutex is not recursive, so a listener that calls
  // TakeNotices would otherwise lock it twice.
  if (listener) listener();
}

}  // namespace

void MarkUnread(std::wstring_view path) {
  MarkUnreadTelling(path, L"无法读取 " + std::wstring(path) +
                              L"（可能正被其他程序使用）。其中的记录保持原样："
                              L"在能够读取它之前，程序不会保存它。");
}

void MarkRead(std::wstring_view path) {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  auto at = FindPath(s.unread, path);
  // Only the write block is lifted; the path stays in told, so a later failure to read it gives no
  // second notice.
  if (at != s.unread.end()) s.unread.erase(at);
}

bool IsUnread(std::wstring_view path) {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  return FindPath(s.unread, path) != s.unread.end();
}

bool SetAsideBroken(std::wstring_view path) {
  if (SetAside(path)) {
    // The broken file is out of the way, so the store may write a fresh one at this path.
    MarkRead(path);
    Tell(std::wstring(path) + L" 已损坏，已另存为 " + BadFilePath(path) + L"。");
    return true;
  }
  // Marking makes WriteStoreBytes refuse the path. This notice is skipped if an unread notice was
  // already given for the path.
  MarkUnreadTelling(path, std::wstring(path) + L" 已损坏且无法另存。它保持原样：程序不会保存它。");
  return false;
}

void Tell(const std::wstring& notice) {
  State& s = Shared();
  void (*listener)() = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    listener = Queue(s, notice);
  }
  if (listener) listener();
}

void SetNoticeListener(void (*listener)()) {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  s.listener = listener;
}

std::vector<std::wstring> TakeNotices() {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  // Moves the queue out and leaves it empty under one lock, so no notice is handed out twice.
  return std::exchange(s.notices, {});
}

void Reset() {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  s.unread.clear();
  s.told.clear();
  s.notices.clear();
  s.listener = nullptr;
}

}  // namespace basStoreFiles

namespace basUserStore {

std::wstring NowText() { return os::GeneralDateText(os::Now()); }

std::optional<std::vector<uint8_t>> ReadStoreBytes(std::wstring_view path, std::wstring_view tag,
                                                   LoadOutcome& outcome) {
  if (!os::FileExists(path)) {
    // With no file there are no records to protect, so an old mark must not stop the caller from
    // saving its defaults.
    basStoreFiles::MarkRead(path);
    outcome = LoadOutcome::kMissing;
    return std::nullopt;
  }
  std::optional<std::vector<uint8_t>> bytes = os::ReadFile(path);
  if (!bytes) {
    // Present but unreadable (locked, no access): leave it alone rather than
    // write defaults over data that may well be fine.
    errors::SetError(errors::kPermissionDenied, L"cannot read " + std::wstring(path));
    basCoreEngine::WriteErrorLog(tag);
    basStoreFiles::MarkUnread(path);
    outcome = LoadOutcome::kBrokenInPlace;
    return std::nullopt;
  }
  // Read: it may be written again (a record that does not decode is set
  // aside, or marked unread again when it cannot move).
  basStoreFiles::MarkRead(path);
  outcome = LoadOutcome::kLoaded;
  return bytes;
}

LoadOutcome SetAsideBrokenStore(std::wstring_view path, std::wstring_view tag) {
  errors::SetError(errors::kBadFormat, L"broken store " + std::wstring(path));
  basCoreEngine::WriteErrorLog(tag);
  // On False, SetAsideBroken has already marked the path unread, so a caller that saves anyway is
  // refused.
  if (basStoreFiles::SetAsideBroken(path)) return LoadOutcome::kBrokenKept;
  errors::SetError(errors::kPathAccess, L"cannot keep " + BadFilePath(path));
  basCoreEngine::WriteErrorLog(tag);
  return LoadOutcome::kBrokenInPlace;
}

bool WriteStoreBytes(std::wstring_view path, const std::vector<uint8_t>& bytes, bool encoded_ok,
                     std::wstring_view tag) {
  // Tested first, so that bytes from a failed encoding never replace the stored file.
  if (!encoded_ok) {
    errors::SetError(errors::kOverflow, L"a value does not fit the store format");
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  // This is where the unread mark takes effect: the file on disk keeps its records and the new
  // bytes are not written.
  if (basStoreFiles::IsUnread(path)) {
    errors::SetError(errors::kPathAccess,
                     L"not saved: " + std::wstring(path) + L" was not read, its records stay");
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  if (!os::WriteFileReplacing(path, bytes.data(), bytes.size())) {
    errors::SetError(errors::kPathAccess, L"cannot write " + std::wstring(path));
    basCoreEngine::WriteErrorLog(tag);
    return false;
  }
  return true;
}

}  // namespace basUserStore
