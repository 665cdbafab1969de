
#include <windows.h>
#include <winioctl.h>

#include "foundation/disk.h"
#include "foundation/file_search.h"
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

class WinSearchPlatform : public ISearchPlatform {
 public:
  std::unique_ptr<IFolderEnumeration> OpenFolder(const std::wstring& folder) override {
    const std::wstring pattern = folder + L"*.*";
    WIN32_FIND_DATAW data;
    // The basic level skips the 8.3 name the walk never needs.
    win::FindHandle h(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!h) return nullptr;
    return std::make_unique<WinFolderEnumeration>(std::move(h), data, folder);
  }

  std::vector<std::wstring> FixedDriveRoots() override {
    cDisk d;
    std::vector<std::wstring> roots;
    for (auto& root : d.GetDiskDrives())
      if (d.GetDriveTypeEx(root) == DRIVE_FIXED) roots.push_back(root);
    return roots;
  }

  os::LocalTime Today() override { return os::Now(); }

  void DoEvents() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));  // leave it to the main loop
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
};

}  // namespace

ISearchPlatform& DefaultSearchPlatform() {
  static WinSearchPlatform platform;
  return platform;
}

}  // namespace file_search
