/*
 * Checks when a path counts as lying on a fixed drive with named streams, and when the table
 * behind that answer is built again. A fake probe serves the drives a test sets up and counts how
 * often it is asked for them, so the count stands for the number of builds, while the error log
 * shows which look-ups missed. Probe and table are shared by the whole process, so each test
 * installs its probe before building and clears both at the end. The last test feeds the table
 * from a faked disk platform and faked volume flags instead.
 */
#include "detection/ntfs_drives.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "support/test_support.h"

using namespace basCoreEngine;
using testing_support::TempFolder;

namespace {

// A computer's drives as the tests want them.
struct FakeDrives {
  struct Drive {
    int32_t type;
    bool streams;
  };
  // The order matters: a build that fails at one root has already taken the roots listed before
  // it.
  std::vector<std::pair<std::wstring, Drive>> drives;
  std::wstring fail_at;  // a root whose type query fails
  // Goes up when the drive list is asked for, before any type query, so a build that fails halfway
  // is counted too.
  int builds = 0;
};

// Holds a reference to the test's drives, not a copy, so a change made after the probe is
// installed shows up in the next build. The drives must outlive the probe.
class FakeProbe : public NTFSDriveProbe {
 public:
  explicit FakeProbe(FakeDrives& d) : d_(d) {}
  std::vector<std::wstring> GetDiskDrives() override {
    ++d_.builds;
    std::vector<std::wstring> roots;
    for (const auto& [root, drive] : d_.drives) roots.push_back(root);
    return roots;
  }
  int32_t GetDriveTypeEx(const std::wstring& root) override {
    if (root == d_.fail_at) errors::Raise(errors::kDeviceIO, L"device not ready");
    return Find(root).type;
  }
  bool SupportsNamedStreams(const std::wstring& root) override { return Find(root).streams; }

 private:
  FakeDrives::Drive Find(const std::wstring& root) {
    for (const auto& [r, drive] : d_.drives)
      if (r == root) return drive;
    // A root that is not listed gets type 0 and no streams, which is none of the types the tests
    // use.
    return {0, false};
  }
  FakeDrives& d_;
};

class NTFSDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBaseFolder(dir_.path());
    os::MakeFolders(ConfigFolder());
    SetDebugMode(true);
    drives_.drives = {
        {L"A:\\", {2, false}},  // removable
        {L"C:\\", {3, true}},   // fixed NTFS
        {L"D:\\", {5, true}},   // CD-ROM (whatever its file system)
        {L"E:\\", {3, false}},  // fixed FAT32
        {L"N:\\", {4, true}},   // network
    };
    SetNTFSDriveProbe(std::make_unique<FakeProbe>(drives_));
    // Without this a table left by an earlier test could count as built, and an unforced build
    // would then not reach the new probe.
    DropNTFSDriveTable();
  }
  void TearDown() override {
    // The installed probe refers to drives_, which dies with the fixture, so it is taken out here
    // while drives_ still exists.
    SetNTFSDriveProbe(nullptr);
    DropNTFSDriveTable();
    SetDebugMode(false);
    SetBaseFolder(L"");
  }
  // Gives empty text when the log can't be read, so a log that was never written compares equal to
  // "".
  std::string Log() {
    auto r = os::ReadFile(ErrorLogPath());
    return r ? std::string(r->begin(), r->end()) : std::string();
  }
  static int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    // The search resumes one character after the last match, so overlapping matches would count
    // separately; the bracketed tags searched for here can't overlap.
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
  }
  TempFolder dir_;
  FakeDrives drives_;
};

TEST_F(NTFSDrivesTest, AnswersFromTheTable) {
  BuildNTFSDriveTable(true);
  ASSERT_TRUE(IsNTFSDriveTableBuilt());
  // The letter's case is ignored, and the backslash after the colon is required: "C:\" is answered
  // True, "C:" and "C:relative" False. Paths without a drive root are False without counting as
  // misses.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"C:\\Windows\\notepad.exe", true},
      {L"c:\\windows", true},
      {L"C:\\", true},
      {L"A:\\x", false},
      {L"D:\\setup.exe", false},
      {L"E:\\data", false},
      {L"N:\\share\\f", false},
      {L"\\\\server\\share\\file", false},
      {L"relative\\x", false},
      {L"C:", false},
      {L"C:relative", false},
      {L"", false},
  };
  for (const auto& [path, want] : cases)
    EXPECT_EQ(IsNTFSDrive(path), want) << testing::PrintToString(std::wstring(path));
  EXPECT_EQ(drives_.builds, 1);  // none of these needed a rebuild
  EXPECT_EQ(Log(), "");
}

TEST_F(NTFSDrivesTest, BuildsOnlyWhenForcedOrNotBuilt) {
  BuildNTFSDriveTable(false);
  BuildNTFSDriveTable(false);
  EXPECT_EQ(drives_.builds, 1);
  BuildNTFSDriveTable(true);
  EXPECT_EQ(drives_.builds, 2);
}

TEST_F(NTFSDrivesTest, DriveAddedLaterIsFoundAfterOneMiss) {
  BuildNTFSDriveTable(true);
  drives_.drives.push_back({L"F:\\", {3, true}});
  // The miss itself answers False even though the rebuild it starts finds F:, so only the second
  // look-up says True. Builds: one forced, one from the miss.
  EXPECT_FALSE(IsNTFSDrive(L"F:\\new\\file"));  // miss: logged and rebuilt
  EXPECT_EQ(Count(Log(), "(NTFS.Check)"), 1);
  EXPECT_TRUE(IsNTFSDrive(L"F:\\new\\file"));
  EXPECT_EQ(drives_.builds, 2);
}

TEST_F(NTFSDrivesTest, MissingDriveRebuildsOnEveryLookUp) {
  BuildNTFSDriveTable(true);
  EXPECT_FALSE(IsNTFSDrive(L"Q:\\x"));
  EXPECT_FALSE(IsNTFSDrive(L"q:\\x"));
  // One forced build plus one for each of the two misses. A rebuild that doesn't find the drive
  // leaves nothing behind to stop the next one.
  EXPECT_EQ(drives_.builds, 3);
  EXPECT_EQ(Count(Log(), "(NTFS.Check)"), 2);
}

// Stream scans on several threads at once: a look-up that misses rebuilds
// the table while the others read it, and each still answers from a whole table.
TEST_F(NTFSDrivesTest, LookUpsOnSeveralThreadsWhileMissesRebuild) {
  BuildNTFSDriveTable(true);
  constexpr int kThreads = 4, kEach = 100;
  // Each thread adds only to its own element, so the counters need no lock, and they are read
  // after the joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int n = 0; n < kEach; ++n) {
        wrong[t] += !IsNTFSDrive(L"C:\\a") + IsNTFSDrive(L"E:\\b");
        // Threads 1 and 3 ask for Q: and cause 200 misses between them, while 0 and 2 ask for N:,
        // which is in the table. Both answers should be False, so a True adds one.
        wrong[t] += IsNTFSDrive(t % 2 ? L"Q:\\x" : L"N:\\y");  // a miss, or a network drive
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
  EXPECT_TRUE(IsNTFSDriveTableBuilt());
}

TEST_F(NTFSDrivesTest, FailedBuildKeepsWhatItMadeAndTheBuiltFlag) {
  // The roots are queried in list order, so A: and C: are in the table when D: fails, and E: and
  // N: are never reached.
  drives_.fail_at = L"D:\\";
  BuildNTFSDriveTable(true);
  EXPECT_FALSE(IsNTFSDriveTableBuilt());
  EXPECT_EQ(Count(Log(), "(NTFS.Init)"), 1);
  EXPECT_TRUE(IsNTFSDrive(L"C:\\x"));  // added before the failure
  EXPECT_EQ(drives_.builds, 1);
  EXPECT_FALSE(IsNTFSDrive(L"E:\\x"));  // not reached: a miss, another failing build
  EXPECT_EQ(drives_.builds, 2);
  EXPECT_EQ(Count(Log(), "(NTFS.Check)"), 1);

  drives_.fail_at.clear();
  BuildNTFSDriveTable(false);  // never completed, so this builds
  EXPECT_TRUE(IsNTFSDriveTableBuilt());
  // E: is now in the table as a drive that doesn't qualify, so this False is an answer and not a
  // miss, and the log count stays at 1.
  EXPECT_FALSE(IsNTFSDrive(L"E:\\x"));
  EXPECT_EQ(Count(Log(), "(NTFS.Check)"), 1);
}

TEST_F(NTFSDrivesTest, DroppedTableIsRebuiltOnTheNextLookUp) {
  BuildNTFSDriveTable(true);
  DropNTFSDriveTable();
  EXPECT_FALSE(IsNTFSDriveTableBuilt());
  EXPECT_FALSE(IsNTFSDrive(L"C:\\x"));  // no table: logged, rebuilt, False this time
  EXPECT_TRUE(IsNTFSDrive(L"C:\\x"));
  EXPECT_EQ(Count(Log(), "(NTFS.Check)"), 1);
}

}  // namespace

namespace {

// The drive object's platform and the stream helpers' volume flags, faked.
class FakeDiskPlatform : public disk::IDiskPlatform {
 public:
  std::wstring CurrentFolder() override { return L"C:\\"; }
  bool HasExtendedFreeSpace() override { return true; }
  bool GetSpaceEx(const std::wstring&, uint64_t&, uint64_t&, uint64_t&) override { return false; }
  bool GetSpace(const std::wstring&, uint32_t&, uint32_t&, uint32_t&, uint32_t&) override {
    return false;
  }
  bool VolumeInformation(const std::wstring&, size_t, disk::VolumeInfo&) override { return false; }
  bool WriteVolumeLabel(const std::wstring&, const std::wstring&) override { return false; }
  std::wstring QueryDevice(const std::wstring&) override { return {}; }
  bool DefineDevice(const std::wstring&, const std::wstring&) override { return false; }
  bool RemoveDevice(const std::wstring&) override { return false; }
  bool PathExists(const std::wstring&) override { return false; }
  bool FolderExists(const std::wstring&) override { return false; }
  // Each root takes four characters with its null, 16 for the four drives. Length 17 takes in the
  // literal's own terminator as the second null that ends the list.
  std::wstring LogicalDriveStrings() override { return std::wstring(L"A:\\\0C:\\\0E:\\\0N:\\\0", 17); }
  uint32_t DriveType(const std::wstring& root) override {
    return root == L"A:\\" ? 2 : root == L"N:\\" ? 4 : 3;
  }
};

class FakeVolumes : public basNTFSStream::IStreamPlatform {
 public:
  std::unique_ptr<basNTFSStream::IStreamInfoQuery> OpenStreamInfo(const std::wstring&) override {
    return nullptr;
  }
  std::unique_ptr<basNTFSStream::IBackupReader> OpenBackup(const std::wstring&) override {
    return nullptr;
  }
  std::optional<basNTFSStream::Bytes> ReadAll(const std::wstring&) override { return std::nullopt; }
  bool WriteAll(const std::wstring&, const basNTFSStream::Bytes&, int32_t&) override { return false; }
  bool CanOpen(const std::wstring&) override { return false; }
  bool Remove(const std::wstring&) override { return false; }
  bool CreateNew(const std::wstring&) override { return false; }
  // C: and the network drive have named streams; E: (FAT32) has not.
  std::optional<uint32_t> VolumeFlags(const std::wstring& root) override {
    // The two results differ only in bit 0x40000, so that bit alone decides between E: and C:,
    // which are both fixed drives.
    if (root == L"E:\\") return 0x3u;
    return 0x40000u | 0x3u;
  }
};

TEST(NTFSDriveTableFromTheDriveObject, FixedDrivesWithNamedStreamsOnly) {
  TempFolder dir;
  SetBaseFolder(dir.path());
  FakeDiskPlatform platform;
  FakeVolumes volumes;
  basNTFSStream::ScopedPlatform use(volumes);
  SetNTFSDriveProbe(MakeDiskDriveProbe(platform));
  BuildNTFSDriveTable(true);
  ASSERT_TRUE(IsNTFSDriveTableBuilt());
  EXPECT_TRUE(IsNTFSDrive(L"C:\\Windows"));
  EXPECT_TRUE(IsNTFSDrive(L"c:\\"));
  EXPECT_FALSE(IsNTFSDrive(L"A:\\x"));  // removable
  EXPECT_FALSE(IsNTFSDrive(L"E:\\x"));  // fixed without named streams
  EXPECT_FALSE(IsNTFSDrive(L"N:\\x"));  // network, whatever its volume
  // The probe was made from the local platform, so it is removed before that object goes out of
  // scope.
  SetNTFSDriveProbe(nullptr);
  DropNTFSDriveTable();
  SetBaseFolder(L"");
}

}  // namespace
