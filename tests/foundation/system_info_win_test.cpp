/*
 * Compares the error-text and system-information classes with what the Windows API itself answers
 * on the same machine, so no expected message or name is fixed in the code. Some tests change
 * state shared by the thread or process: the last error, the USERDOMAIN variable and the system
 * path globals. The latter two are put back at the end of their tests.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/system_info.h"

namespace {

// n is the length without the terminator and 0 on failure, so an unknown code gives an empty
// string.
std::wstring SystemText(DWORD code) {
  wchar_t buf[1024] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buf, 1024, nullptr);
  return std::wstring(buf, n);
}

// Bit 29 is set, which Windows keeps for application-defined codes, so the system's table has no
// text for it.
constexpr uint32_t kUnknownCode = 0x20001234;

TEST(LastDllError, MessagesKeepTheirLineBreak) {
  std::wstring denied = SystemText(ERROR_ACCESS_DENIED);
  ASSERT_GE(denied.size(), 2u);
  ASSERT_EQ(denied.substr(denied.size() - 2), L"\r\n");

  // Nothing else should run between this and the object below, as another API call could replace
  // the thread's last error.
  SetLastError(ERROR_ACCESS_DENIED);
  cLastDllError e;
  EXPECT_EQ(e.Number(), uint32_t{ERROR_ACCESS_DENIED});
  uint32_t code = ERROR_ACCESS_DENIED;
  EXPECT_EQ(e.GetErrorMessage(code), denied);
  EXPECT_EQ(code, uint32_t{ERROR_ACCESS_DENIED});
  EXPECT_EQ(e.Description(), denied);  // only blanks are trimmed
  EXPECT_EQ(mUtility::GetSystemMessageText(ERROR_ACCESS_DENIED), denied);

  // A module searched first still falls back to the system's table.
  e.SetLibraryName(L"kernel32.dll");
  EXPECT_EQ(e.GetErrorMessage(code), denied);
  e.SetLibraryName(L"no-such-library.dll");
  EXPECT_EQ(e.Description(), denied);
}

TEST(LastDllError, UnknownCodesGiveBlanks) {
  cLastDllError e;
  e.SetErrorNumber(kUnknownCode);
  EXPECT_EQ(GetLastError(), DWORD{kUnknownCode});
  EXPECT_EQ(e.Number(), kUnknownCode);
  uint32_t code = kUnknownCode;
  // GetErrorMessage answers 1024 blanks here, while Description trims them to nothing.
  EXPECT_EQ(e.GetErrorMessage(code), std::wstring(1024, L' '));
  EXPECT_EQ(e.Description(), L"");
  EXPECT_EQ(mUtility::GetSystemMessageText(kUnknownCode), L"");
}

TEST(LastDllError, RaisesItsNumberAndText) {
  cLastDllError e;
  e.SetErrorNumber(ERROR_FILE_NOT_FOUND);
  try {
    e.RaiseError(L"source");
    FAIL() << "no error raised";
  } catch (const errors::KorvantaError& k) {
    EXPECT_EQ(k.number(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k.description(), SystemText(ERROR_FILE_NOT_FOUND));
  }
}

TEST(SystemInfo, NamesAndDomain) {
  cSystem s;
  wchar_t buf[1025] = {};
  DWORD n = 1024;
  ASSERT_TRUE(GetUserNameW(buf, &n));
  EXPECT_EQ(s.CurrentLogonUser(), buf);
  // The call above overwrote n with the length of the user name, so the buffer size has to be set
  // again.
  n = 1024;
  ASSERT_TRUE(GetComputerNameW(buf, &n));
  EXPECT_EQ(s.CurrentComputerName(), buf);

  wchar_t saved[256] = {};
  bool had = GetEnvironmentVariableW(L"USERDOMAIN", saved, 256) > 0;
  SetEnvironmentVariableW(L"USERDOMAIN", nullptr);
  EXPECT_FALSE(s.IsInDomain());
  EXPECT_EQ(s.UserDomain(), L"");
  SetEnvironmentVariableW(L"USERDOMAIN", L"KORVANTA-LAB");
  EXPECT_TRUE(s.IsInDomain());
  EXPECT_EQ(s.UserDomain(), L"KORVANTA-LAB");
  // A null value deletes the variable, which restores the state where it was not set before.
  SetEnvironmentVariableW(L"USERDOMAIN", had ? saved : nullptr);

  std::wstring group = s.GetUserDomain();
  EXPECT_EQ(group.find(L'\0'), std::wstring::npos);
  std::wstring user = s.NTUser();
  EXPECT_EQ(user.find(L'\0'), std::wstring::npos);
}

TEST(SystemInfo, AdministratorAndFamily) {
  SystemPathGlobals saved = SystemPaths();
  cSystem s;
  SystemPathGlobals g = saved;
  g.IsWinNT = false;
  SetSystemPaths(g);
  EXPECT_FALSE(s.IsNT());
  EXPECT_TRUE(s.IsAdminOrNotNT());
  g.IsWinNT = true;
  SetSystemPaths(g);
  EXPECT_TRUE(s.IsNT());
  // On NT the answer depends on the account running the test, so it is compared with IsAdmin and
  // not with a fixed value.
  EXPECT_EQ(s.IsAdminOrNotNT(), s.IsAdmin());
  SetSystemPaths(saved);
}

}  // namespace
