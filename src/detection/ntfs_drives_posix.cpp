// POSIX side of the drive probe: no drive letters, so no path is on an NTFS drive.
#include "detection/ntfs_drives.h"

namespace basCoreEngine {
namespace {

class NoDrives : public NTFSDriveProbe {
 public:
  std::vector<std::wstring> GetDiskDrives() override { return {}; }
  int32_t GetDriveTypeEx(const std::wstring&) override { return 0; }
  bool SupportsNamedStreams(const std::wstring&) override { return false; }
};

}  // namespace

std::unique_ptr<NTFSDriveProbe> MakeSystemDriveProbe() { return std::make_unique<NoDrives>(); }

}  // namespace basCoreEngine
