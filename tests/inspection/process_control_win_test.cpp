/*
 * Runs cProcess against live targets: started copies of the helper program, and a thread of the
 * test program itself. A test starts its target, waits until it is up, calls cProcess and then
 * checks the outcome through a handle of its own as well as through the returned value. A wait of
 * zero milliseconds that times out shows that a process still runs, while a longer wait shows that
 * it ended. The system paths and the safe mode query are shared by the whole program, so they have
 * to be put back after a change.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "process_helper_client.h"
#include "support/test_support.h"

namespace {

using inspection_test::Helper;

// Copies the helper under a name holding this process's id, such as kv_kill_4321.exe. Killing by
// name then hits the copies of this run and not helpers started by another one.
std::wstring HelperCopy(const testing_support::TempFolder& dir, const std::wstring& stem) {
  std::wstring path = dir / (stem + std::to_wstring(GetCurrentProcessId()) + L".exe");
  EXPECT_TRUE(CopyFileW(inspection_test::HelperPath().c_str(), path.c_str(), FALSE));
  return path;
}

// Waits up to ten seconds, because a terminated process may take a moment to be gone after the
// call returns.
bool Ended(const Helper& h) { return WaitForSingleObject(h.process(), 10000) == WAIT_OBJECT_0; }

DWORD ExitCode(const Helper& h) {
  // A preset that no test expects, so a failed query cannot pass for exit code 0.
  DWORD code = 1234;
  GetExitCodeProcess(h.process(), &code);
  return code;
}

class ProcessControl : public ::testing::Test {
 protected:
  void SetUp() override { basHelper2::InitSystemPaths(); }
  // Runs even when an ASSERT leaves a test early, so a safe mode set there does not reach the next
  // test.
  void TearDown() override { cProcess::SetSafeModeQuery(nullptr); }
  testing_support::TempFolder dir;
  cProcess process;
};

TEST_F(ProcessControl, KillProcessEndsEveryProcessOfTheName) {
  std::wstring exe = HelperCopy(dir, L"kv_kill_");
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < 3; ++i) {
    helpers.push_back(std::make_unique<Helper>(L"sleep", exe));
    ASSERT_TRUE(helpers.back()->ok());
  }
  // The upper-case name shows that matching ignores case.
  EXPECT_TRUE(process.KillProcess(text::Upper(FileFuncs().GetFileName(exe))));
  for (auto& h : helpers) {
    EXPECT_TRUE(Ended(*h));
    EXPECT_EQ(ExitCode(*h), 0u);
  }
  EXPECT_FALSE(process.KillProcess(FileFuncs().GetFileName(exe)));  // none left
}

TEST_F(ProcessControl, KillProcessExByPathOrName) {
  std::wstring a = HelperCopy(dir, L"kv_killex_");
  testing_support::TempFolder other;
  // The same file name in a second folder: only the full path can tell the two processes apart.
  std::wstring b = other / FileFuncs().GetFileName(a);
  ASSERT_TRUE(CopyFileW(a.c_str(), b.c_str(), FALSE));
  Helper ha(L"sleep", a), hb(L"sleep", b);
  ASSERT_TRUE(ha.ok() && hb.ok());
  // A full path ends only the process of that path.
  EXPECT_TRUE(process.KillProcessEx(text::Upper(FileFuncs().GetLongPath(a))));
  EXPECT_TRUE(Ended(ha));
  EXPECT_EQ(WaitForSingleObject(hb.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // A bare name ends the rest.
  EXPECT_TRUE(process.KillProcessEx(FileFuncs().GetFileName(b)));
  EXPECT_TRUE(Ended(hb));
}

TEST_F(ProcessControl, SystemFilesAndThisProgramAreNeverEnded) {
  const SystemPathGlobals real = SystemPaths();
  ASSERT_FALSE(real.WindowsFolder.empty());
  // The folder strings end in a backslash, so file names are appended directly.
  EXPECT_TRUE(cProcess::IsSystemProcess(text::Upper(real.WindowsFolder) + L"EXPLORER.EXE"));
  EXPECT_TRUE(cProcess::IsSystemProcess(real.SystemFolder + L"lsass.exe"));
  // Protection goes by folder and name together: explorer.exe counts in the Windows folder, not in
  // the system folder.
  EXPECT_FALSE(cProcess::IsSystemProcess(real.SystemFolder + L"explorer.exe"));
  EXPECT_FALSE(cProcess::IsSystemProcess(real.WindowsFolder + L"notepad.exe"));
  // An "explorer.exe" in a Windows folder of our own making runs and is spared.
  SystemPathGlobals fake = real;
  fake.WindowsFolder = dir.path();
  SetSystemPaths(fake);
  std::wstring explorer = dir / L"explorer.exe";
  ASSERT_TRUE(CopyFileW(inspection_test::HelperPath().c_str(), explorer.c_str(), FALSE));
  Helper h(L"sleep", explorer);
  ASSERT_TRUE(h.ok());
  std::wstring path = FileFuncs().GetLongPath(explorer);
  EXPECT_FALSE(process.KillProcessEx(path));
  EXPECT_EQ(process.SearchFileInProcessesAndKill(path), 0);
  EXPECT_EQ(WaitForSingleObject(h.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetSystemPaths(real);
  // Stopping it the normal way also shows that the refused kills left the helper working.
  EXPECT_TRUE(h.Stop());
  // Nor this program, by path or by name.
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  EXPECT_FALSE(process.KillProcessEx(own));
  EXPECT_FALSE(process.KillProcessEx(FileFuncs().GetFileName(own)));
  EXPECT_EQ(process.SearchFileInProcessesAndKill(FileFuncs().GetLongPath(own)), 0);
}

TEST_F(ProcessControl, SearchFileInProcessesAndKillObeysSafeMode) {
  std::wstring exe = HelperCopy(dir, L"kv_search_");
  Helper h(L"sleep", exe);
  ASSERT_TRUE(h.ok());
  std::wstring path = FileFuncs().GetLongPath(exe);
  cProcess::SetSafeModeQuery([] { return true; });
  EXPECT_EQ(process.SearchFileInProcessesAndKill(path), 0);
  EXPECT_EQ(WaitForSingleObject(h.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  cProcess::SetSafeModeQuery(nullptr);
  EXPECT_EQ(process.SearchFileInProcessesAndKill(FileFuncs().GetFileName(exe)), 0);  // path only
  // One helper was started, yet the result is 2, so do not read it as the number of processes
  // ended.
  EXPECT_EQ(process.SearchFileInProcessesAndKill(path), 2);
  EXPECT_TRUE(Ended(h));
}

TEST_F(ProcessControl, PriorityClassOfAnotherProcess) {
  Helper h(L"sleep");
  ASSERT_TRUE(h.ok());
  // The process is named by its id here, with 0 in the handle's place; GetProcessPriority below
  // takes the handle.
  process.SetProcessPriority(0, h.pid, HIGH_PRIORITY_CLASS);
  EXPECT_EQ(process.GetProcessPriority(reinterpret_cast<uintptr_t>(h.process())),
            static_cast<int32_t>(HIGH_PRIORITY_CLASS));
  EXPECT_EQ(process.GetProcessList(false).Find(std::to_wstring(h.pid))->udeProcessPriority,
            static_cast<int32_t>(HIGH_PRIORITY_CLASS));
  process.RecycleMemory(h.pid);
  // Neither call returns anything to check. The test asks that an id of 0 is tolerated and that
  // the helper can still be stopped.
  process.RecycleMemory(0);
  EXPECT_TRUE(h.Stop());
}

// The thread sets "running" once it executes its own code, then blocks on "go".
struct ThreadEvents {
  HANDLE running;
  HANDLE go;
};

DWORD WINAPI WaitOnEvent(void* events) {
  const auto* e = static_cast<ThreadEvents*>(events);
  SetEvent(e->running);
  // The test leaves "go" unset, so the thread can end only by being terminated; the 7 would show
  // up if it had returned by itself.
  WaitForSingleObject(e->go, INFINITE);
  return 7;
}

TEST_F(ProcessControl, ThreadsSuspendResumeAndEnd) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ThreadEvents events{CreateEventW(nullptr, TRUE, FALSE, nullptr), event};
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitOnEvent, &events, 0, &id);
  ASSERT_NE(thread, nullptr);
  // Suspended or ended only once it runs its own code: caught while it
  // starts, it may hold the program's loader lock, and ended there it held
  // it for ever (the next test hung).
  ASSERT_EQ(WaitForSingleObject(events.running, 10000), WAIT_OBJECT_0);
  CloseHandle(events.running);
  int32_t tid = static_cast<int32_t>(id);
  // Windows counts suspensions, and the results follow that count: 0 to 1 is true, 1 to 2 false, 2
  // to 1 false, and 1 to 0 true, when the thread really runs again.
  EXPECT_TRUE(process.ThreadSuspend(tid));
  EXPECT_FALSE(process.ThreadSuspend(tid));  // already suspended once
  EXPECT_FALSE(process.ThreadResume(tid));   // still suspended once more
  EXPECT_TRUE(process.ThreadResume(tid));
  EXPECT_EQ(process.GetThreadPriorityEx(0), 0);
  EXPECT_FALSE(process.SetThreadPriorityEx(0, THREAD_PRIORITY_HIGHEST));
  EXPECT_TRUE(process.SetThreadPriorityEx(tid, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(process.GetThreadPriorityEx(tid), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_TRUE(process.ThreadTerminate(tid, false));
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The wait above has proved the thread ended, so 259 is the exit code it was terminated with,
  // not a sign that it still runs.
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));  // 259
  // The open handle keeps the thread object in existence, but a thread that has ended cannot be
  // resumed.
  EXPECT_FALSE(process.ThreadResume(tid));
  EXPECT_EQ(process.GetThreadPriorityEx(-5), 0);
  CloseHandle(thread);
  CloseHandle(event);
}

}  // namespace
