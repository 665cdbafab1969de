/*
 * Takes the digest of one file before, during and after another handle holds it without sharing,
 * so the empty answer in the middle can only come from the lock.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/md5x.h"
#include "foundation/win_handles.h"
#include "support/test_support.h"

namespace {

TEST(HashingWinTest, AFileLockedByAnotherHandleHasNoDigest) {
  testing_support::TempFolder dir;
  std::wstring path = dir / L"locked.bin";
  testing_support::WriteAll(path, std::string("locked content"));
  cMD5X h;
  ASSERT_EQ(h.HashDigestFileData(path).size(), 32u);
  {
    // No sharing: the digest's open fails, and the empty text answers.
    win::FileHandle lock(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_EQ(h.HashDigestFileData(path), L"");
  }
  // The handle closed with its scope, and the same cMD5X object reads the file again, so the
  // failed open left nothing behind.
  EXPECT_EQ(h.HashDigestFileData(path).size(), 32u);
}

}  // namespace
