#include "detection/system_files.h"

#include <algorithm>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"

namespace basSystemFileList {
namespace {

bool g_loaded = false;
std::vector<std::wstring> g_list;  // without the empty text after the final CR LF

}  // namespace

bool SystemFileListLoaded() { return g_loaded; }

void UnloadSystemFileList() {
  g_loaded = false;
  g_list.clear();
}

void LoadSystemFileList() {
  if (g_loaded) return;
  // The list is always the program's own resource, never a loose file.
  LoadSystemFileListFrom(basHelper::LoadDataFileOrResource(kSystemFileListItem, L""));
}

void LoadSystemFileListFrom(basHelper::Bytes stored) {
  if (g_loaded) return;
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
    g_loaded = true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(SystemList.Load)");
  }
}

bool IsSystemFile(std::wstring_view path) {
  if (!g_loaded) return false;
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
