/*
 * Checks opening and deleting files in a temporary folder, and that IsInIDE is false both at
 * compile time and at run time.
 */
#include "foundation/helper2_system.h"

#include <gtest/gtest.h>

#include "foundation/os.h"
#include "support/test_support.h"

namespace {

TEST(Helper2System, OpeningAndDeletingFiles) {
  testing_support::TempFolder dir;
  testing_support::WriteAll(dir / L"f", std::string("x"));
  os::MakeFolders(dir / L"sub");
  EXPECT_TRUE(basHelper2::CanOpenFile(dir / L"f"));
  EXPECT_FALSE(basHelper2::CanOpenFile(dir / L"sub"));
  EXPECT_FALSE(basHelper2::CanOpenFile(dir / L"missing"));
  EXPECT_FALSE(basHelper2::CanOpenFile(L""));
  EXPECT_TRUE(basHelper2::DeleteFileApi(dir / L"f"));
  EXPECT_FALSE(os::FileExists(dir / L"f"));
  // The file is already gone, so a second delete reports failure; absence does not count as
  // success.
  EXPECT_FALSE(basHelper2::DeleteFileApi(dir / L"f"));
}

}  // namespace

TEST(Helper2System, NotInADevelopmentEnvironment) {
  static_assert(!basHelper2::IsInIDE());
  EXPECT_FALSE(basHelper2::IsInIDE());
}
