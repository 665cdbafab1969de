#include "detection/system_files.h"

#include "detection/system_files_blob.h"
#include "foundation/program_folders.h"
#include "threat_db_test_util.h"

namespace {

using basSystemFileList::IsSystemFile;

class SystemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemPaths();
    SystemPathGlobals p = saved_;
    p.WindowsFolderNoSlash = L"C:\\WINDOWS";
    p.WindowsFolder = L"C:\\WINDOWS\\";
    p.SystemFolder = L"C:\\WINDOWS\\system32\\";
    SetSystemPaths(p);
    basSystemFileList::UnloadSystemFileList();
  }
  void TearDown() override {
    basDetectionDataItem::SetResourceSource(nullptr);
    basSystemFileList::UnloadSystemFileList();
    SetSystemPaths(saved_);
  }
  // Resources come from the given bytes; counts the reads.
  void Serve(std::vector<uint8_t> item) {
    basDetectionDataItem::SetResourceSource([this, item](std::wstring_view name) {
      ++reads_;
      return name == basSystemFileList::kSystemFileListItem ? item : std::vector<uint8_t>();
    });
  }
  SystemPathGlobals saved_;
  int reads_ = 0;
};

TEST_F(SystemFilesTest, ShippedListTable) {
  EXPECT_FALSE(IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));  // not loaded yet
  Serve(testing_support::ReadAll(testing_support::FixtureDir("detection") +
                                 L"detection_data\\system_files.item"));
  basSystemFileList::LoadSystemFileList();
  basSystemFileList::LoadSystemFileList();
  ASSERT_TRUE(basSystemFileList::SystemFileListLoaded());
  EXPECT_EQ(reads_, 1);
  struct Case {
    const wchar_t* path;
    bool system;
  };
  const Case cases[] = {
      {L"C:\\WINDOWS\\system32\\kernel32.dll", true},
      {L"c:\\windows\\SYSTEM32\\KERNEL32.DLL", true},
      {L"C:\\Windows\\system32\\drivers\\mountmgr.sys", true},
      {L"C:\\WINDOWS\\notepad.exe", true},
      {L"C:\\WINDOWS\\system32\\notepad.exe", true},
      {L"C:\\WINDOWS\\system32\\svchost.exe", true},
      {L"C:\\WINDOWS\\system32\\evil.exe", false},
      {L"C:\\WINDOWS\\system32\\kernel32.dll.exe", false},
      {L"C:\\WINDOWS\\system32\\", false},
      // The same names elsewhere are not Windows' files.
      {L"D:\\x\\system32\\svchost.exe", false},
      {L"D:\\WINNT\\System32\\KERNEL32.DLL", false},
      {L"C:\\WINDOWS2\\system32\\kernel32.dll", false},
      {L"C:\\Temp\\notepad.exe", false},
      {L"kernel32.dll", false},
      {L"C:\\", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSystemFile(c.path), c.system) << text::ToUtf8(c.path);
}

TEST_F(SystemFilesTest, WindowsFolderElsewhere) {
  SystemPathGlobals p = SystemPaths();
  p.WindowsFolder = L"D:\\WINNT\\";
  SetSystemPaths(p);
  Serve(basDetectionDataItem::PackDataBlobFromText(L"system32\\kernel32.dll\r\nz.dll\r\n"));
  basSystemFileList::LoadSystemFileList();
  EXPECT_TRUE(IsSystemFile(L"D:\\WINNT\\System32\\KERNEL32.DLL"));
  EXPECT_TRUE(IsSystemFile(L"D:\\WINNT\\z.dll"));
  EXPECT_FALSE(IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
}

TEST_F(SystemFilesTest, DamagedOrMissingItemLeavesListUnloaded) {
  const std::vector<uint8_t> items[] = {
      {},
      {1, 2, 3, 4, 5},
      basDetectionDataItem::PackDataBlobFromText(L""),
  };
  for (const auto& item : items) {
    basSystemFileList::UnloadSystemFileList();
    Serve(item);
    basSystemFileList::LoadSystemFileList();
    EXPECT_FALSE(basSystemFileList::SystemFileListLoaded());
    EXPECT_FALSE(IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
  }
  // A later load that succeeds.
  Serve(basDetectionDataItem::PackDataBlobFromText(L"system32\\kernel32.dll\r\n"));
  basSystemFileList::LoadSystemFileList();
  EXPECT_TRUE(IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
}

}  // namespace
