#include "shield_server/folder_watches.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>
// clang-format on

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

#include "foundation/dir_change_records.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/win_handles.h"

namespace shield {

namespace {

constexpr DWORD kChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
// What gathers in one folder between two of its reads; the routine takes it
// in at once. 64 KiB is also the most a read on a network share may ask for
// (a redirected Documents folder).
constexpr DWORD kFolderBufferBytes = 64 * 1024;
// The bound on the wait for cancelled reads at the end.
constexpr DWORD kEndLimitMs = 5000;

struct FileId {
  DWORD volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
  bool operator<(const FileId& other) const {
    return volume != other.volume ? volume < other.volume : index < other.index;
  }
};

bool IdOf(HANDLE handle, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

HANDLE OpenFolder(const std::wstring& path, DWORD flags) {
  return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

std::wstring WithoutTrailingSlash(std::wstring path) {
  // A drive root keeps its backslash.
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// The folder's path with one backslash at its end.
std::wstring WithSlash(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) out = path;
  CoTaskMemFree(path);
  return out;
}

// The name a folder's handle resolves to (links followed), as a drive path
// with a trailing backslash; empty when it cannot be told.
std::wstring FinalName(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= name.size()) {
    name.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (n == 0 || n >= name.size()) return {};
  name.resize(n);
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    name = L"\\\\" + name.substr(8);
  } else if (name.rfind(L"\\\\?\\", 0) == 0) {
    name.erase(0, 4);
  }
  if (name.back() != L'\\') name += L'\\';
  return name;
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH + 1] = L"";
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) return {};
  wchar_t longer[MAX_PATH + 1] = L"";
  const DWORD m = GetLongPathNameW(path, longer, MAX_PATH + 1);
  return (m > 0 && m <= MAX_PATH) ? longer : path;
}

}  // namespace

struct FolderWatches::Folder {
  OVERLAPPED overlapped{};  // first: the routine finds the folder from it
  FolderWatches* owner = nullptr;
  std::wstring path;        // without a trailing backslash (a drive root keeps it)
  // Its name and, when another, the name its handle resolves to: in lower
  // case with a backslash, for the roots' reports.
  std::wstring lower_own, lower_elsewhere;
  win::FileHandle directory;
  std::unique_ptr<DWORD[]> buffer{new DWORD[kFolderBufferBytes / sizeof(DWORD)]};
  bool pending = false;  // a read is out and owns the buffer and the record
  bool ending = false;   // cancelled: the routine issues no further read
  size_t lost = 0;       // changes the full queue dropped since they were last logged
  bool unwatched = false;  // its read is not out any more (said once)
};

FolderWatches::FolderWatches() = default;
FolderWatches::~FolderWatches() { End(); }

std::vector<std::wstring> SaveFolders() {
  std::vector<std::wstring> folders = {
      basHelper2::SpecialFolder(CSIDL_DESKTOPDIRECTORY),
      basHelper2::SpecialFolder(CSIDL_PERSONAL),
      KnownFolder(FOLDERID_Downloads),
      TempFolder(),
      basHelper2::SpecialFolder(CSIDL_APPDATA),
      basHelper2::SpecialFolder(CSIDL_LOCAL_APPDATA),
      basHelper2::SpecialFolder(CSIDL_STARTUP),
      basHelper2::SpecialFolder(CSIDL_COMMON_STARTUP),
      basHelper2::SpecialFolder(CSIDL_COMMON_DOCUMENTS),
  };
  std::erase_if(folders, [](const std::wstring& f) { return f.empty(); });
  return folders;
}

bool WatchesReachOlderFolders() {
  // Wine names itself through an export of its ntdll.
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return !wine;
}

void FolderWatches::Start(const std::vector<std::wstring>& folders,
                          const std::vector<std::wstring>& drive_roots, Report report,
                          Lose lose, Log log) {
  End();
  report_ = std::move(report);
  lose_ = std::move(lose);
  log_ = std::move(log);
  std::vector<FileId> taken;
  std::vector<std::wstring> roots;  // lower case, with a backslash
  for (const std::wstring& root : drive_roots) {
    win::FileHandle h(OpenFolder(root, 0));
    FileId id;
    if (h && IdOf(h.get(), id)) taken.push_back(id);
    roots.push_back(text::Lower(WithSlash(root)));
  }
  std::vector<std::wstring> tops;  // every folder taken, by its own name
  for (const std::wstring& name : folders) {
    const std::wstring path = WithoutTrailingSlash(name);
    win::FileHandle directory(OpenFolder(path, FILE_FLAG_OVERLAPPED));
    FileId id;
    if (!directory || !IdOf(directory.get(), id)) {
      log_(L"(StartMonitorSystemAsync)文件夹无法监视：" + path + L":" +
           std::to_wstring(GetLastError()));
      continue;
    }
    // Each folder once, whatever names (links) it goes by.
    if (std::find(taken.begin(), taken.end(), id) != taken.end()) continue;
    const std::wstring own = text::Lower(WithSlash(path));
    const std::wstring final_name = FinalName(directory.get());
    const bool linked = !final_name.empty() && text::Lower(final_name) != own;
    // Below a watched root with no link on the way: the root's watch has it
    // (having opened it just now is what lets a root's watch under Wine reach it).
    if (!final_name.empty() && !linked &&
        std::any_of(roots.begin(), roots.end(),
                    [&](const std::wstring& root) { return own.rfind(root, 0) == 0; })) {
      taken.push_back(id);
      tops.push_back(path);
      continue;
    }
    auto folder = std::make_unique<Folder>();
    folder->owner = this;
    folder->path = path;
    folder->directory = std::move(directory);
    if (!Issue(*folder)) {
      log_(L"(StartMonitorSystemAsync)文件夹无法监视：" + folder->path + L":" +
           std::to_wstring(GetLastError()));
      continue;
    }
    taken.push_back(id);
    tops.push_back(path);
    folder->lower_own = own;
    if (linked) folder->lower_elsewhere = text::Lower(final_name);
    folders_.push_back(std::move(folder));
  }
  if (!WatchesReachOlderFolders()) OpenOlderFolders(tops);
}

void FolderWatches::OpenOlderFolders(const std::vector<std::wstring>& tops) {
  std::deque<std::wstring> level(tops.begin(), tops.end());
  std::set<FileId> seen;  // a folder reached again through a link is walked once
  size_t opened = 0;
  while (!level.empty()) {
    const std::wstring folder = WithSlash(level.front());
    level.pop_front();
    WIN32_FIND_DATAW data;
    win::FindHandle find(FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &data,
                                          FindExSearchLimitToDirectories, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
    if (!find) continue;
    do {
      const std::wstring name = data.cFileName;
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
          (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || name == L"." || name == L"..")
        continue;
      if (opened == kOlderFoldersMost) {
        log_(L"(StartMonitorSystemAsync)旧文件夹过多，只监视了 " +
             std::to_wstring(kOlderFoldersMost) + L" 个，其余未监视：" + folder);
        return;
      }
      // The open is what lets the watches reach it; nothing is kept open, so
      // a program may still remove it.
      const std::wstring sub = folder + name;
      win::FileHandle h(OpenFolder(sub, 0));
      ++opened;
      FileId id;
      if (h && IdOf(h.get(), id) && seen.insert(id).second) level.push_back(sub);
    } while (FindNextFileW(find.get(), &data));
  }
}

bool FolderWatches::ReadOnItsOwn(const std::wstring& path) const {
  if (folders_.empty()) return false;
  const std::wstring lower = text::Lower(path);
  for (const auto& folder : folders_) {
    if (lower.rfind(folder->lower_own, 0) == 0) return true;
    if (!folder->lower_elsewhere.empty() && lower.rfind(folder->lower_elsewhere, 0) == 0)
      return true;
  }
  return false;
}

void FolderWatches::LogLost() {
  for (auto& folder : folders_) {
    if (folder->lost == 0) continue;
    log_(L"(StartMonitorSystemAsync)变更记录已丢失：" + folder->path + L"：" +
         std::to_wstring(folder->lost));
    folder->lost = 0;
  }
}

bool FolderWatches::Issue(Folder& folder) {
  folder.pending = ReadDirectoryChangesW(folder.directory.get(), folder.buffer.get(),
                                         kFolderBufferBytes, TRUE, kChangeFilter, nullptr,
                                         &folder.overlapped, &FolderWatches::Completed) != FALSE;
  return folder.pending;
}

void CALLBACK FolderWatches::Completed(DWORD error, DWORD transferred, OVERLAPPED* overlapped) {
  auto* folder = reinterpret_cast<Folder*>(overlapped);
  folder->pending = false;
  // Nothing may leave a completion routine: the platform's frames lie below.
  // A failure past the walk still leaves the read out, or the folder said.
  try {
    folder->owner->Take(*folder, error, transferred);
  } catch (...) {
    try {
      if (!folder->pending && !folder->ending && !folder->owner->Issue(*folder))
        folder->owner->Unwatched(*folder, GetLastError());
    } catch (...) {
    }
  }
}

void FolderWatches::Take(Folder& folder, DWORD error, DWORD transferred) {
  // Only the end cancels a read of ours; one aborted otherwise (its handle
  // closed) has failed.
  if (folder.ending) return;
  if (error == ERROR_SUCCESS && transferred > 0) {
    // A walk that fails before it has counted its records loses one at least.
    size_t total = 1, taken = 0;
    try {
      const auto walk = dir_changes::WalkChangeRecords(
          ByteView(reinterpret_cast<const uint8_t*>(folder.buffer.get()),
                   std::min<DWORD>(transferred, kFolderBufferBytes)));
      total = walk.records.size();
      std::wstring base = folder.path;
      if (base.back() != L'\\') base += L'\\';
      for (const auto& record : walk.records) {
        std::wstring path = base;
        path.append(record.name.begin(), record.name.end());
        if (!report_(std::move(path), static_cast<int32_t>(record.action))) ++folder.lost;
        ++taken;
      }
      // Records cut short: what they named is unknown, so told as lost.
      if (!walk.whole) {
        log_(L"(StartMonitorSystemAsync)变更记录不完整：" + folder.path);
        lose_(1);
      }
    } catch (...) {
      // The rest of the buffer is lost, and told; the read goes out again.
      if (total > taken) {
        log_(L"(StartMonitorSystemAsync)变更记录已丢失：" + folder.path + L"：" +
             std::to_wstring(total - taken));
        lose_(total - taken);
      }
    }
  } else if (error == ERROR_SUCCESS || error == ERROR_NOTIFY_ENUM_DIR) {
    // The platform's buffer overflowed: what changed meanwhile is unknown.
    log_(L"(StartMonitorSystemAsync)变更记录已丢失：" + folder.path);
    lose_(1);
  } else {
    // The folder went away (or its volume), or its handle was closed.
    Unwatched(folder, error);
    return;
  }
  if (!Issue(folder)) Unwatched(folder, GetLastError());
}

void FolderWatches::Unwatched(Folder& folder, DWORD error) {
  if (folder.unwatched) return;
  folder.unwatched = true;
  log_(L"(StartMonitorSystemAsync)文件夹无法监视：" + folder.path + L":" + std::to_wstring(error));
  lose_(1);
}

void FolderWatches::End() {
  for (auto& folder : folders_) {
    folder->ending = true;
    if (folder->pending) CancelIo(folder->directory.get());
  }
  // A cancelled read still queues its routine; it must have run before the
  // folder's buffer and record go.
  const DWORD start = GetTickCount();
  auto pending = [this] {
    return std::any_of(folders_.begin(), folders_.end(), [](const auto& f) { return f->pending; });
  };
  while (pending() && GetTickCount() - start < kEndLimitMs) SleepEx(50, TRUE);
  for (auto& folder : folders_) {
    // A read the platform never finished keeps its memory: it may still
    // write there.
    if (folder->pending) (void)folder.release();
  }
  folders_.clear();
}

}  // namespace shield
