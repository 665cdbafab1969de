#include "shield_server/folder_watches.h"

// clang-format off
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>
// clang-format on

#include <algorithm>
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
  std::wstring elsewhere;   // the name its handle resolves to, when another; with a backslash
  win::FileHandle directory;
  std::unique_ptr<DWORD[]> buffer{new DWORD[kFolderBufferBytes / sizeof(DWORD)]};
  bool pending = false;  // a read is out and owns the buffer and the record
  bool ending = false;   // cancelled: the routine issues no further read
  size_t lost = 0;       // changes the full queue dropped since they were last logged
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

void FolderWatches::Start(const std::vector<std::wstring>& folders,
                          const std::vector<std::wstring>& drive_roots, Report report,
                          Overflow overflow, Log log) {
  End();
  report_ = std::move(report);
  overflow_ = std::move(overflow);
  log_ = std::move(log);
  std::vector<FileId> taken;
  for (const std::wstring& root : drive_roots) {
    win::FileHandle h(OpenFolder(root, 0));
    FileId id;
    if (h && IdOf(h.get(), id)) taken.push_back(id);
  }
  for (const std::wstring& name : folders) {
    auto folder = std::make_unique<Folder>();
    folder->owner = this;
    folder->path = WithoutTrailingSlash(name);
    folder->directory.reset(OpenFolder(folder->path, FILE_FLAG_OVERLAPPED));
    FileId id;
    if (!folder->directory || !IdOf(folder->directory.get(), id)) {
      log_(L"(StartMonitorSystemAsync)文件夹无法监视：" + folder->path + L":" +
           std::to_wstring(GetLastError()));
      continue;
    }
    // Each folder once, whatever names (links) it goes by.
    if (std::find(taken.begin(), taken.end(), id) != taken.end()) continue;
    if (!Issue(*folder)) {
      log_(L"(StartMonitorSystemAsync)文件夹无法监视：" + folder->path + L":" +
           std::to_wstring(GetLastError()));
      continue;
    }
    taken.push_back(id);
    const std::wstring own = folder->path + (folder->path.back() == L'\\' ? L"" : L"\\");
    folder->elsewhere = FinalName(folder->directory.get());
    if (text::Lower(folder->elsewhere) == text::Lower(own)) folder->elsewhere.clear();
    folders_.push_back(std::move(folder));
  }
}

std::wstring FolderWatches::OwnName(std::wstring path) const {
  const std::wstring lower = text::Lower(path);
  const Folder* best = nullptr;  // the deepest, should one lie in another
  for (const auto& folder : folders_)
    if (!folder->elsewhere.empty() && lower.rfind(text::Lower(folder->elsewhere), 0) == 0 &&
        (!best || folder->elsewhere.size() > best->elsewhere.size()))
      best = folder.get();
  if (!best) return path;
  std::wstring own = best->path;
  if (own.back() != L'\\') own += L'\\';
  return own + path.substr(best->elsewhere.size());
}

void FolderWatches::LogLost() {
  for (auto& folder : folders_) {
    if (folder->lost == 0) continue;
    log_(L"(StartMonitorSystemAsync)变更记录已丢失：" + folder->path + L"：" +
         std::to_wstring(folder->lost));
    folder->lost = 0;
  }
}

std::vector<std::wstring> FolderWatches::Watched() const {
  std::vector<std::wstring> paths;
  for (const auto& folder : folders_) paths.push_back(folder->path);
  return paths;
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
  try {
    folder->owner->Take(*folder, error, transferred);
  } catch (...) {
  }
}

void FolderWatches::Take(Folder& folder, DWORD error, DWORD transferred) {
  if (folder.ending || error == ERROR_OPERATION_ABORTED) return;
  if (error == ERROR_SUCCESS && transferred > 0) {
    const auto walk = dir_changes::WalkChangeRecords(
        ByteView(reinterpret_cast<const uint8_t*>(folder.buffer.get()),
                 std::min<DWORD>(transferred, kFolderBufferBytes)));
    std::wstring base = folder.path;
    if (base.back() != L'\\') base += L'\\';
    for (const auto& record : walk.records) {
      std::wstring path = base;
      path.append(record.name.begin(), record.name.end());
      if (!report_(std::move(path), static_cast<int32_t>(record.action))) ++folder.lost;
    }
    if (!walk.whole) log_(L"(StartMonitorSystemAsync)变更记录不完整：" + folder.path);
  } else if (error == ERROR_SUCCESS || error == ERROR_NOTIFY_ENUM_DIR) {
    // The platform's buffer overflowed: what changed meanwhile is unknown.
    log_(L"(StartMonitorSystemAsync)变更记录已丢失：" + folder.path);
    overflow_();
  } else {
    // The folder went away (or its volume): it stays silent from here on.
    log_(L"(StartMonitorSystemAsync)文件夹无法监视：" + folder.path + L":" +
         std::to_wstring(error));
    return;
  }
  if (!Issue(folder))
    log_(L"(StartMonitorSystemAsync)文件夹无法监视：" + folder.path + L":" +
         std::to_wstring(GetLastError()));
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
