#include "foundation/store_files.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "foundation/os.h"
#include "foundation/text_codec.h"

namespace basStoreFiles {
namespace {

struct State {
  std::mutex lock;
  std::vector<std::wstring> unread;  // paths as marked; compared without regard to case
  std::vector<std::wstring> told;    // paths whose unread notice was told
  std::vector<std::wstring> notices;
};

State& Shared() {
  static State state;
  return state;
}

auto FindPath(std::vector<std::wstring>& paths, std::wstring_view path) {
  return std::find_if(paths.begin(), paths.end(),
                      [&](const std::wstring& p) { return text::EqualsNoCase(p, path); });
}

}  // namespace

std::wstring BadFilePath(std::wstring_view path, int copy) {
  if (copy <= 0) return std::wstring(path) + L".bad";
  return std::wstring(path) + L"." + std::to_wstring(copy) + L".bad";
}

bool SetAside(std::wstring_view path) {
  for (int copy = kKeptBadCopies - 1; copy >= 1; --copy)
    if (os::FileExists(BadFilePath(path, copy - 1)))
      os::RenameReplacing(BadFilePath(path, copy - 1), BadFilePath(path, copy));
  return !os::FileExists(BadFilePath(path)) && os::RenameReplacing(path, BadFilePath(path));
}

namespace {

// Tells the notice the first time the path is marked unread.
void MarkUnreadTelling(std::wstring_view path, const std::wstring& notice) {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  if (FindPath(s.unread, path) == s.unread.end()) s.unread.emplace_back(path);
  if (FindPath(s.told, path) != s.told.end()) return;
  s.told.emplace_back(path);
  s.notices.push_back(notice);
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
  if (at != s.unread.end()) s.unread.erase(at);
}

bool IsUnread(std::wstring_view path) {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  return FindPath(s.unread, path) != s.unread.end();
}

bool SetAsideBroken(std::wstring_view path) {
  if (SetAside(path)) {
    MarkRead(path);
    Tell(std::wstring(path) + L" 已损坏，已另存为 " + BadFilePath(path) + L"。");
    return true;
  }
  MarkUnreadTelling(path, std::wstring(path) + L" 已损坏且无法另存。它保持原样：程序不会保存它。");
  return false;
}

void Tell(const std::wstring& notice) {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  s.notices.push_back(notice);
}

std::vector<std::wstring> TakeNotices() {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  return std::exchange(s.notices, {});
}

void Reset() {
  State& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  s.unread.clear();
  s.told.clear();
  s.notices.clear();
}

}  // namespace basStoreFiles
