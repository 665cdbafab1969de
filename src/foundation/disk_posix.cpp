// POSIX has no drive letters or DOS devices: every query answers "none".
#include "foundation/disk.h"
#include "foundation/os.h"

namespace disk {
namespace {

class PosixDiskPlatform : public IDiskPlatform {
 public:
  std::wstring CurrentFolder() override { return {}; }
  // Sends cDisk to GetSpaceEx, whose failure leaves the space figures at zero and the drive not
  // present.
  bool HasExtendedFreeSpace() override { return true; }
  bool GetSpaceEx(const std::wstring&, uint64_t&, uint64_t&, uint64_t&) override { return false; }
  bool GetSpace(const std::wstring&, uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {
    return false;
  }
  bool VolumeInformation(const std::wstring&, size_t, VolumeInfo&) override { return false; }
  bool WriteVolumeLabel(const std::wstring&, const std::wstring&) override { return false; }
  // An empty answer means an undefined name, so GetNTDeviceFileName returns its path unchanged.
  std::wstring QueryDevice(const std::wstring&) override { return {}; }
  // AddSubst therefore returns false even for an existing folder, and remembers no path.
  bool DefineDevice(const std::wstring&, const std::wstring&) override { return false; }
  bool RemoveDevice(const std::wstring&) override { return false; }
  // One of the two real queries here; os has separate tests for files and folders, so both are
  // needed.
  bool PathExists(const std::wstring& path) override {
    return os::FileExists(path) || os::FolderExists(path);
  }
  bool FolderExists(const std::wstring& path) override { return os::FolderExists(path); }
  std::wstring LogicalDriveStrings() override { return {}; }
  // cDisk::GetDriveTypeName has no case for 1 and gives its default text.
  uint32_t DriveType(const std::wstring&) override { return 1; }
};

}  // namespace

IDiskPlatform& DefaultDiskPlatform() {
  static PosixDiskPlatform platform;
  return platform;
}

}  // namespace disk
