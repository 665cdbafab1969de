// The system's drive probe under Wine: its drive list and the table built from it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "detection/ntfs_drives.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

using namespace basCoreEngine;

TEST(NTFSDrivesWinTest, SystemDrivesAnswerWithoutARebuild) {
  testing_support::TempFolder dir;
  SetBaseFolder(dir.path());
  os::MakeFolders(ConfigFolder());
  SetDebugMode(true);
  // Clears any probe set earlier in this process, so the table isn't built from a fake.
  SetNTFSDriveProbe(nullptr);
  auto probe = MakeSystemDriveProbe();
  auto roots = probe->GetDiskDrives();
  ASSERT_NE(std::find(roots.begin(), roots.end(), L"C:\\"), roots.end());
  EXPECT_EQ(probe->GetDriveTypeEx(L"C:\\"), kDriveTypeFixed);

  BuildNTFSDriveTable(true);
  ASSERT_TRUE(IsNTFSDriveTableBuilt());
  // Whether C: has named streams depends on the machine, so the expected answer is read from the
  // probe. C: was just found to be fixed, which leaves the stream support to decide the table's
  // answer.
  const bool c_streams = probe->SupportsNamedStreams(L"C:\\");
  EXPECT_EQ(IsNTFSDrive(L"C:\\windows\\system32"), c_streams);
  EXPECT_EQ(IsNTFSDrive(L"c:\\"), c_streams);
  EXPECT_FALSE(os::FileExists(ErrorLogPath()));  // no look-up missed
  DropNTFSDriveTable();
  SetDebugMode(false);
  SetBaseFolder(L"");
}
