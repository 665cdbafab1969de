/*
 * Compares what cProcess and cPDHQuery report with facts learned another way on the running
 * system. Most tests start the helper program, whose id, parent, command line and kernel32 address
 * are known from starting it or from the line it prints. They assert ok() first, because the
 * helper's ids and addresses are filled in only by a successful start and ready line. Then they
 * query the lists and finally check that Stop() saw the helper end by itself. Ids that name no
 * process are tried as well, to pin down what each look-up answers then.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/file_funcs.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "process_helper_client.h"
#include "support/test_support.h"

namespace {

using inspection_test::Helper;

// The helper copied under a name no other run uses, so look-ups by name find ours.
std::wstring PrivateHelperCopy(const testing_support::TempFolder& dir, const std::wstring& name) {
  std::wstring path = dir / name;
  // EXPECT is used because ASSERT needs a function returning void. After a failed copy the path is
  // still returned, and the caller's check of the started helper catches it.
  EXPECT_TRUE(CopyFileW(inspection_test::HelperPath().c_str(), path.c_str(), FALSE));
  return path;
}

std::wstring OwnAccount() {
  wchar_t name[256];
  // Counts characters, not bytes: the buffer size going in and the length coming out.
  DWORD n = 256;
  return GetUserNameW(name, &n) ? std::wstring(name) : std::wstring();
}

TEST(ProcessList, HelperIsListedWithItsDetails) {
  Helper h(L"sleep \"arg 2\"");
  ASSERT_TRUE(h.ok());
  cProcess process;
  ProcessList list = process.GetProcessList(true);
  // The list is searched by the process id written as decimal text. The pointer refers to a record
  // inside list, so list has to stay alive while p is used.
  const cProcessInfo* p = list.Find(std::to_wstring(h.pid));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(text::EqualsNoCase(p->strFileName,
                                 FileFuncs().GetLongPath(inspection_test::HelperPath())))
      << p->strFileName;
  EXPECT_TRUE(text::EqualsNoCase(p->strBaseName, L"proc_helper.exe"));
  // This test process started the helper, so it is the parent.
  EXPECT_EQ(p->lngParentID, static_cast<int32_t>(GetCurrentProcessId()));
  EXPECT_GE(p->lngThreads, 1);
  EXPECT_GT(p->lngMemorySize, 0);
  EXPECT_EQ(p->udeProcessPriority, static_cast<int32_t>(NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(p->strAccountName, OwnAccount());
  // The helper object keeps its own copy of the line it passed to CreateProcessW, quotes included.
  EXPECT_EQ(p->strFullCommandLine, h.command_line);
  EXPECT_EQ(p->strShortCommandLine, L"sleep \"arg 2\"");
  EXPECT_GT(p->dteCreationTime, 40000.0);  // a date of this century
  EXPECT_NE(p->lngBaseLoadAddress, 0u);
  EXPECT_NE(p->lngEntryPoint, 0u);
  EXPECT_GT(p->lngSizeOfImage, 0u);
  // Our own entry: the program file and its account as well.
  const cProcessInfo* self = list.Find(std::to_wstring(GetCurrentProcessId()));
  ASSERT_NE(self, nullptr);
  wchar_t own[MAX_PATH];
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  EXPECT_TRUE(text::EqualsNoCase(self->strFileName, FileFuncs().GetLongPath(own)));
  // The plain list has no extended part.
  // The list is kept: its records live as long as it does.
  ProcessList plain_list = process.GetProcessList(false);
  const cProcessInfo* plain = plain_list.Find(std::to_wstring(h.pid));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->strFullCommandLine, L"");
  EXPECT_EQ(plain->strAccountName, L"");
  // Counter indexes start at 0, so -1 marks a record without a counter.
  EXPECT_EQ(plain->lngPerformanceCounterIndex, -1);
  EXPECT_EQ(plain->strFileName, p->strFileName);
  EXPECT_TRUE(h.Stop());
}

TEST(ProcessList, ChildNamesItsParent) {
  Helper h(L"child");
  ASSERT_TRUE(h.ok());
  // Stays 0 when the ready line carried no "child=" part.
  ASSERT_NE(h.child_pid, 0);
  // The space after the id matters: without it, waiting for process 12 would also accept a line
  // for process 123.
  ASSERT_TRUE(h.WaitForLine("ready " + std::to_string(h.child_pid) + " "));  // child set up
  cProcess process;
  ProcessList list = process.GetProcessList(false);
  const cProcessInfo* child = list.Find(std::to_wstring(h.child_pid));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->lngParentID, h.pid);
  // The Tool Help list agrees on ids and parents.
  const cProcessInfo* th = process.GetProcessList9x().Find(std::to_wstring(h.child_pid));
  ASSERT_NE(th, nullptr);
  EXPECT_EQ(th->lngParentID, h.pid);
  // (Wine's Tool Help module snapshot garbles the start of a grandchild's path,
  // so the file names are compared with wmic's names in the host-side check.)
  EXPECT_TRUE(h.Stop());
}

TEST(ProcessModules, Kernel32WhereTheHelperSeesIt) {
  Helper h(L"sleep");
  ASSERT_TRUE(h.ok());
  cProcess process;
  int32_t memory = 0;
  ProcessModuleList modules = process.GetProcessModules(h.pid, memory, 1024);
  EXPECT_GT(memory, 0);
  ASSERT_FALSE(modules.empty());
  EXPECT_TRUE(text::EqualsNoCase(modules.front().strBaseName, L"proc_helper.exe"));
  const cProcessModuleInfo* k32 = nullptr;
  // k32 points into modules, so that list must outlive the checks below.
  for (const auto& m : modules)
    if (text::EqualsNoCase(m.strBaseName, L"kernel32.dll")) k32 = &m;
  ASSERT_NE(k32, nullptr);
  // The helper printed the address and size as seen from inside its own process, which makes them
  // an independent witness.
  EXPECT_EQ(k32->lngBaseOfDll, h.kernel32_base);
  EXPECT_EQ(k32->lngProcessModuleID, h.kernel32_base);
  EXPECT_EQ(k32->lngSizeOfImage, h.kernel32_size);
  EXPECT_TRUE(text::EndsWithNoCase(k32->strFileName, L"\\kernel32.dll"));
  EXPECT_EQ(k32->lngProcessId, h.pid);
  // The limit holds.
  EXPECT_EQ(process.GetProcessModules(h.pid, memory, 2).size(), 2u);
  // A process id that does not exist: nothing, and the memory size left alone.
  memory = 1234;
  EXPECT_TRUE(process.GetProcessModules(-8, memory, 1024).empty());
  EXPECT_EQ(memory, 1234);
  EXPECT_TRUE(h.Stop());
}

TEST(ProcessLookup, ByNameByPathAndById) {
  // Declared before the helper so that it is destroyed after it: the program file lies in this
  // folder while the helper runs.
  testing_support::TempFolder dir;
  // The process id in the name keeps runs going on at the same time from finding each other's
  // helper.
  std::wstring name = L"kv_idex_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
  std::wstring exe = PrivateHelperCopy(dir, name);
  Helper h(L"sleep", exe);
  ASSERT_TRUE(h.ok());
  cProcess process;
  EXPECT_EQ(process.GetProcessIDEx(name), h.pid);
  EXPECT_EQ(process.GetProcessIDEx(text::Upper(FileFuncs().GetLongPath(exe))), h.pid);
  // The base name is right, but a path with a folder has to match in full, so nothing is found and
  // the answer is 0.
  EXPECT_EQ(process.GetProcessIDEx(L"C:\\elsewhere\\" + name), 0);
  EXPECT_EQ(process.GetProcessIDEx(L"kv_no_such_program.exe"), 0);
  // Either spelling is accepted, the long form of the path or the one the helper was started with.
  EXPECT_TRUE(text::EqualsNoCase(process.GetProcessPathByPID(h.pid), FileFuncs().GetLongPath(exe)) ||
              text::EqualsNoCase(process.GetProcessPathByPID(h.pid), exe));
  // For an id without a process this look-up answers a fixed word, while GetProcessFile below
  // answers empty text.
  EXPECT_EQ(process.GetProcessPathByPID(-8), L"SYSTEM");
  EXPECT_TRUE(text::EqualsNoCase(process.GetProcessFile(h.pid), FileFuncs().GetLongPath(exe)));
  EXPECT_EQ(process.GetProcessFile(-8), L"");
  EXPECT_TRUE(h.Stop());
}

TEST(ProcessThreads, ThreadsOfOneProcess) {
  cProcess process;
  // Zero and negative ids give an empty list instead of the threads of every process.
  EXPECT_TRUE(process.GetProcessThreads(0).empty());
  EXPECT_TRUE(process.GetProcessThreads(-3).empty());
  auto threads = process.GetProcessThreads(static_cast<int32_t>(GetCurrentProcessId()));
  bool mine = false;
  for (const auto& t : threads) {
    EXPECT_EQ(t.lngOwnerProcessID, static_cast<int32_t>(GetCurrentProcessId()));
    EXPECT_EQ(t.lngSize, 28);
    // The thread running this check must be in the list, whatever other threads the process has.
    if (t.lngThreadID == static_cast<int32_t>(GetCurrentThreadId())) mine = true;
  }
  EXPECT_TRUE(mine);
}

TEST(DeviceDrivers, EveryLoadedDriverHasItsFile) {
  cProcess process;
  // Entries with a load address of 0 are left out of the check.
  for (const auto& d : process.GetDeviceDrivers())
    if (d.lngLoadAddress != 0) {
      EXPECT_FALSE(d.strDriverPath.empty());
    }
}

TEST(PdhQuery, ProcessorCounterCollectsAndFormats) {
  cPDHQuery q;
  const std::wstring total = L"\\Processor(_Total)\\% Processor Time";
  ASSERT_TRUE(q.IsCounterPath(total));
  ASSERT_EQ(q.AddCounter(total), 0);
  EXPECT_EQ(q.FindCounter(total), 0);
  EXPECT_EQ(q.Collect(), 0);
  // Processor time is a rate worked out from two samples, so a single collection is not enough to
  // give a value.
  EXPECT_EQ(q.Collect(), 0);
  std::wstring value = q.GetCounterData(0);
  ASSERT_FALSE(value.empty());
  // The load is unknown, so just the ending is checked.
  EXPECT_EQ(value.back(), L'%') << value;
  // A path naming no instance is refused and leaves the table as it was.
  int32_t refused = q.AddCounter(L"\\Processor(kv_none)\\% Processor Time");
  EXPECT_NE(refused, 0);
  EXPECT_EQ(q.Count(), 1);
  EXPECT_TRUE(q.RemoveCounter(0));
  EXPECT_EQ(q.Count(), 0);
}

}  // namespace
