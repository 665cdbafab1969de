/*
 * Tests how cProcess frees a file that other processes hold open, using a handle table in memory
 * instead of real processes. Each test sets what a handle value stands for now, passes a snapshot
 * of what it stood for earlier, and checks the return code and the list of closed handles. The two
 * views can differ, so a snapshot entry alone is not enough to close a handle.
 */
#include "inspection/system_object.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "inspection/process.h"

namespace {

// Handles of other processes in memory: what each value stands for now, and
// which ones were closed.
class FakeHandles : public ISystemHandleSource {
 public:
  // The process id is part of the key because a handle value has meaning only within its own
  // process.
  std::map<std::pair<int32_t, uint64_t>, std::pair<FileIdentity, std::wstring>> now;
  std::map<std::wstring, FileIdentity> paths;
  std::vector<std::pair<int32_t, uint64_t>> closed;

  bool Examine(int32_t pid, uint64_t h, FileIdentity& id, std::wstring& name) override {
    auto it = now.find({pid, h});
    if (it == now.end()) return false;
    id = it->second.first;
    name = it->second.second;
    return true;
  }
  // An unlisted path gives a default identity; the name-only test clears the map to get this
  // answer.
  FileIdentity IdentifyPath(const std::wstring& path) override {
    auto it = paths.find(path);
    return it == paths.end() ? FileIdentity{} : it->second;
  }
  int32_t CloseRemote(int32_t pid, uint64_t h) override {
    closed.push_back({pid, h});
    // A closed handle leaves the table, so a later Examine no longer finds it.
    now.erase({pid, h});
    return 0;
  }
};

// The 7 is the same in each identity, so two of them differ only by index.
FileIdentity Id(uint64_t index) { return {7, index, true}; }

cSystemObject FileObject(int32_t pid, uint64_t h, FileIdentity id, std::wstring name) {
  cSystemObject o;
  o.ProcessID = pid;
  o.ObjectHandle = h;
  o.ObjectTypeName = L"File";
  o.Identity = id;
  o.ObjectName = std::move(name);
  return o;
}

class CloseFileHandles : public ::testing::Test {
 protected:
  void SetUp() override { fake->paths[kHeld] = Id(1); }
  const std::wstring kHeld = L"C:\\data\\held.bin";
  // Declared before process because members are initialised in that order and process takes this
  // pointer. Sharing it lets a test change the table and read closed afterwards.
  std::shared_ptr<FakeHandles> fake = std::make_shared<FakeHandles>();
  cProcess process{nullptr, fake};
};

TEST_F(CloseFileHandles, ClosesEveryHandleOfTheFileByIdentity) {
  fake->now[{10, 0x40}] = {Id(1), L"\\??\\C:\\data\\held.bin"};
  // Another process and another spelling, but the same identity, so this handle is closed too; the
  // third one differs in identity and stays.
  fake->now[{11, 0x44}] = {Id(1), L"\\??\\C:\\DATA\\HELD.BIN"};
  fake->now[{12, 0x48}] = {Id(2), L"\\??\\C:\\data\\other.bin"};
  SystemObjectList snapshot = {FileObject(10, 0x40, Id(1), L"\\??\\C:\\data\\held.bin"),
                               FileObject(11, 0x44, Id(1), L"\\??\\C:\\DATA\\HELD.BIN"),
                               FileObject(12, 0x48, Id(2), L"\\??\\C:\\data\\other.bin")};
  EXPECT_EQ(process.CloseFileRemoteHandles(snapshot, kHeld), 0);
  std::vector<std::pair<int32_t, uint64_t>> want = {{10, 0x40}, {11, 0x44}};
  EXPECT_EQ(fake->closed, want);
}

TEST_F(CloseFileHandles, AValueThatNowNamesAnotherFileIsLeftAlone) {
  // The owner closed the handle and the value came back for another file.
  fake->now[{10, 0x40}] = {Id(2), L"\\??\\C:\\data\\other.bin"};
  SystemObjectList snapshot = {FileObject(10, 0x40, Id(1), L"\\??\\C:\\data\\held.bin")};
  // 1 means that no handle was closed. The snapshot still says Id(1), but the value now stands for
  // Id(2).
  EXPECT_EQ(process.CloseFileRemoteHandles(snapshot, kHeld), 1);
  EXPECT_TRUE(fake->closed.empty());
  // Gone altogether: nothing to close either.
  fake->now.clear();
  EXPECT_EQ(process.CloseFileRemoteHandles(snapshot, kHeld), 1);
  EXPECT_TRUE(fake->closed.empty());
}

TEST_F(CloseFileHandles, NameDecidesWhereNoIdentityIsKnown) {
  fake->paths.clear();
  fake->now[{10, 0x40}] = {FileIdentity{}, L"\\??\\c:\\Data\\held.bin"};
  SystemObjectList snapshot = {FileObject(10, 0x40, FileIdentity{}, L"\\??\\c:\\Data\\held.bin")};
  EXPECT_EQ(process.CloseFileRemoteHandles(snapshot, kHeld), 0);
  EXPECT_EQ(fake->closed.size(), 1u);
}

TEST_F(CloseFileHandles, OnlyFilesOnLocalPaths) {
  cSystemObject key = FileObject(10, 0x40, Id(1), L"\\??\\C:\\data\\held.bin");
  key.ObjectTypeName = L"Key";
  fake->now[{10, 0x40}] = {Id(1), L"\\??\\C:\\data\\held.bin"};
  EXPECT_EQ(process.CloseFileRemoteHandles({key}, kHeld), 1);  // not a file object
  // 3 turns down the path itself: a network share here, and a bare name without a drive below.
  EXPECT_EQ(process.CloseFileRemoteHandles({}, L"\\\\server\\share\\held.bin"), 3);
  EXPECT_EQ(process.CloseFileRemoteHandles({}, L"held.bin"), 3);
  EXPECT_TRUE(fake->closed.empty());
}

}  // namespace
