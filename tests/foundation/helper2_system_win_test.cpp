#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/helper2_system.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

namespace {

TEST(Helper2SystemWin, FilesHeldWithoutSharingCannotBeOpenedOrDeleted) {
  testing_support::TempFolder dir;
  std::wstring f = dir / L"locked.bin";
  testing_support::WriteAll(f, std::string("x"));
  {
    win::FileHandle h(CreateFileW(f.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h);
    EXPECT_FALSE(basHelper2::CanOpenFile(f));
    EXPECT_FALSE(basHelper2::DeleteFileApi(f));
  }
  {
    // Another reader that shares reading and writing does not stop it.
    win::FileHandle h(CreateFileW(f.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(h);
    EXPECT_TRUE(basHelper2::CanOpenFile(f));
  }
  EXPECT_TRUE(basHelper2::DeleteFileApi(f));
}

}  // namespace
