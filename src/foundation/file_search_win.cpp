// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>

#include "foundation/cpu.h"
#include "foundation/disk.h"
#include "foundation/file_search.h"
#include "foundation/system_info.h"
#include "foundation/system_time.h"
#include "foundation/win_handles.h"

namespace file_search {
namespace {

// The volume a mount point of the folder mounts; empty for a junction to a
// folder, or when its reparse data cannot be read.
std::wstring MountedVolume(const std::wstring& path) {
  win::FileHandle h(CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) return {};
  std::vector<uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &got, nullptr))
    return {};
  const std::wstring target = MountPointTarget(std::span<const uint8_t>(data.data(), got));
  return IsMountedVolume(kReparseTagMountPoint, target) ? target : std::wstring();
}

class WinFolderEnumeration : public IFolderEnumeration {
 public:
  WinFolderEnumeration(win::FindHandle h, const WIN32_FIND_DATAW& first, std::wstring folder)
      : handle_(std::move(h)), data_(first), folder_(std::move(folder)) {}

  bool Next(FolderEntry& e) override {
    if (!first_ && !FindNextFileW(handle_.get(), &data_)) return false;
    first_ = false;
    e.name.assign(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    e.is_folder = (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.is_reparse_point = (data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    e.mounted_volume.clear();
    // The listing gives the reparse tag (0 where a file system leaves it out);
    // only a mount point can mount a volume, and its data tells which kind.
    if (e.is_folder && e.is_reparse_point &&
        (data_.dwReserved0 == kReparseTagMountPoint || data_.dwReserved0 == 0))
      e.mounted_volume = MountedVolume(folder_ + e.name);
    e.size = (static_cast<uint64_t>(data_.nFileSizeHigh) << 32) | data_.nFileSizeLow;
    FILETIME local;
    SYSTEMTIME st{};
    if (FileTimeToLocalFileTime(&data_.ftCreationTime, &local) && FileTimeToSystemTime(&local, &st))
      e.created = win::FromSystemTime(st, false);
    else
      e.created = {};
    return true;
  }

 private:
  win::FindHandle handle_;
  WIN32_FIND_DATAW data_;
  std::wstring folder_;  // with its trailing backslash
  bool first_ = true;
};

// The system's words for an error number.
std::wstring ErrorText(DWORD error) {
  std::wstring out = mUtility::GetSystemMessageText(error);
  while (!out.empty() && (out.back() == L'\r' || out.back() == L'\n' || out.back() == L' '))
    out.pop_back();
  return out.empty() ? L"Error " + std::to_wstring(error) : out;
}

// A listing that failed with that error: a folder that is not there, or that
// lists no entry at all, was not left out.
std::wstring ListingFailure(const std::wstring& folder, DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return {};
  if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return {};
  }
  return ErrorText(error);
}

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) out = path;
  CoTaskMemFree(path);
  return out;
}

class WinSearchPlatform : public ISearchPlatform {
 public:
  std::unique_ptr<IFolderEnumeration> OpenFolder(const std::wstring& folder,
                                                 std::wstring* failure) override {
    const std::wstring pattern = folder + L"*.*";
    WIN32_FIND_DATAW data;
    // The basic level skips the 8.3 name the walk never needs.
    win::FindHandle h(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!h) {
      const DWORD error = GetLastError();
      if (failure) *failure = ListingFailure(folder, error);
      return nullptr;
    }
    return std::make_unique<WinFolderEnumeration>(std::move(h), data, folder);
  }

  std::vector<FileIdentity> LinkedUserFolders() override {
    static const KNOWNFOLDERID* const kFolders[] = {&FOLDERID_Desktop,   &FOLDERID_Documents,
                                                    &FOLDERID_Downloads, &FOLDERID_Music,
                                                    &FOLDERID_Pictures,  &FOLDERID_Videos};
    std::vector<FileIdentity> out;
    for (const KNOWNFOLDERID* id : kFolders) {
      const std::wstring path = KnownFolder(*id);
      if (path.empty()) continue;
      // A user's folder that is a folder of its own lies where the walk
      // reaches it; only one that links elsewhere needs its link followed.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        continue;
      const auto identity = IdentityOf(path);
      if (identity && std::find(out.begin(), out.end(), *identity) == out.end())
        out.push_back(*identity);
    }
    return out;
  }

  std::vector<std::wstring> FixedDriveRoots() override {
    cDisk d;
    std::vector<std::wstring> roots;
    for (auto& root : d.GetDiskDrives())
      if (d.GetDriveTypeEx(root) == DRIVE_FIXED) roots.push_back(root);
    return roots;
  }

  os::LocalTime Today() override { return os::Now(); }

  void DoEvents() override { cpu_platform::PumpMessages(); }
};

// Opened for its attributes only, sharing everything, so a file another
// program holds is still identified; a folder opens too.
win::FileHandle OpenForIdentity(std::wstring_view path) {
  return win::FileHandle(CreateFileW(std::wstring(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::optional<FileIdentity> IdentityOf(std::wstring_view path, uint32_t* names) {
  const win::FileHandle h = OpenForIdentity(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!h || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  if (names) *names = info.nNumberOfLinks;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::wstring ResolvedPath(std::wstring_view path) {
  const win::FileHandle h = OpenForIdentity(path);
  if (!h) return {};
  const DWORD n = GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return {};
  std::wstring final(n, L'\0');
  const DWORD m = GetFinalPathNameByHandleW(h.get(), final.data(), n, FILE_NAME_NORMALIZED);
  if (m == 0 || m >= n) return {};
  final.resize(m);
  // "\\?\C:\..." and "\\?\UNC\server\share\..." as the paths of the rest of the program.
  if (final.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + final.substr(8);
  if (final.starts_with(L"\\\\?\\")) return final.substr(4);
  return final;
}

ISearchPlatform& DefaultSearchPlatform() {
  static WinSearchPlatform platform;
  return platform;
}

}  // namespace file_search
