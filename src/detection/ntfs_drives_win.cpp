// The system's drive probe. The drive object and the stream helpers of the
// foundation are not in the tree yet; this asks the platform the same three
// questions directly.
#include <windows.h>

#include "detection/ntfs_drives.h"
#include "foundation/error_log.h"

namespace basCoreEngine {
namespace {

class SystemDrives : public NTFSDriveProbe {
 public:
  std::vector<std::wstring> GetDiskDrives() override {
    // Read into 256 characters and split at the NULs, as the drive object does.
    wchar_t buffer[256] = {};
    DWORD n = GetLogicalDriveStringsW(255, buffer);
    if (n == 0 || n > 255) {
      errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()), L"GetLogicalDriveStringsW");
      errors::Raise(errors::Current().number, errors::Current().description);
    }
    std::vector<std::wstring> roots;
    for (const wchar_t* p = buffer; *p && p < buffer + n; p += wcslen(p) + 1) roots.emplace_back(p);
    return roots;
  }
  int32_t GetDriveTypeEx(const std::wstring& root) override {
    return static_cast<int32_t>(GetDriveTypeW(root.c_str()));
  }
  bool SupportsNamedStreams(const std::wstring& root) override {
    wchar_t name[256], fs[256];
    DWORD serial = 0, max_len = 0, flags = 0;
    if (!GetVolumeInformationW(root.c_str(), name, 256, &serial, &max_len, &flags, fs, 256))
      return false;
    return (flags & FILE_NAMED_STREAMS) != 0;
  }
};

}  // namespace

std::unique_ptr<NTFSDriveProbe> MakeSystemDriveProbe() { return std::make_unique<SystemDrives>(); }

}  // namespace basCoreEngine
