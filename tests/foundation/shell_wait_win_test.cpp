#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundation/os.h"
#include "foundation/shell_wait.h"
#include "support/test_support.h"

namespace {

// The test program runs itself as the child: this disabled test does what the
// "korvanta-shellwait=" argument asks and is never run otherwise.
std::wstring ChildRequest() {
  std::wstring line = GetCommandLineW();
  const std::wstring key = L"korvanta-shellwait=";
  size_t at = line.find(key);
  return at == std::wstring::npos ? L"" : line.substr(at + key.size());
}

std::wstring ChildCommand(const std::wstring& request) {
  return L"\"" + os::ProgramFilePath() +
         L"\" --gtest_brief=1 --gtest_also_run_disabled_tests "
         L"--gtest_filter=ShellWaitChild.DISABLED_Run korvanta-shellwait=" +
         request;
}

TEST(ShellWaitChild, DISABLED_Run) {
  std::wstring request = ChildRequest();
  if (request.rfind(L"mark:", 0) == 0) {  // mark:<file>: finish late, then leave a file
    Sleep(300);
    testing_support::WriteAll(request.substr(5), std::string("done"));
  } else if (request.rfind(L"event:", 0) == 0) {
    // event:<name>|<file>: leave the file once the event is set, so the file
    // tells the parent the child really waited for it.
    size_t bar = request.find(L'|');
    HANDLE e = OpenEventW(SYNCHRONIZE, FALSE, request.substr(6, bar - 6).c_str());
    ASSERT_NE(e, nullptr);
    if (WaitForSingleObject(e, 20000) == WAIT_OBJECT_0)
      testing_support::WriteAll(request.substr(bar + 1), std::string("released"));
    CloseHandle(e);
  }
}

TEST(ShellWaitTest, WaitFlagWaitsForTheEnd) {
  testing_support::TempFolder dir;
  cShellWait shell;
  const std::wstring a = dir / L"a.txt", b = dir / L"b.txt";
  EXPECT_TRUE(shell.ExecuteProgram(ChildCommand(L"mark:" + a), 1));
  EXPECT_TRUE(os::FileExists(a));
  EXPECT_TRUE(shell.ExecuteProgramEx(ChildCommand(L"mark:" + b), 1, true));
  EXPECT_TRUE(os::FileExists(b));
}

TEST(ShellWaitTest, NoWaitFlagReturnsWhileTheProgramRuns) {
  testing_support::TempFolder dir;
  for (bool ex : {false, true}) {
    const std::wstring mark = dir / (ex ? L"ex.txt" : L"plain.txt");
    const std::wstring name =
        L"KorvantaShellWait" + std::to_wstring(GetCurrentProcessId()) + (ex ? L"ex" : L"");
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(release, nullptr);
    cShellWait shell;
    // The child cannot end before the event is set, so returning proves no wait.
    const std::wstring request = L"event:" + name + L"|" + mark;
    bool ok = ex ? shell.ExecuteProgramEx(ChildCommand(request), 0, true)
                 : shell.ExecuteProgram(ChildCommand(request), 0);
    EXPECT_TRUE(ok) << ex;
    EXPECT_FALSE(os::FileExists(mark));
    SetEvent(release);
    for (int i = 0; i < 2000 && !os::FileExists(mark); ++i) Sleep(10);
    EXPECT_TRUE(os::FileExists(mark)) << ex;
    CloseHandle(release);
  }
}

TEST(ShellWaitTest, CommandsThatCannotStartAnswerFalse) {
  cShellWait shell;
  EXPECT_FALSE(shell.ExecuteProgram(L"C:\\no\\such\\program.exe", 1));
  EXPECT_FALSE(shell.ExecuteProgramEx(L"C:\\no\\such\\program.exe /x", 1, false));
}

}  // namespace
