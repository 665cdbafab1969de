/*
 * Reads the facts of one chosen drive and keeps a table of drive letters, with the platform object
 * doing the system calls. SetDrive and Refresh fetch the space first and the volume data only if
 * that works. AvailableSpace and FreeSpace query again, while TotalSpace returns the stored
 * figure. ScanDrives rebuilds table_ from the system, but subst_paths_ outlives each scan, which
 * is how a stopped SUBST stays known and can be started again. Type and path look-ups answer from
 * the last scan.
 */
#include "foundation/disk.h"

#include <cstdio>

#include "foundation/text_codec.h"

namespace {

// A name buffer cut at its first NUL; without one, blanks trimmed at both ends.
std::wstring CutName(const std::wstring& buffer) {
  size_t nul = buffer.find(L'\0');
  if (nul != std::wstring::npos) return buffer.substr(0, nul);
  size_t b = buffer.find_first_not_of(L' ');
  if (b == std::wstring::npos) return {};
  return buffer.substr(b, buffer.find_last_not_of(L' ') - b + 1);
}

}  // namespace

namespace disk {

std::wstring GetNTDeviceFileName(std::wstring_view path) {
  if (path.size() < 3 || path.substr(1, 2) != L":\\") return std::wstring(path);
  cDisk d;
  std::wstring device = d.GetNtDeviceNameForDrive(path.substr(0, 3));
  if (device.empty()) return std::wstring(path);
  // Only the letter and colon are replaced, so the backslash stays: with device
  // "\Device\HarddiskVolume3", "C:\a.txt" becomes "\Device\HarddiskVolume3\a.txt".
  return device + std::wstring(path.substr(2));
}

}  // namespace disk

cDisk::cDisk() : cDisk(disk::DefaultDiskPlatform()) {}

// The platform is held by reference and must outlive this object. Only the root is set here
// ("C:\work" gives "C:\"); volume data waits for Refresh and the table for ScanDrives.
cDisk::cDisk(disk::IDiskPlatform& platform) : platform_(platform) {
  has_extended_free_space_ = platform_.HasExtendedFreeSpace();
  drive_ = platform_.CurrentFolder().substr(0, 3);
}

std::wstring cDisk::GetDriveTypeName(int32_t platform_type) {
  switch (platform_type) {
    case 2:
      return L"可移动磁盘";
    case 3:
      return L"硬盘";
    case 4:
      return L"远程磁盘";
    case 5:
      return L"光驱";
    case 6:
      return L"虚拟磁盘";
    case 98:
      return L"USB";
    default:
      return L"未知";
  }
}

// These are the table's own type numbers, not the platform's: 2 is a disk partition here but a
// removable disk in GetDriveTypeName.
std::wstring cDisk::GetDriveTypeName2(int32_t table_type) {
  switch (table_type) {
    case 1:
      return L"可移动磁盘";
    case 2:
      return L"硬盘分区";
    case 3:
      return L"光驱";
    case 4:
      return L"远程磁盘";
    case 5:
      return L"虚拟磁盘";
    default:
      return L"未知";
  }
}

// Only the first character counts, so "d:\data" selects "D:\". An empty text gives ":\".
void cDisk::SetDrive(std::wstring_view drive) {
  drive_.clear();
  if (!drive.empty()) drive_ += text::UpperChar(drive[0]);
  drive_ += L":\\";
  Refresh();
}

bool cDisk::ReadSpace() {
  // Cleared before the query, so a failed call cannot leave the figures of an earlier drive.
  available_space_ = free_space_ = total_space_ = 0;
  present_ = false;
  if (has_extended_free_space_) {
    uint64_t available = 0, total = 0, free = 0;
    if (!platform_.GetSpaceEx(drive_, available, total, free)) return false;
    available_space_ = available;
    total_space_ = total;
    free_space_ = free;
  } else {
    uint32_t spc = 0, bps = 0, free_clusters = 0, total_clusters = 0;
    if (!platform_.GetSpace(drive_, spc, bps, free_clusters, total_clusters)) return false;
    // 64-bit products: volumes above 2 GiB are ordinary.
    const uint64_t cluster = static_cast<uint64_t>(spc) * bps;
    // With 8 sectors of 512 bytes and 2,000,000 clusters this is 8,192,000,000, which would wrap
    // in 32 bits.
    total_space_ = cluster * total_clusters;
    free_space_ = cluster * free_clusters;
    // GetSpace has no separate figure for the caller, so all free space counts as available.
    available_space_ = free_space_;
  }
  present_ = true;
  return true;
}

void cDisk::ClearVolume() {
  label_.clear();
  serial_number_ = 0;
  max_filename_length_ = 0;
  file_system_flags_ = 0;
  file_system_.clear();
}

void cDisk::ReadVolume() {
  disk::VolumeInfo info;
  if (!platform_.VolumeInformation(drive_, 260, info)) {
    ClearVolume();
    // A drive may report its space and still fail here; it then counts as not present, though the
    // space figures stay.
    present_ = false;
    return;
  }
  label_ = CutName(info.label);
  file_system_ = CutName(info.file_system);
  serial_number_ = info.serial;
  max_filename_length_ = info.max_component;
  file_system_flags_ = info.flags;
  present_ = true;
}

void cDisk::Refresh() {
  if (ReadSpace())
    ReadVolume();
  else
    ClearVolume();
}

void cDisk::SetLabel(const std::wstring& label) {
  // Reading back stores the label as the volume kept it; after a failed write the old one remains.
  if (platform_.WriteVolumeLabel(drive_, label)) ReadVolume();
}

uint64_t cDisk::AvailableSpace() {
  // Space changes while the program runs, so this asks anew and also updates the total and
  // present_.
  ReadSpace();
  return available_space_;
}

uint64_t cDisk::FreeSpace() {
  ReadSpace();
  return free_space_;
}

std::wstring cDisk::SerialNumber() const {
  // Shown as a signed number: serial 0xFFFFFFFF gives "-1".
  return std::to_wstring(static_cast<int32_t>(serial_number_));
}

std::wstring cDisk::SerialNumberEx() const {
  if (serial_number_ == 0) return {};
  wchar_t buf[16];
  // High half first: 0x1234ABCD gives "1234-ABCD", nine characters and a terminator.
  std::swprintf(buf, 16, L"%04X-%04X", static_cast<unsigned>(serial_number_ >> 16),
                static_cast<unsigned>(serial_number_ & 0xFFFF));
  return buf;
}

int cDisk::LetterIndex(std::wstring_view drive) {
  // Roots are refused: "c:" gives 2, but "C:\" has three characters and gives -1.
  if (drive.size() != 2 || drive[1] != L':') return -1;
  wchar_t c = text::UpperChar(drive[0]);
  return c >= L'A' && c <= L'Z' ? c - L'A' : -1;
}

std::wstring cDisk::LetterName(int index) {
  return std::wstring(1, static_cast<wchar_t>(L'A' + index)) + L":";
}

void cDisk::ScanDrives() {
  for (int i = 0; i < 26; ++i) {
    auto& e = table_[i];
    e = {};
    std::wstring stored = platform_.QueryDevice(LetterName(i));
    if (dos_devices::FirstTarget(stored).empty()) {
      // The system does not know this letter, but a remembered folder that still exists keeps it
      // listed as a stopped SUBST.
      if (!subst_paths_[i].empty() && platform_.FolderExists(subst_paths_[i])) {
        e.type = dos_devices::kSubstDrive;
        e.path = subst_paths_[i];
      }
      continue;
    }
    e = dos_devices::ParseDeviceTarget(stored);
    // Remembers mappings made outside this object too, so they can be stopped and restarted.
    if (e.type == dos_devices::kSubstDrive) subst_paths_[i] = e.path;
  }
}

int32_t cDisk::DriveType(std::wstring_view drive) const {
  int i = LetterIndex(drive);
  return i < 0 ? dos_devices::kOtherDevice : table_[i].type;
}

std::wstring cDisk::DrivePath(std::wstring_view drive) const {
  int i = LetterIndex(drive);
  return i < 0 ? std::wstring() : table_[i].path;
}

bool cDisk::DriveSubsted(std::wstring_view drive) const {
  int i = LetterIndex(drive);
  return i >= 0 && table_[i].substituted;
}

bool cDisk::CanSubstDrive(std::wstring_view drive) const {
  int i = LetterIndex(drive);
  return i >= 0 &&
         (table_[i].type == dos_devices::kNoDrive || table_[i].type == dos_devices::kSubstDrive);
}

bool cDisk::AddSubst(std::wstring_view drive, const std::wstring& folder) {
  int i = LetterIndex(drive);
  if (i < 0 || folder.empty()) return false;
  std::wstring target = folder;
  // The folder is checked before the old mapping is touched, so a bad folder leaves that mapping
  // in place.
  if (!platform_.PathExists(target)) {
    // A "?" (a character the ANSI code page could not hold) makes the name
    // invalid: try the folder up to it.
    size_t q = target.find(L'?');
    if (q == std::wstring::npos) return false;
    // "C:\da?ta" is retried as "C:\da", which must itself exist.
    target.resize(q);
    if (target.empty() || !platform_.PathExists(target)) return false;
  }
  // The old definition goes first, since Windows stacks definitions of one name and the old one
  // would reappear when the new one is removed.
  if (table_[i].type == dos_devices::kSubstDrive) DeleteSubst(drive);
  bool ok = platform_.DefineDevice(LetterName(i), target);
  subst_paths_[i] = ok ? target : std::wstring();
  ScanDrives();
  return ok;
}

void cDisk::DeleteSubst(std::wstring_view drive) {
  int i = LetterIndex(drive);
  if (i < 0) return;
  if (table_[i].type == dos_devices::kSubstDrive) {
    if (table_[i].substituted) platform_.RemoveDevice(LetterName(i));
    // Must come before the scan, which would otherwise list the letter again as a stopped SUBST.
    // If the removal failed, the scan finds the mapping and remembers it again.
    subst_paths_[i].clear();
  }
  ScanDrives();
}

void cDisk::StartSubst(std::wstring_view drive) {
  ScanDrives();
  int i = LetterIndex(drive);
  if (i < 0) return;
  auto& e = table_[i];
  // The path comes from the scan just made; the flag changes only when the system accepts the
  // definition.
  if (e.type == dos_devices::kSubstDrive && !e.substituted &&
      platform_.DefineDevice(LetterName(i), e.path))
    e.substituted = true;
}

void cDisk::StopSubst(std::wstring_view drive) {
  ScanDrives();
  int i = LetterIndex(drive);
  if (i < 0) return;
  auto& e = table_[i];
  // The folder stays in subst_paths_, unlike in DeleteSubst, so StartSubst can bring the mapping
  // back.
  if (e.type == dos_devices::kSubstDrive && e.substituted && platform_.RemoveDevice(LetterName(i)))
    e.substituted = false;
}

uint32_t cDisk::GetDriveTypeEx(const std::wstring& root) { return platform_.DriveType(root); }

std::vector<std::wstring> cDisk::GetDiskDrives() {
  return dos_devices::SplitDriveStrings(platform_.LogicalDriveStrings());
}

bool cDisk::DriveIsReady(const std::wstring& root) {
  disk::VolumeInfo info;
  // Only success matters here; the chosen drive's stored data is left alone.
  return platform_.VolumeInformation(root, 32, info);
}

std::wstring cDisk::GetNtDeviceNameForDrive(std::wstring_view drive) {
  std::wstring name(drive);
  // DOS device names have no trailing backslash, so "C:\" is looked up as "C:".
  if (name.size() > 1 && name.back() == L'\\') name.pop_back();
  return dos_devices::NtDeviceName(platform_.QueryDevice(name));
}
