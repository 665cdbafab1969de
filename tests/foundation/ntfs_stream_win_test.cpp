#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/ntfs_stream.h"
#include "support/test_support.h"

namespace {

// The file system's identity of a file (its index), which a new file would not share.
ULONGLONG FileIndex(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

}  // namespace

// Saving replaces the content in place: the file stays the same file with its
// attributes, which a delete-and-recreate would lose.
TEST(NTFSStreamWin, SaveKeepsTheHostFile) {
  testing_support::TempFolder dir;
  const std::wstring f = dir / L"host.txt";
  testing_support::WriteAll(f, std::string("original content"));
  ASSERT_TRUE(SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const ULONGLONG index = FileIndex(f);
  WIN32_FILE_ATTRIBUTE_DATA after{};

  EXPECT_TRUE(basNTFSStream::SaveStreamData(f, {'n', 'e', 'w'}));
  ASSERT_TRUE(GetFileAttributesExW(f.c_str(), GetFileExInfoStandard, &after));
  EXPECT_TRUE(after.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(FileIndex(f), index);
  EXPECT_EQ(testing_support::ReadAll(f), (std::vector<uint8_t>{'n', 'e', 'w'}));
  SetFileAttributesW(f.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Wine's file systems hold no named streams: both listings are empty, never wrong.
  EXPECT_TRUE(basNTFSStream::QueryStreamNames(f).empty());
  EXPECT_TRUE(basNTFSStream::EnumStreams(f).empty());
  EXPECT_TRUE(basNTFSStream::EnumStreams(dir.path()).empty());
}
