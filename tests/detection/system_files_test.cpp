#include "detection/system_files.h"

#include <atomic>
#include <thread>
#include <vector>

#include "detection/harm_sites.h"
#include "foundation/program_folders.h"
#include "threat_db_test_util.h"

namespace {

using basSystemFileList::cSystemFileList;

class SystemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = SystemPaths();
    SystemPathGlobals p = saved_;
    p.WindowsFolderNoSlash = L"C:\\WINDOWS";
    p.WindowsFolder = L"C:\\WINDOWS\\";
    p.SystemFolder = L"C:\\WINDOWS\\system32\\";
    SetSystemPaths(p);
  }
  void TearDown() override { SetSystemPaths(saved_); }
  SystemPathGlobals saved_;
};

TEST_F(SystemFilesTest, ShippedListTable) {
  // The first question loads the list: no caller has to load it first. The
  // list is the test program's own resource, as it is the program's.
  cSystemFileList list;
  ASSERT_FALSE(list.Loaded());
  EXPECT_TRUE(list.IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
  ASSERT_TRUE(list.Loaded());
  // The program's own list answers alike.
  EXPECT_TRUE(basSystemFileList::IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
  EXPECT_TRUE(basSystemFileList::SystemFileListLoaded());
  // Every line of the source is found: the stored order serves the binary search.
  auto raw = testing_support::ReadAll(
      testing_support::SourcePath("data\\system_files\\system_files.txt"));
  std::string all(raw.begin(), raw.end());
  int lines = 0;
  for (size_t pos = 0, e; (e = all.find('\n', pos)) != std::string::npos; pos = e + 1, ++lines)
    EXPECT_TRUE(list.IsSystemFile(L"C:\\WINDOWS\\" + text::FromUtf8(all.substr(pos, e - pos))))
        << all.substr(pos, e - pos);
  EXPECT_GT(lines, 500);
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
  for (const auto& c : cases)
    EXPECT_EQ(list.IsSystemFile(c.path), c.system) << text::ToUtf8(c.path);
}

// Real-time protection may ask before anything else did, from its own
// thread: threads asking at once all see the list, loaded once.
TEST_F(SystemFilesTest, FirstQuestionsFromSeveralThreads) {
  cSystemFileList list;
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&] {
      if (list.IsSystemFile(L"C:\\WINDOWS\\system32\\svchost.exe") &&
          !list.IsSystemFile(L"C:\\WINDOWS\\system32\\evil.exe"))
        ++found;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), 4);
}

TEST_F(SystemFilesTest, WindowsFolderElsewhere) {
  SystemPathGlobals p = SystemPaths();
  p.WindowsFolder = L"D:\\WINNT\\";
  SetSystemPaths(p);
  cSystemFileList list;
  list.LoadFrom(basCoreEngine::PackHarmSiteList(L"system32\\kernel32.dll\r\nz.dll\r\n"));
  EXPECT_TRUE(list.IsSystemFile(L"D:\\WINNT\\System32\\KERNEL32.DLL"));
  EXPECT_TRUE(list.IsSystemFile(L"D:\\WINNT\\z.dll"));
  EXPECT_FALSE(list.IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
}

TEST_F(SystemFilesTest, DamagedOrMissingItemLeavesListUnloaded) {
  const std::vector<uint8_t> items[] = {
      {},
      {1, 2, 3, 4, 5},
      basCoreEngine::PackHarmSiteList(L""),
  };
  for (const auto& item : items) {
    cSystemFileList list;
    list.LoadFrom(item);
    EXPECT_FALSE(list.Loaded());
    // A failed load is not the end: the next question loads the program's
    // own list.
    EXPECT_TRUE(list.IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
    EXPECT_TRUE(list.Loaded());
  }
  cSystemFileList list;
  list.LoadFrom({1, 2, 3});
  EXPECT_FALSE(list.Loaded());
  // A later load that succeeds.
  list.LoadFrom(basCoreEngine::PackHarmSiteList(L"system32\\kernel32.dll\r\n"));
  EXPECT_TRUE(list.Loaded());
  EXPECT_TRUE(list.IsSystemFile(L"C:\\WINDOWS\\system32\\kernel32.dll"));
  EXPECT_FALSE(list.IsSystemFile(L"C:\\WINDOWS\\system32\\svchost.exe"));
}

}  // namespace
