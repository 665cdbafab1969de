// The computer's drives (cDisk): drive roots and types, NT device names, the
// volume information and free space of one chosen drive, and a table of the 26
// drive letters in which SUBST drives can be made, removed, started and stopped.
// The platform calls go through IDiskPlatform so the table logic is testable
// without touching the real drive letters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dos_devices.h"

namespace disk {

struct VolumeInfo {
  std::wstring label;        // the label buffer as filled (may hold NULs)
  std::wstring file_system;  // the file-system name buffer as filled
  uint32_t serial = 0;
  uint32_t max_component = 0;
  uint32_t flags = 0;
};

class IDiskPlatform {
 public:
  virtual ~IDiskPlatform() = default;
  virtual std::wstring CurrentFolder() = 0;
  // True when the kernel library exports the 64-bit free-space call.
  virtual bool HasExtendedFreeSpace() = 0;
  virtual bool GetSpaceEx(const std::wstring& root, uint64_t& available, uint64_t& total,
                          uint64_t& free) = 0;
  virtual bool GetSpace(const std::wstring& root, uint32_t& sectors_per_cluster,
                        uint32_t& bytes_per_sector, uint32_t& free_clusters,
                        uint32_t& total_clusters) = 0;
  // Name buffers of name_chars characters each.
  virtual bool VolumeInformation(const std::wstring& root, size_t name_chars, VolumeInfo& out) = 0;
  virtual bool WriteVolumeLabel(const std::wstring& root, const std::wstring& label) = 0;
  // The characters the platform stored for a DOS device name (NULs included);
  // empty when the name is not defined.
  virtual std::wstring QueryDevice(const std::wstring& name) = 0;
  virtual bool DefineDevice(const std::wstring& name, const std::wstring& target) = 0;
  virtual bool RemoveDevice(const std::wstring& name) = 0;
  virtual bool PathExists(const std::wstring& path) = 0;  // file or folder
  virtual bool FolderExists(const std::wstring& path) = 0;
  virtual std::wstring LogicalDriveStrings() = 0;  // the platform's buffer
  virtual uint32_t DriveType(const std::wstring& root) = 0;
};

IDiskPlatform& DefaultDiskPlatform();

// A member of the file-operations object (cFileFuncs.GetNTDeviceFileName): a
// path on a drive ("X:\...") with its drive replaced by the NT device path;
// other paths, and paths on a drive without a device, unchanged.
std::wstring GetNTDeviceFileName(std::wstring_view path);

}  // namespace disk

class cDisk {
 public:
  cDisk();
  explicit cDisk(disk::IDiskPlatform& platform);

  static std::wstring GetDriveTypeName(int32_t platform_type);
  static std::wstring GetDriveTypeName2(int32_t table_type);

  // The chosen drive.
  void SetDrive(std::wstring_view drive);
  const std::wstring& Drive() const { return drive_; }
  void SetLabel(const std::wstring& label);
  const std::wstring& Label() const { return label_; }
  uint64_t AvailableSpace();
  const std::wstring& FileSystem() const { return file_system_; }
  bool FileSystemFlag(uint32_t flag) const { return (file_system_flags_ & flag) == flag; }
  uint32_t FileSystemFlags() const { return file_system_flags_; }
  uint64_t FreeSpace();
  uint32_t MaxFilenameLength() const { return max_filename_length_; }
  bool Present() const { return present_; }
  std::wstring SerialNumber() const;
  std::wstring SerialNumberEx() const;
  uint64_t TotalSpace() const { return total_space_; }
  void Refresh();

  // The drive table; drive texts are a letter and ":".
  bool AddSubst(std::wstring_view drive, const std::wstring& folder);
  bool CanSubstDrive(std::wstring_view drive) const;
  void DeleteSubst(std::wstring_view drive);
  int32_t DriveType(std::wstring_view drive) const;
  std::wstring DrivePath(std::wstring_view drive) const;
  bool DriveSubsted(std::wstring_view drive) const;
  void ScanDrives();
  void StartSubst(std::wstring_view drive);
  void StopSubst(std::wstring_view drive);

  // Drive lists and names.
  uint32_t GetDriveTypeEx(const std::wstring& root);
  std::vector<std::wstring> GetDiskDrives();
  bool DriveIsReady(const std::wstring& root);
  std::wstring GetNtDeviceNameForDrive(std::wstring_view drive);

 private:
  // Index 0 = A to 25 = Z, or -1 for a drive text that is not a letter and ":".
  static int LetterIndex(std::wstring_view drive);
  static std::wstring LetterName(int index);
  bool ReadSpace();
  void ReadVolume();
  void ClearVolume();

  disk::IDiskPlatform& platform_;
  std::wstring drive_;
  bool has_extended_free_space_ = false;
  bool present_ = false;
  uint64_t available_space_ = 0, free_space_ = 0, total_space_ = 0;
  std::wstring label_;
  uint32_t serial_number_ = 0;
  uint32_t max_filename_length_ = 0;
  uint32_t file_system_flags_ = 0;
  std::wstring file_system_;
  dos_devices::DriveTableEntry table_[26];
  std::wstring subst_paths_[26];
};
