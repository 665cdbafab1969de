/*
 * Tests the parsing of DOS device targets and drive lists, and cDisk's drive information and SUBST
 * handling, without touching real drives. FakeDisk stands in for the platform: cDisk calls it, and
 * the tests change its public fields between calls to make a drive vanish or a folder disappear.
 * SUBST tests scan first, then follow a drive through definition, stop, restart and deletion,
 * checking both cDisk's answers and the fake's device stacks.
 */
#include "foundation/disk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using dos_devices::DriveTableEntry;
using dos_devices::ParseDeviceTarget;

namespace {

// Device definitions kept as stacks, as the platform keeps them.
class FakeDisk : public disk::IDiskPlatform {
 public:
  // The lower-case letter lets the tests tell a drive taken straight from the current folder from
  // one set through SetDrive, which comes back in upper case.
  std::wstring CurrentFolder() override { return L"c:\\work\\here"; }
  bool HasExtendedFreeSpace() override { return extended; }
  bool GetSpaceEx(const std::wstring& root, uint64_t& a, uint64_t& t, uint64_t& f) override {
    // The lookup is exact, so the root must arrive as "C:\" with a capital and a backslash.
    if (!ready.count(root)) return false;
    a = 1000;
    t = 5'000'000'000ULL;
    f = 2000;
    return true;
  }
  bool GetSpace(const std::wstring& root, uint32_t& spc, uint32_t& bps, uint32_t& fc,
                uint32_t& tc) override {
    if (!ready.count(root)) return false;
    // Total is 8 * 512 * 2,000,000 = 8,192,000,000 bytes, which a 32-bit product would lose.
    spc = 8;
    bps = 512;
    fc = 1'000'000;
    tc = 2'000'000;  // 8 GB: beyond 32 bits
    return true;
  }
  bool VolumeInformation(const std::wstring& root, size_t n, disk::VolumeInfo& out) override {
    if (!ready.count(root)) return false;
    out.label = label;
    // Fills the text out to n characters with NULs, like a fixed buffer, so the caller has to cut
    // it at the first NUL. A label longer than n is shortened.
    out.label.resize(n, L'\0');
    out.file_system = L"NTFS";
    out.file_system.resize(n, L'\0');
    out.serial = serial;
    out.max_component = 255;
    out.flags = 0x40006;
    return true;
  }
  bool WriteVolumeLabel(const std::wstring&, const std::wstring& l) override {
    label = l;
    return true;
  }
  std::wstring QueryDevice(const std::wstring& name) override {
    auto it = devices.find(name);
    if (it == devices.end() || it->second.empty()) return {};
    std::wstring stored;
    // Builds the platform's answer with the newest definition first, a NUL after each and one more
    // at the end. The back of the vector is thus the definition in force.
    for (auto d = it->second.rbegin(); d != it->second.rend(); ++d) stored += *d + L'\0';
    return stored + L'\0';
  }
  bool DefineDevice(const std::wstring& name, const std::wstring& target) override {
    devices[name].push_back(L"\\??\\" + target);
    return true;
  }
  bool RemoveDevice(const std::wstring& name) override {
    auto& d = devices[name];
    if (d.empty()) return false;
    // Takes off the newest definition, which brings an older one back into force. An emptied stack
    // remains in the map, and QueryDevice answers for it as if the name were undefined.
    d.pop_back();
    return true;
  }
  bool PathExists(const std::wstring& p) override { return folders.count(p) > 0; }
  bool FolderExists(const std::wstring& p) override { return folders.count(p) > 0; }
  // The explicit length 9 keeps the embedded NULs; without it the string would end after "C:\".
  std::wstring LogicalDriveStrings() override { return std::wstring(L"C:\\\0D:\\\0\0", 9); }
  uint32_t DriveType(const std::wstring& root) override { return root == L"C:\\" ? 3 : 1; }

  // False makes cDisk compute space from cluster counts through GetSpace.
  bool extended = true;
  std::set<std::wstring> ready{L"C:\\"};
  std::wstring label = L"SYSTEM";
  uint32_t serial = 0xABCD;
  std::map<std::wstring, std::vector<std::wstring>> devices{{L"C:", {L"\\Device\\HarddiskVolume1"}},
                                                            {L"A:", {L"\\Device\\Floppy0"}}};
  std::set<std::wstring> folders{L"C:\\Work", L"C:\\Temp"};
};

}  // namespace

TEST(DosDevices, ParsesDeviceTargets) {
  // Expected types: 1 floppy, 2 hard disk partition, 3 CD-ROM, 4 network share, 5 SUBST, 99
  // anything else. Device names match without regard to case, and a Partition name gives type 2
  // with no number in its text. The share drops the ";Z:..." part and gains a second leading
  // backslash.
  struct {
    std::wstring stored;
    int32_t type;
    std::wstring path;
    bool substituted;
  } cases[] = {
      {std::wstring(L"\\Device\\HarddiskVolume1\0\0", 25), 2, L"硬盘分区 1", false},
      {L"\\Device\\HARDDISKVOLUME12", 2, L"硬盘分区 12", false},
      {L"\\Device\\Harddisk0\\Partition1", 2, L"硬盘分区 ", false},
      {L"\\Device\\Floppy0", 1, L"软盘 0", false},
      {L"\\Device\\CdRom1", 3, L"CDROM 1", false},
      {L"\\Device\\LanmanRedirector\\;Z:000000000001a2b3\\server\\share", 4, L"\\\\server\\share",
       false},
      {L"\\Device\\VBoxMiniRdr\\;X:\\vboxsvr\\data", 99, L";X:\\vboxsvr\\data", false},
      {L"\\Device\\Ramdisk", 99, L"", false},
      {L"\\??\\C:\\Temp\\x", 5, L"C:\\Temp\\x", true},
      {L"\\??\\C:\\", 5, L"C:\\", true},
      {L"\\GLOBAL??\\Volume{1}", 99, L"Volume{1}", false},
      // Two definitions: the first in the answer is the one in force.
      {std::wstring(L"\\??\\C:\\new\0\\Device\\HarddiskVolume3\0\0", 35), 5, L"C:\\new", true},
  };
  for (const auto& c : cases) {
    DriveTableEntry e = ParseDeviceTarget(c.stored);
    EXPECT_EQ(e.type, c.type) << c.stored;
    EXPECT_EQ(e.path, c.path) << c.stored;
    EXPECT_EQ(e.substituted, c.substituted) << c.stored;
  }
}

TEST(DosDevices, DeviceNamesAndDriveLists) {
  using dos_devices::NtDeviceName;
  using dos_devices::SplitDriveStrings;
  EXPECT_EQ(NtDeviceName(std::wstring(L"\\Device\\HarddiskVolume1\0\0", 25)),
            L"\\Device\\HarddiskVolume1");
  EXPECT_EQ(NtDeviceName(std::wstring(L"\0\0", 2)), L"");
  EXPECT_EQ(NtDeviceName(L""), L"");
  EXPECT_EQ(SplitDriveStrings(std::wstring(L"C:\\\0D:\\\0\0", 9)),
            (std::vector<std::wstring>{L"C:\\", L"D:\\"}));
  // An empty string ends the list, so the text after the double NUL is not taken for a drive.
  EXPECT_EQ(SplitDriveStrings(std::wstring(L"A:\\\0C:\\\0Z:\\\0\0garbage", 20)),
            (std::vector<std::wstring>{L"A:\\", L"C:\\", L"Z:\\"}));
  EXPECT_TRUE(SplitDriveStrings(L"").empty());
}

TEST(Disk, ChosenDriveSpaceAndVolume) {
  FakeDisk p;
  cDisk d(p);
  EXPECT_EQ(d.Drive(), L"c:\\");  // as the current folder gives it, nothing read
  EXPECT_FALSE(d.Present());
  d.SetDrive(L"c:\\data");
  EXPECT_EQ(d.Drive(), L"C:\\");
  EXPECT_TRUE(d.Present());
  EXPECT_EQ(d.Label(), L"SYSTEM");
  EXPECT_EQ(d.FileSystem(), L"NTFS");
  EXPECT_EQ(d.SerialNumberEx(), L"0000-ABCD");
  // The same serial in signed decimal: 0xABCD is 43981.
  EXPECT_EQ(d.SerialNumber(), L"43981");
  EXPECT_TRUE(d.FileSystemFlag(0x40000));
  // Flags are 0x40006, which has bit 0x40000 but not bit 1; a mask passes only if all its bits are
  // set.
  EXPECT_FALSE(d.FileSystemFlag(0x40001));
  EXPECT_EQ(d.TotalSpace(), 5'000'000'000ULL);
  EXPECT_EQ(d.FreeSpace(), 2000u);

  // TotalSpace keeps the last read; AvailableSpace on a drive that has gone clears all three.
  p.ready.clear();
  EXPECT_EQ(d.TotalSpace(), 5'000'000'000ULL);
  EXPECT_EQ(d.AvailableSpace(), 0u);
  EXPECT_EQ(d.TotalSpace(), 0u);
  EXPECT_FALSE(d.Present());

  p.ready.insert(L"C:\\");
  p.serial = 0x8000ABCD;
  d.SetLabel(L"NEW");
  EXPECT_EQ(d.Label(), L"NEW");
  // With the top bit set the decimal form turns negative: -2147483648 + 43981 = -2147439667.
  EXPECT_EQ(d.SerialNumber(), L"-2147439667");
  EXPECT_EQ(d.SerialNumberEx(), L"8000-ABCD");

  // An empty drive becomes ":\", a root that is not ready, so the volume details of the earlier
  // drive must not linger.
  d.SetDrive(L"");
  EXPECT_EQ(d.Drive(), L":\\");
  EXPECT_FALSE(d.Present());
  EXPECT_EQ(d.Label(), L"");
  EXPECT_EQ(d.SerialNumberEx(), L"");
}

TEST(Disk, ClusterFallbackCountsBeyond32Bits) {
  FakeDisk p;
  p.extended = false;
  cDisk d(p);
  // SetDrive accepts a bare letter, unlike DriveType and AddSubst, which want "C:".
  d.SetDrive(L"C");
  EXPECT_EQ(d.TotalSpace(), 8ULL * 512 * 2'000'000);
  EXPECT_EQ(d.AvailableSpace(), 8ULL * 512 * 1'000'000);
}

TEST(Disk, SubstDrivesStartStopAndDelete) {
  FakeDisk p;
  cDisk d(p);
  EXPECT_EQ(d.DriveType(L"C:"), 0);  // nothing until a scan
  d.ScanDrives();
  EXPECT_EQ(d.DriveType(L"c:"), 2);
  EXPECT_EQ(d.DrivePath(L"C:"), L"硬盘分区 1");
  EXPECT_EQ(d.DriveType(L"A:"), 1);
  // Malformed names answer 99, while a well-formed letter with nothing on it answers 0.
  EXPECT_EQ(d.DriveType(L"C"), 99);
  EXPECT_EQ(d.DriveType(L"1:"), 99);
  EXPECT_EQ(d.DrivePath(L"C"), L"");
  EXPECT_FALSE(d.DriveSubsted(L"C"));
  EXPECT_FALSE(d.CanSubstDrive(L"C:"));
  EXPECT_TRUE(d.CanSubstDrive(L"S:"));
  EXPECT_FALSE(d.CanSubstDrive(L"S"));

  // A missing folder must be refused without leaving a definition behind.
  EXPECT_FALSE(d.AddSubst(L"S:", L"C:\\Missing"));
  EXPECT_TRUE(p.devices[L"S:"].empty());
  EXPECT_FALSE(d.AddSubst(L"S", L"C:\\Work"));

  ASSERT_TRUE(d.AddSubst(L"s:", L"C:\\Work"));
  EXPECT_EQ(d.DriveType(L"S:"), 5);
  EXPECT_EQ(d.DrivePath(L"S:"), L"C:\\Work");
  EXPECT_TRUE(d.DriveSubsted(L"S:"));

  // Stopping removes the platform definition but keeps the remembered path. The type stays 5, so
  // DriveSubsted is what tells a running SUBST from a stopped one.
  d.StopSubst(L"S:");
  EXPECT_TRUE(p.devices[L"S:"].empty());
  d.ScanDrives();
  EXPECT_EQ(d.DriveType(L"S:"), 5);  // stopped, remembered while the folder exists
  EXPECT_EQ(d.DrivePath(L"S:"), L"C:\\Work");
  EXPECT_FALSE(d.DriveSubsted(L"S:"));

  // Takes no folder: the target comes from the path remembered when the drive was stopped.
  d.StartSubst(L"S:");
  EXPECT_TRUE(d.DriveSubsted(L"S:"));
  EXPECT_EQ(p.devices[L"S:"], (std::vector<std::wstring>{L"\\??\\C:\\Work"}));

  // A new target replaces the old definition instead of stacking on it.
  ASSERT_TRUE(d.AddSubst(L"S:", L"C:\\Temp"));
  EXPECT_EQ(p.devices[L"S:"], (std::vector<std::wstring>{L"\\??\\C:\\Temp"}));

  d.DeleteSubst(L"S:");
  EXPECT_EQ(d.DriveType(L"S:"), 0);
  EXPECT_TRUE(p.devices[L"S:"].empty());

  // A stopped SUBST drive whose folder is gone is forgotten by the scan.
  ASSERT_TRUE(d.AddSubst(L"T:", L"C:\\Temp"));
  d.StopSubst(L"T:");
  // The folder has to vanish after the stop and before the scan, since it is the scan that drops
  // the entry.
  p.folders.erase(L"C:\\Temp");
  d.ScanDrives();
  EXPECT_EQ(d.DriveType(L"T:"), 0);
}

TEST(Disk, SubstFolderCutAtQuestionMark) {
  FakeDisk p;
  cDisk d(p);
  d.ScanDrives();
  // A question mark ends the folder name: "C:\Work?x" is used as "C:\Work", and "?x" leaves
  // nothing to map and is refused.
  EXPECT_TRUE(d.AddSubst(L"S:", L"C:\\Work?x"));
  EXPECT_EQ(d.DrivePath(L"S:"), L"C:\\Work");
  EXPECT_FALSE(d.AddSubst(L"R:", L"?x"));
}

TEST(Disk, ListsAndNames) {
  FakeDisk p;
  cDisk d(p);
  EXPECT_EQ(d.GetDiskDrives(), (std::vector<std::wstring>{L"C:\\", L"D:\\"}));
  // This is the platform's number, 3 for a fixed drive, not the 2 that the scanned table gives for
  // C:.
  EXPECT_EQ(d.GetDriveTypeEx(L"C:\\"), 3u);
  EXPECT_TRUE(d.DriveIsReady(L"C:\\"));
  EXPECT_FALSE(d.DriveIsReady(L"D:\\"));
  EXPECT_EQ(d.GetNtDeviceNameForDrive(L"C:\\"), L"\\Device\\HarddiskVolume1");
  EXPECT_EQ(d.GetNtDeviceNameForDrive(L"C:"), L"\\Device\\HarddiskVolume1");
  EXPECT_EQ(d.GetNtDeviceNameForDrive(L"Q:"), L"");
  EXPECT_EQ(cDisk::GetDriveTypeName(98), L"USB");
  // The two name functions read different numberings: 1 is unknown here, though the scanned table
  // uses 1 for a floppy.
  EXPECT_EQ(cDisk::GetDriveTypeName(1), L"未知");
  EXPECT_EQ(cDisk::GetDriveTypeName2(5), L"虚拟磁盘");
  EXPECT_EQ(cDisk::GetDriveTypeName2(99), L"未知");
}
