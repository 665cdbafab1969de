/*
 * Compares a default-built cWindowsVersion, which asks the running system, with what ntdll's
 * RtlGetVersion reports. The expected values are taken from the machine, so the test holds on
 * different Windows versions.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/windows_version.h"

namespace {

// The kernel's own answer, reached without the version function under test.
OSVERSIONINFOEXW KernelVersion() {
  using Fn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  // Zeroed, so that a missing function leaves major version 0 and the test stops at its first
  // assertion.
  OSVERSIONINFOEXW v{};
  // The size tells the function which structure it is given.
  v.dwOSVersionInfoSize = sizeof(v);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (fn) fn(&v);
  return v;
}

TEST(WindowsVersionPlatform, MatchesTheConfiguredSystem) {
  OSVERSIONINFOEXW k = KernelVersion();
  ASSERT_NE(k.dwMajorVersion, 0u);
  cWindowsVersion v;
  EXPECT_EQ(v.Platform(), 2u);
  EXPECT_EQ(v.MajorVersion(), k.dwMajorVersion);
  EXPECT_EQ(v.MinorVersion(), k.dwMinorVersion);
  EXPECT_EQ(v.BuildNumber(), k.dwBuildNumber);
  EXPECT_EQ(v.CSDVersion(), std::wstring(k.szCSDVersion));
  EXPECT_EQ(v.IsServer(), k.wProductType == VER_NT_SERVER);
  EXPECT_TRUE(v.Win95Up());
  EXPECT_FALSE(v.Win95() || v.Win98() || v.WinME());
  // True for 5.1 with a service pack and for anything newer: 5.1 without one fails, 5.2 without
  // one passes.
  EXPECT_EQ(v.WinXPSP1Plus(),
            k.dwMajorVersion > 5 || (k.dwMajorVersion == 5 && k.dwMinorVersion > 1) ||
                (k.dwMajorVersion == 5 && k.dwMinorVersion == 1 && k.wServicePackMajor > 0));
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  EXPECT_EQ(v.IsWin64(), si.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64);
#ifdef _WIN64
  EXPECT_TRUE(v.IsWin64());
#endif
}

}  // namespace
