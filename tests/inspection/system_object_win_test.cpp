/*
 * Runs cProcess against real Windows objects. A helper process holds a file open, or runs from a
 * copied program file, and the tests free that file and check the result through the file system
 * and the helper's process handle. Snapshots from ListSystemObjects are taken while the helper
 * runs and then handed to CloseProcessHandles. The thread test instead looks at a thread of the
 * test program itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "process_helper_client.h"
#include "support/test_support.h"

namespace {

using inspection_test::Helper;

class SystemObjects : public ::testing::Test {
 protected:
  void SetUp() override { basHelper2::InitSystemPaths(); }
  testing_support::TempFolder dir;
  cProcess process;
};

// The process id keeps the pipe names of test programs running at the same time apart.
std::wstring PipeName() { return L"kv_pipe_" + std::to_wstring(GetCurrentProcessId()); }

TEST_F(SystemObjects, HeldFileIsListedFreedAndThenDeletes) {
  std::wstring held = dir / L"held.bin";
  Helper h(L"hold \"" + held + L"\" " + PipeName());
  ASSERT_TRUE(h.ok());
  // The file is locked: nobody else may open it.
  HANDLE probe = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(probe, INVALID_HANDLE_VALUE);
  // If the open did succeed, the probe would itself hold the file and could block the deletion
  // below.
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);

  // The whole snapshot of files (the helper's pipe among the handles).
  SystemObjectList all;
  ASSERT_TRUE(process.ListSystemObjects(all, kObjectTypeFile, L"", 0));
  bool listed = false;
  for (const cSystemObject& o : all) {
    // The listing leaves out the handles of the calling process.
    EXPECT_NE(o.ProcessID, static_cast<int32_t>(GetCurrentProcessId()));
    EXPECT_EQ(o.ObjectTypeName, L"File");
    // Comparing only the end of the name keeps the check independent of how the folder part is
    // spelled.
    if (o.ProcessID == h.pid && text::EndsWithNoCase(o.ObjectName, L"\\held.bin")) listed = true;
  }
  EXPECT_TRUE(listed);
  // With a filter: only that file, in the helper.
  SystemObjectList mine;
  ASSERT_TRUE(process.ListSystemObjects(mine, kObjectTypeFile, held, h.pid));
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_TRUE(mine[0].Identity.Known);
  // Every type with the filter finds the same handle.
  SystemObjectList any;
  // Process id 0 does not limit the search to one process, so the helper's handle is found without
  // naming its owner.
  ASSERT_TRUE(process.ListSystemObjects(any, -1, held, 0));
  ASSERT_FALSE(any.empty());
  EXPECT_EQ(any[0].ObjectHandle, mine[0].ObjectHandle);

  // 2 reports that the file was freed by closing handles. The codes differ from those of
  // CloseFileRemoteHandles, where 0 stands for that; here 0 is the answer for a network path and 1
  // for a local file nobody holds.
  EXPECT_EQ(process.CloseProcessHandles(held, all), 2);
  EXPECT_TRUE(DeleteFileW(held.c_str()));
  // A zero wait that times out proves the helper is alive, so the file was freed by closing its
  // handle and not by ending the process.
  EXPECT_EQ(WaitForSingleObject(h.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still runs
  EXPECT_TRUE(h.Stop());
}

TEST_F(SystemObjects, UnheldLocalFileNetworkPathAndUnknownOperation) {
  std::wstring free_file = dir / L"free.bin";
  testing_support::WriteAll(free_file, std::string("x"));
  SystemObjectList all;
  ASSERT_TRUE(process.ListSystemObjects(all, kObjectTypeFile, L"", 0));
  EXPECT_EQ(process.CloseProcessHandles(free_file, all), 1);
  EXPECT_EQ(process.CloseProcessHandles(L"\\\\server\\share\\held.bin", all), 0);
  // The process exists, so 4 is the answer to the unknown operation 5; the process id -8 gives 3
  // instead.
  EXPECT_EQ(process.RunRemoteObject(static_cast<int32_t>(GetCurrentProcessId()), 0, 5), 4);
  EXPECT_EQ(process.RunRemoteObject(-8, 0, 0), 3);
}

TEST_F(SystemObjects, RunningProgramFileIsEndedButNotThisProgram) {
  // A copy under its own name, so ending whatever runs from this file cannot hit another helper
  // started from the original.
  std::wstring exe = dir / (L"kv_free_" + std::to_wstring(GetCurrentProcessId()) + L".exe");
  ASSERT_TRUE(CopyFileW(inspection_test::HelperPath().c_str(), exe.c_str(), FALSE));
  Helper h(L"sleep", exe);
  ASSERT_TRUE(h.ok());
  SystemObjectList none;
  // The list is empty, so no file handle can lead to the helper; it is found as a process running
  // from this file. The long path matters because a temp folder may be given in its short 8.3
  // form.
  process.CloseProcessHandles(FileFuncs().GetLongPath(exe), none);
  EXPECT_EQ(WaitForSingleObject(h.process(), 10000), WAIT_OBJECT_0);
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  process.CloseProcessHandles(FileFuncs().GetLongPath(own), none);  // we are still here
  EXPECT_EQ(process.CloseProcessModuleHandles(
                FileFuncs().GetLongPath(SystemPaths().WindowsFolder + L"explorer.exe"), true),
            0);
}

// Global because the thread routine gets no argument; the test must fill both before it creates
// the thread.
HANDLE events[2];

// Reports that it runs, then stays alive until released, so the thread can be queried in between.
DWORD WINAPI RunUntilReleased(void*) {
  SetEvent(events[0]);
  WaitForSingleObject(events[1], INFINITE);
  return 0;
}

TEST_F(SystemObjects, ThreadStartAndObjectCount) {
  // Events 0 (the thread runs) and 1 (it may end); the start address is known
  // once the thread has begun.
  events[0] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  events[1] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  LPTHREAD_START_ROUTINE start = RunUntilReleased;
  HANDLE t = CreateThread(nullptr, 0, start, nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(events[0], 10000), WAIT_OBJECT_0);
  EXPECT_EQ(process.GetThreadStartAddress(reinterpret_cast<uintptr_t>(t)),
            reinterpret_cast<uintptr_t>(start));
  // The handle t alone accounts for 1; the system may hold more, so the exact count is left open.
  EXPECT_GE(process.GetObjectCount(reinterpret_cast<uintptr_t>(t)), 1);
  // The order matters: release the thread, wait for its end, then close the events, or it could
  // still be waiting on a closed handle.
  SetEvent(events[1]);
  WaitForSingleObject(t, 10000);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
  CloseHandle(t);
}

// Leaves one record behind in the program-wide list; the test itself checks only that it is there.
TEST(SystemObjectSnapshot, ReleasedWithTheEngine) {
  ProgramSystemObjects().push_back(cSystemObject{});
  EXPECT_FALSE(ProgramSystemObjects().empty());
}

}  // namespace
