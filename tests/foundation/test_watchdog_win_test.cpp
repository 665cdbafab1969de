// The test programs' watchdog ends what a hung test started: two tests that
// never end, run only by test_watchdog_win_test.sh (disabled in the ordinary
// run). The first starts the second in a program of its own that holds this
// program's standard handles, as a started program copy did, then hangs.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(TestWatchdog, DISABLED_HangsAfterStartingAProgramThatHoldsItsOutput) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring line = L"\"" + std::wstring(self) +
                      L"\" --gtest_also_run_disabled_tests --gtest_filter=TestWatchdog.DISABLED_StartedProgramWaits";
  // The started program's own watchdog stays off: only this one's may end it.
  SetEnvironmentVariableW(L"KORVANTA_TEST_LIMIT", L"0");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  std::printf("started program %lu\n", pi.dwProcessId);
  std::fflush(stdout);
  Sleep(INFINITE);
}

TEST(TestWatchdog, DISABLED_StartedProgramWaits) { Sleep(INFINITE); }

}  // namespace
