/*
 * Switches privileges on and off through cPrivilege and basHelper2, then checks the outcome by
 * reading the process token directly with Win32 calls, so the code under test does not report on
 * itself. Enabled is built on TokenState, which finds a privilege by its LUID. The token belongs
 * to the whole process, so a privilege left on would still be on in the next test; the tests
 * therefore end by switching theirs off.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "foundation/helper2_system.h"
#include "foundation/privilege.h"
#include "foundation/win_handles.h"

namespace {

// The attributes of a privilege in the process token; nullopt when it does not hold it.
std::optional<DWORD> TokenState(const wchar_t* name) {
  LUID luid;
  if (!LookupPrivilegeValueW(nullptr, name, &luid)) return std::nullopt;
  win::Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return std::nullopt;
  DWORD size = 0;
  // This call passes no buffer and is meant to fail; it only fills size with the bytes the
  // privilege list needs, and the second call then fetches the list.
  GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
  std::vector<uint8_t> buf(size);
  if (!GetTokenInformation(token.get(), TokenPrivileges, buf.data(), size, &size))
    return std::nullopt;
  const auto* tp = reinterpret_cast<const TOKEN_PRIVILEGES*>(buf.data());
  for (DWORD i = 0; i < tp->PrivilegeCount; ++i)
    if (tp->Privileges[i].Luid.LowPart == luid.LowPart &&
        tp->Privileges[i].Luid.HighPart == luid.HighPart)
      return tp->Privileges[i].Attributes;
  return std::nullopt;
}

// A privilege the token lacks gives false, just like one that is held but switched off. Where the
// difference matters, ask TokenState.
bool Enabled(const wchar_t* name) {
  auto s = TokenState(name);
  return s && (*s & SE_PRIVILEGE_ENABLED);
}

TEST(Privilege, EachIndexSwitchesItsOwnPrivilege) {
  struct Case {
    int index;
    const wchar_t* name;
  } cases[] = {
      {kPrivilegeRestore, L"SeRestorePrivilege"},
      {kPrivilegeBackup, L"SeBackupPrivilege"},
      {kPrivilegeShutdown, L"SeShutdownPrivilege"},
      {kPrivilegeDebug, L"SeDebugPrivilege"},
      {kPrivilegeTakeOwnership, L"SeTakeOwnershipPrivilege"},
  };
  cPrivilege p;
  for (const auto& c : cases) {
    // A token can only enable a privilege it already holds, so the test stops here instead of
    // failing below for a reason that lies in the account.
    ASSERT_TRUE(TokenState(c.name).has_value()) << "the test token lacks " << c.name;
    EXPECT_EQ(cPrivilege::PrivilegeName(c.index), c.name);
    EXPECT_TRUE(p.EnablePrivilege(c.index, true)) << c.name;
    EXPECT_TRUE(Enabled(c.name)) << c.name;
    EXPECT_TRUE(p.EnablePrivilege(c.index, false)) << c.name;
    EXPECT_FALSE(Enabled(c.name)) << c.name;
  }
  // The backup index is not a second restore switch.
  p.EnablePrivilege(kPrivilegeBackup, true);
  EXPECT_FALSE(Enabled(L"SeRestorePrivilege"));
  p.EnablePrivilege(kPrivilegeBackup, false);
}

TEST(Privilege, UnknownIndexOrNameFails) {
  cPrivilege p;
  EXPECT_FALSE(p.EnablePrivilege(7, true));
  EXPECT_FALSE(p.EnablePrivilege(-1, true));
  EXPECT_EQ(cPrivilege::PrivilegeName(7), L"");
  EXPECT_FALSE(p.EnablePrivilegeEx(L"SeNoSuchPrivilege", true));
}

TEST(Privilege, DebugSwitchOfStartUp) {
  basHelper2::EnableDebugPrivilege(true);
  EXPECT_TRUE(Enabled(L"SeDebugPrivilege"));
  basHelper2::EnableDebugPrivilege(false);
  EXPECT_FALSE(Enabled(L"SeDebugPrivilege"));
  EXPECT_FALSE(basHelper2::IsSafeModeBoot());
}

}  // namespace
