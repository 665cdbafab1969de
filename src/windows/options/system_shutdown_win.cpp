// The system's side of cSystemShutdown: the shut-down privilege, the session
// end call and the power library, which is loaded from the system folder
// only (never by a bare name) and only when the call is made.
#include <windows.h>

#include <string>

#include "foundation/file_funcs.h"
#include "foundation/privilege.h"
#include "foundation/program_folders.h"
#include "windows/options/system_shutdown.h"

namespace {

// Callers append a file name directly, so the result must end in a backslash; it is empty when no
// folder can be found.
std::wstring SystemFolderPath() {
  std::wstring folder = SystemPaths().SystemFolder;
  if (folder.empty()) {
    wchar_t buffer[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    // Zero means failure, and MAX_PATH or more means the buffer was too small; both leave the
    // folder empty. "C:\Windows\system32" gives n = 19.
    if (n > 0 && n < MAX_PATH) folder.assign(buffer, n);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  }
  return folder;
}

std::wstring PowerLibraryPath() { return SystemFolderPath() + L"powrprof.dll"; }

class WindowsShutdownPlatform : public IShutdownPlatform {
 public:
  void EnableShutdownPrivilege() override {
    cPrivilege().EnablePrivilege(kPrivilegeShutdown, true);
  }
  bool PowerLibraryPresent() override {
    // The folder is tested first because an empty one would reduce PowerLibraryPath to a bare file
    // name. cSystemShutdown makes its power calls only after a true answer here.
    return !SystemFolderPath().empty() && FileFuncs().DoesFileExist(PowerLibraryPath());
  }
  bool IsPwrHibernateAllowed() override { return Ask("IsPwrHibernateAllowed"); }
  bool IsPwrSuspendAllowed() override { return Ask("IsPwrSuspendAllowed"); }
  bool SetSuspendState(bool hibernate, bool force, bool disableWakeEvents) override {
    using Fn = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
    HMODULE library = LoadLibraryW(PowerLibraryPath().c_str());
    if (!library) return false;
    auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(library, "SetSuspendState")));
    // A missing export counts as failure. The result is stored before FreeLibrary, since the
    // function's code must stay loaded until it returns.
    const bool ok = fn && fn(hibernate, force, disableWakeEvents) != 0;
    FreeLibrary(library);
    return ok;
  }
  // The leading :: reaches the Windows function; without it this method would call itself.
  void ExitWindowsEx(uint32_t flags, uint32_t reason) override {
    ::ExitWindowsEx(flags, reason);
  }

 private:
  // Serves both queries, as each takes no arguments and returns a BOOLEAN; a failed load or lookup
  // answers false.
  static bool Ask(const char* name) {
    using Fn = BOOLEAN(WINAPI*)();
    HMODULE library = LoadLibraryW(PowerLibraryPath().c_str());
    if (!library) return false;
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    const bool allowed = fn && fn() != 0;
    FreeLibrary(library);
    return allowed;
  }
};

}  // namespace

IShutdownPlatform& SystemShutdownPlatform() {
  static WindowsShutdownPlatform platform;
  return platform;
}
