/*
 * Registers and unregisters fixture DLLs through cActiveXRegister and checks the result codes, the
 * registry and whether the library is still loaded. The DLL's entry runs on a worker thread, so a
 * caller gets a timeout code back when the entry hangs. The last test holds a worker inside such
 * an entry and shows that other registrations still work meanwhile.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "explorer_test_util.h"
#include "inspection/activex_register.h"

namespace {

using explorer_test::RegDll;

const wchar_t kWrittenClass[] = L"HKCR\\CLSID\\{6B1F0A3E-5C2D-4E8F-9A7B-1C2D3E4F5A60}";

TEST(ActiveXRegister, ResultCodesOfTheEasyCases) {
  testing_support::TempFolder dir;
  testing_support::WriteAll(dir / L"not a library.dll", std::string("plain text, no image"));
  struct Case {
    std::wstring file;
    int32_t code;
  } cases[] = {
      {L"", cActiveXRegister::kEmptyName},
      {dir / L"missing.dll", cActiveXRegister::kLoadFailed},
      {dir / L"not a library.dll", cActiveXRegister::kLoadFailed},
      {RegDll(L"reg_dll_plain.dll"), cActiveXRegister::kNoEntry},
  };
  // One object serves all the cases, so a failure must not spoil the calls after it.
  cActiveXRegister reg;
  for (const Case& c : cases) {
    EXPECT_EQ(reg.Register(c.file), c.code) << c.file;
    EXPECT_EQ(reg.UnRegister(c.file), c.code) << c.file;
  }
}

TEST(ActiveXRegister, TheEntryWritesItsClassAndUnregistrationRemovesIt) {
  testing_support::TempFolder dir;
  cActiveXRegister reg;
  EXPECT_EQ(reg.Register(RegDll(L"reg_dll_writes.dll")), cActiveXRegister::kRegistered);
  // Query gives the key's content as text, and empty text once the key is gone, as the check after
  // unregistration uses.
  const std::wstring query = explorer_test::Query(dir, kWrittenClass, L"");
  EXPECT_NE(query.find(L"Korvanta Registration Test"), std::wstring::npos) << query;
  EXPECT_NE(explorer_test::Query(dir, std::wstring(kWrittenClass) + L"\\InprocServer32", L"")
                .find(L"reg_dll_writes.dll"),
            std::wstring::npos);
  // The entry answers failure; returning in time is what counts.
  EXPECT_EQ(reg.UnRegister(RegDll(L"reg_dll_writes.dll")), cActiveXRegister::kUnregistered);
  EXPECT_EQ(explorer_test::Query(dir, kWrittenClass, L""), L"");
  // The helper folds the result codes into a bool: a registered file is true, a library without
  // the entry is false.
  EXPECT_TRUE(basHelper::RegisterActiveXFile(RegDll(L"reg_dll_writes.dll")));
  EXPECT_FALSE(basHelper::RegisterActiveXFile(RegDll(L"reg_dll_plain.dll")));
  // Takes away the class that the helper has just registered.
  reg.UnRegister(RegDll(L"reg_dll_writes.dll"));
  // Each call releases its library again.
  EXPECT_EQ(GetModuleHandleW(RegDll(L"reg_dll_writes.dll").c_str()), nullptr);
}

TEST(ActiveXRegister, AnEntryThatDoesNotReturnTimesOutAndKeepsRunning) {
  // Manual reset, so once set it stays set for whoever waits on it.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"KorvantaRegDllRelease");
  ASSERT_NE(release, nullptr);
  // If an event of this name already exists, CreateEventW opens it and ignores the initial state,
  // so it is cleared here.
  ResetEvent(release);
  const std::wstring sleeper = RegDll(L"reg_dll_sleeps.dll");
  cActiveXRegister reg;
  EXPECT_EQ(reg.Register(sleeper), cActiveXRegister::kRegisterTimedOut);
  // The worker still runs inside its library, which stays loaded for it.
  EXPECT_NE(GetModuleHandleW(sleeper.c_str()), nullptr);
  // The program goes on working: the loader and the heap are free.
  EXPECT_EQ(reg.Register(RegDll(L"reg_dll_writes.dll")), cActiveXRegister::kRegistered);
  EXPECT_EQ(reg.UnRegister(RegDll(L"reg_dll_writes.dll")), cActiveXRegister::kUnregistered);
  // Once its entry returns the worker releases the library.
  SetEvent(release);
  // Polls for up to 3000 times 10 ms, about 30 seconds, because the worker frees the library in
  // its own time after the event is set.
  for (int i = 0; i < 3000 && GetModuleHandleW(sleeper.c_str()); ++i) Sleep(10);
  EXPECT_EQ(GetModuleHandleW(sleeper.c_str()), nullptr);
  CloseHandle(release);
}

}  // namespace
