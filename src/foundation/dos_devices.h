// Reading the platform's DOS device texts: the target of a drive letter
// (QueryDosDevice) and the list of drive roots (GetLogicalDriveStrings).
// Pure text work, shared by the Win32 drive code and its tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos_devices {

// Drive-table types.
enum DriveTableType : int32_t {
  kNoDrive = 0,
  kFloppy = 1,
  kHardDiskPartition = 2,
  kCdRom = 3,
  kNetworkDrive = 4,
  kSubstDrive = 5,
  kOtherDevice = 99,
};

struct DriveTableEntry {
  int32_t type = kNoDrive;
  std::wstring path;
  bool substituted = false;
};

// The first target of a device answer: the platform stores one or more
// NUL-terminated texts followed by another NUL; the first is the one in force.
std::wstring FirstTarget(std::wstring_view stored);

// A drive letter's table entry from the characters the platform stored for it
// (non-empty answer): \Device\HarddiskVolume1, \Device\Floppy0, \Device\CdRom0,
// \Device\LanmanRedirector\;Z:0...\server\share, \??\C:\folder (SUBST) ...
DriveTableEntry ParseDeviceTarget(std::wstring_view stored);

// The NT device path of an answer; empty when the platform stored 2 characters or fewer.
std::wstring NtDeviceName(std::wstring_view stored);

// Drive roots from a GetLogicalDriveStrings buffer: cut after its last "\" and
// split at NUL characters (empty items dropped).
std::vector<std::wstring> SplitDriveStrings(std::wstring_view buffer);

}  // namespace dos_devices
