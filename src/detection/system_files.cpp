#include "detection/system_files.h"

#include <algorithm>
#include <utility>

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basSystemFileList {
namespace {

constexpr std::chrono::seconds kRetryGap{1};

cSystemFileList& ProgramList() {
  static cSystemFileList list;
  return list;
}

}  // namespace

void cSystemFileList::LoadLocked(basHelper::Bytes stored) {
  if (loaded_.load(std::memory_order_relaxed)) return;
  try {
    std::wstring t;
    if (!basHelper2::UnpackDataBlobToText(stored, t)) {
      basCoreEngine::WriteErrorLog(L"(SystemList.Load)");
      return;
    }
    std::vector<std::wstring> lines = basHelper2::SplitCrLf(t);
    // The text after the final CR LF is not part of the list.
    lines.pop_back();
    list_ = std::move(lines);
    loaded_.store(true, std::memory_order_release);
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemList.Load)");
  }
}

void cSystemFileList::LoadOwnLocked() {
  // The list is always the program's own resource, never a loose file.
  if (loaded_.load(std::memory_order_relaxed)) return;
  LoadLocked(basHelper::LoadDataFileOrResource(kSystemFileListItem, L""));
  if (loaded_.load(std::memory_order_relaxed))
    failed_at_.reset();
  else
    failed_at_ = std::chrono::steady_clock::now();
}

bool cSystemFileList::Loaded() const { return loaded_.load(std::memory_order_acquire); }

void cSystemFileList::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadOwnLocked();
}

void cSystemFileList::LoadFrom(basHelper::Bytes stored) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadLocked(std::move(stored));
}

bool cSystemFileList::IsSystemFile(std::wstring_view path) {
  if (!loaded_.load(std::memory_order_acquire)) {
    // The first question loads the list. A load that failed (a short read
    // of the program's file, a lack of memory) is tried again on a later
    // question, at most once a second so that a damaged item does not cost
    // a read and a log line on every question.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_at_ || std::chrono::steady_clock::now() - *failed_at_ >= kRetryGap) LoadOwnLocked();
    if (!loaded_.load(std::memory_order_relaxed)) return false;
  }
  // Only files below the Windows folder are Windows' own: the same name in
  // another folder of another drive is not.
  const std::wstring& windows = SystemPaths().WindowsFolder;
  if (windows.size() < 2 || path.size() <= windows.size() || !text::StartsWithNoCase(path, windows))
    return false;
  std::wstring key = text::Lower(path.substr(windows.size()));
  // Binary search in binary (code unit) order.
  return std::binary_search(list_.begin(), list_.end(), key);
}

bool SystemFileListLoaded() { return ProgramList().Loaded(); }
void LoadSystemFileList() { ProgramList().Load(); }
bool IsSystemFile(std::wstring_view path) { return ProgramList().IsSystemFile(path); }

}  // namespace basSystemFileList
