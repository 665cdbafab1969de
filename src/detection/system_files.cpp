#include "detection/system_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basSystemFileList {
namespace {

// Real-time protection may ask from the first second, so the list loads on
// its first question; the lock makes that load happen once whichever thread
// asks first. Once loaded the list never changes (only the tests unload it).
std::mutex g_mutex;
std::atomic<bool> g_loaded{false};
// When the program's own item was last read and failed to load; none yet
// while unset.
std::optional<std::chrono::steady_clock::time_point> g_failed_at;
constexpr std::chrono::seconds kRetryGap{1};
std::vector<std::wstring> g_list;  // without the empty text after the final CR LF

void LoadLocked(basHelper::Bytes stored) {
  if (g_loaded.load(std::memory_order_relaxed)) return;
  try {
    std::wstring t;
    if (!basHelper2::UnpackDataBlobToText(stored, t)) {
      basCoreEngine::WriteErrorLog(L"(SystemList.Load)");
      return;
    }
    std::vector<std::wstring> lines = basHelper2::SplitCrLf(t);
    // The text after the final CR LF is not part of the list.
    lines.pop_back();
    g_list = std::move(lines);
    g_loaded.store(true, std::memory_order_release);
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemList.Load)");
  }
}

void LoadOwnLocked() {
  // The list is always the program's own resource, never a loose file.
  if (g_loaded.load(std::memory_order_relaxed)) return;
  LoadLocked(basHelper::LoadDataFileOrResource(kSystemFileListItem, L""));
  if (g_loaded.load(std::memory_order_relaxed))
    g_failed_at.reset();
  else
    g_failed_at = std::chrono::steady_clock::now();
}

}  // namespace

bool SystemFileListLoaded() { return g_loaded.load(std::memory_order_acquire); }

void UnloadSystemFileList() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_loaded.store(false);
  g_failed_at.reset();
  g_list.clear();
}

void LoadSystemFileList() {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadOwnLocked();
}

void LoadSystemFileListFrom(basHelper::Bytes stored) {
  std::lock_guard<std::mutex> lock(g_mutex);
  LoadLocked(std::move(stored));
}

bool IsSystemFile(std::wstring_view path) {
  if (!g_loaded.load(std::memory_order_acquire)) {
    // The first question loads the list. A load that failed (a short read
    // of the program's file, a lack of memory) is tried again on a later
    // question, at most once a second so that a damaged item does not cost
    // a read and a log line on every question.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_failed_at || std::chrono::steady_clock::now() - *g_failed_at >= kRetryGap)
      LoadOwnLocked();
    if (!g_loaded.load(std::memory_order_relaxed)) return false;
  }
  // Only files below the Windows folder are Windows' own: the same name in
  // another folder of another drive is not.
  const std::wstring& windows = SystemPaths().WindowsFolder;
  if (windows.size() < 2 || path.size() <= windows.size() || !text::StartsWithNoCase(path, windows))
    return false;
  std::wstring key = text::Lower(path.substr(windows.size()));
  // Binary search in binary (code unit) order.
  return std::binary_search(g_list.begin(), g_list.end(), key);
}

}  // namespace basSystemFileList
