/*
 * Runs cDisk on the real Windows drives and checks it against QueryDosDeviceW, asked directly. The
 * first test expects a ready, fixed C: drive. The second maps a temporary folder to a free letter
 * and takes it through stop, restart and deletion, confirming each change in the system as well as
 * in cDisk.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "foundation/disk.h"
#include "support/test_support.h"

namespace {

std::wstring QueryFirst(const wchar_t* name) {
  wchar_t buf[1024] = {};
  // The answer may hold several NUL-separated targets; building the string from the buffer stops
  // at the first, the one in force.
  return QueryDosDeviceW(name, buf, 1024) ? std::wstring(buf) : std::wstring();
}

}  // namespace

TEST(DiskWin, DrivesAndDeviceNames) {
  cDisk d;
  auto drives = d.GetDiskDrives();
  ASSERT_NE(std::find(drives.begin(), drives.end(), L"C:\\"), drives.end());
  EXPECT_EQ(d.GetDriveTypeEx(L"C:\\"), static_cast<uint32_t>(DRIVE_FIXED));
  EXPECT_TRUE(d.DriveIsReady(L"C:\\"));

  const std::wstring device = QueryFirst(L"C:");
  ASSERT_FALSE(device.empty());
  EXPECT_EQ(d.GetNtDeviceNameForDrive(L"C:\\"), device);
  EXPECT_EQ(d.GetNtDeviceNameForDrive(L"c:"), device);
  EXPECT_EQ(disk::GetNTDeviceFileName(L"C:\\windows\\notepad.exe"),
            device + L"\\windows\\notepad.exe");
  EXPECT_EQ(disk::GetNTDeviceFileName(L"\\\\server\\share\\a"), L"\\\\server\\share\\a");

  d.ScanDrives();
  // The expectation is parsed from the live device name, as volume numbers differ between
  // machines.
  auto expected = dos_devices::ParseDeviceTarget(device);
  EXPECT_EQ(d.DriveType(L"C:"), expected.type);
  EXPECT_EQ(d.DrivePath(L"C:"), expected.path);

  d.SetDrive(L"c:\\windows");
  EXPECT_EQ(d.Drive(), L"C:\\");
  EXPECT_TRUE(d.Present());
  EXPECT_FALSE(d.FileSystem().empty());
  EXPECT_GT(d.TotalSpace(), 0u);
}

TEST(DiskWin, SubstLifecycle) {
  testing_support::TempFolder dir;
  // Drops the last character of the folder's path, its separator, so that it equals the target
  // read back later.
  const std::wstring folder = dir.path().substr(0, dir.path().size() - 1);
  cDisk d;
  d.ScanDrives();
  std::wstring letter;
  for (wchar_t c = L'Y'; c >= L'M' && letter.empty(); --c) {
    std::wstring l = std::wstring(1, c) + L":";
    // Both cDisk's table and the system must see the letter as free, otherwise the test would
    // replace an existing mapping.
    if (d.DriveType(l) == 0 && QueryFirst(l.c_str()).empty()) letter = l;
  }
  ASSERT_FALSE(letter.empty());

  EXPECT_FALSE(d.AddSubst(letter, folder + L"\\missing"));
  EXPECT_TRUE(QueryFirst(letter.c_str()).empty());

  ASSERT_TRUE(d.AddSubst(letter, folder));
  EXPECT_EQ(d.DriveType(letter), 5);
  EXPECT_EQ(d.DrivePath(letter), folder);
  EXPECT_TRUE(d.DriveSubsted(letter));
  EXPECT_EQ(QueryFirst(letter.c_str()), L"\\??\\" + folder);

  d.StopSubst(letter);
  EXPECT_TRUE(QueryFirst(letter.c_str()).empty());
  d.ScanDrives();
  EXPECT_EQ(d.DriveType(letter), 5);
  EXPECT_EQ(d.DrivePath(letter), folder);
  EXPECT_FALSE(d.DriveSubsted(letter));

  d.StartSubst(letter);
  EXPECT_TRUE(d.DriveSubsted(letter));
  EXPECT_EQ(QueryFirst(letter.c_str()), L"\\??\\" + folder);

  // Also cleans up: a DOS device definition would outlive the test process.
  d.DeleteSubst(letter);
  EXPECT_EQ(d.DriveType(letter), 0);
  EXPECT_TRUE(QueryFirst(letter.c_str()).empty());
}
