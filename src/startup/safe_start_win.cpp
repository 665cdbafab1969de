#include <windows.h>

#include <random>

#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/program_folders.h"
#include "foundation/shell_wait.h"
#include "foundation/text_codec.h"
#include "startup/app_init.h"
#include "startup/command_line.h"
#include "startup/safe_start.h"
#include "startup/settings_files.h"
#include "startup/shield_control.h"

namespace basDefender {
namespace {

uint32_t RandomCopyNumber() {
  std::random_device seed;
  std::mt19937 generator(seed());
  return std::uniform_int_distribution<uint32_t>(0, 999999)(generator);
}

// Copies the program and starts the copy; false (logged) when either fails.
bool StartCopy(const std::wstring& name) {
  const std::wstring copy = basHelper2::GetDataFolder() + L"\\" + name;
  if (!CopyFileW(basHelper::GetOwnExePath().c_str(), copy.c_str(), FALSE)) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()), L"cannot copy the program to " + copy);
    basCoreEngine::WriteErrorLog(L"(SafeStartup)", true);
    return false;
  }
  if (!StartCommandLine(L"\"" + copy + L"\" /SafeStartup", SW_SHOWNORMAL, L"(SafeStartup)"))
    return false;
  errors::ClearError();
  basCoreEngine::WriteErrorLog(L"SafeStartup:File=" + name);
  return true;
}

}  // namespace

bool HandleSafeStartup(bool headless) {
  basHelper2::EnsureSettingsFile();
  cINI& ini = SettingsINI();
  bool flag = true;
  SafeStartupFlag(flag, false);
  if (!flag) {
    if (headless) {
      // The report must come from this process; the next interactive start
      // makes the copy.
      errors::SetError(0, L"no safe start in a headless run");
      basCoreEngine::WriteErrorLog(L"(SafeStartup)");
      return false;
    }
    const std::wstring name = SafeStartCopyName(RandomCopyNumber());
    ini.SetKey(L"SafeStartFile");
    ini.SetValue(name);
    flag = true;
    SafeStartupFlag(flag, true);
    if (StartCopy(name)) return true;
    // Not started: this run goes on as a normal one; the next start deletes
    // whatever copy was made.
    return false;
  }
  ini.SetKey(L"SafeStartFile");
  ini.SetDefault(L"0");
  SafeStartFileName() = ini.Value();
  ini.SetDefault(L"");
  if (!Switches().SafeStartup && IsSafeStartCopyName(SafeStartFileName())) {
    const std::wstring copy = basHelper2::GetDataFolder() + L"\\" + SafeStartFileName();
    if (!text::EqualsNoCase(copy, basHelper::GetOwnExePath())) FileFuncs().SafeKill(copy);
  }
  ini.SetKey(L"SafeStartFile");
  ini.SetValue(L"0");
  return false;
}

}  // namespace basDefender
