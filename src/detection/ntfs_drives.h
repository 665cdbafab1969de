// The engine's table of NTFS drives: per drive root, whether it is a fixed
// drive whose volume supports named streams. Stream scans ask it for any path
// without touching the volume again. Built at start-up, rebuilt whenever a
// look-up misses, dropped at the engine's shut-down. Scans on several threads
// may ask it at once.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace disk {
class IDiskPlatform;
}

namespace basCoreEngine {

// What the table is built from: the drive roots and, per root, its drive type
// and whether its volume supports named streams. The system's probe asks the
// drive object (cDisk) and the stream helpers (basNTFSStream); tests put their
// own in its place. A member may raise errors::KorvantaError to report a failure.
class NTFSDriveProbe {
 public:
  virtual ~NTFSDriveProbe() = default;
  // Roots such as "C:\" in the platform's order.
  virtual std::vector<std::wstring> GetDiskDrives() = 0;
  // The platform's drive type: 0 undetermined, 1 no root folder, 2 removable,
  // 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
  virtual int32_t GetDriveTypeEx(const std::wstring& root) = 0;
  // The volume's file-system flags hold 0x40000 (named streams); false when
  // the volume cannot be asked.
  virtual bool SupportsNamedStreams(const std::wstring& root) = 0;
};

inline constexpr int32_t kDriveTypeFixed = 3;

// The probe of the drive object on a platform: cDisk.GetDiskDrives and
// cDisk.GetDriveTypeEx, and basNTFSStream.SupportsNamedStreams per root.
std::unique_ptr<NTFSDriveProbe> MakeDiskDriveProbe(disk::IDiskPlatform& platform);
// The same on the system's drives (none on POSIX).
std::unique_ptr<NTFSDriveProbe> MakeSystemDriveProbe();
// Replaces the probe the table is built from (nullptr: the system's again).
void SetNTFSDriveProbe(std::unique_ptr<NTFSDriveProbe> probe);

// True when the path begins with a drive root the table marks as a fixed
// drive with named streams. A path without ":\" at its second character
// (UNC, relative) gives False at once. A root the table does not hold (or no
// table at all) logs "(NTFS.Check)", rebuilds the table and gives False.
bool IsNTFSDrive(std::wstring_view path);
// Builds the table unless it is built and force is False. A failure logs
// "(NTFS.Init)" and keeps the entries made so far; the built flag stays.
void BuildNTFSDriveTable(bool force);
// Drops the table (engine shut-down); the next look-up rebuilds it.
void DropNTFSDriveTable();
// Whether a build completed since start or the last drop.
bool IsNTFSDriveTableBuilt();

}  // namespace basCoreEngine
