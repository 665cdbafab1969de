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
#include "startup/single_instance.h"

namespace basDefender {
namespace {

uint32_t RandomCopyNumber() {
  std::random_device seed;
  std::mt19937 generator(seed());
  return std::uniform_int_distribution<uint32_t>(0, 999999)(generator);
}

// Copies the program and starts the copy; false (logged, the reason in why)
// when either fails. The instance mutex goes just before the start: the copy
// checks it as its first step, and would end unseen while this process still
// held it. A copy that does not start gets the mutex back (taken answers
// whether it did: another start may have come in between).
bool StartCopy(const std::wstring& name, std::wstring& why, bool& taken) {
  taken = true;
  const std::wstring copy = basHelper2::GetDataFolder() + L"\\" + name;
  if (!CopyFileW(basHelper::GetOwnExePath().c_str(), copy.c_str(), FALSE)) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()), L"cannot copy the program to " + copy);
    why = L"无法复制程序到 " + copy + L"：" + errors::Current().description;
    basCoreEngine::WriteErrorLog(L"(SafeStartup)", true);
    return false;
  }
  ReleaseInstanceMutex();
  if (!StartCommandLine(L"\"" + copy + L"\" /SafeStartup", SW_SHOWNORMAL, L"(SafeStartup)")) {
    // Logged by the start only with "/DebugMode": logged again, always.
    const errors::ErrorInfo failed = errors::Current();
    why = L"无法启动 " + copy + L"：" + failed.description;
    errors::SetError(failed.number, failed.description);
    basCoreEngine::WriteErrorLog(L"(SafeStartup)", true);
    taken = IsFirstInstance(L"");
    return false;
  }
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
    ini.SetKey(L"SafeStartup");
    const std::wstring asked = ini.Value();
    const std::wstring name = SafeStartCopyName(RandomCopyNumber());
    ini.SetKey(L"SafeStartFile");
    ini.SetValue(name);
    // 1 before the copy starts: the copy reads it, and must not start another.
    flag = true;
    SafeStartupFlag(flag, true);
    std::wstring why;
    bool taken = true;
    if (StartCopy(name, why, taken)) return true;
    // Not started: the setting stays as the user left it (the next start
    // tries again), and the user hears why. This run goes on as a normal one
    // unless another start took the instance meanwhile; the next start
    // deletes whatever copy was made.
    ini.SetKey(L"SafeStartup");
    ini.SetValue(asked);
    MessageBoxW(nullptr, (L"安全启动失败，本次以正常方式启动。\r\n\r\n" + why).c_str(),
                GetAppTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
    return !taken;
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
