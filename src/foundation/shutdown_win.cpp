/*
 * Carries session-end and sleep requests from cSystemShutdown to an IShutdownPlatform, whose
 * Windows implementation is SystemPlatform. Construction asks for the shut-down privilege, which
 * Windows requires for powering off and rebooting, and looks once for powrprof.dll. That one
 * answer gates the four power-state calls for the object's lifetime. The session actions do not
 * depend on it and report no outcome.
 */
#include <windows.h>

#include <string>

#include "foundation/os.h"
#include "foundation/privilege.h"
#include "foundation/program_folders.h"
#include "foundation/shutdown.h"
#include "foundation/win_handles.h"

namespace {

class SystemPlatform : public IShutdownPlatform {
 public:
  void EnableShutdownPrivilege() override {
    cPrivilege().EnablePrivilege(kPrivilegeShutdown, true);
  }

  bool PowerProfPresent() override {
    std::wstring folder = SystemPaths().SystemFolder;
    // The name is appended without a separator, so the folder text must end with a backslash.
    return !folder.empty() && os::FileExists(folder + L"powrprof.dll");
  }

  void EndSession(uint32_t flags, uint32_t reason) override { ExitWindowsEx(flags, reason); }

  bool SetSuspendState(bool hibernate, bool force, bool disable_wake_events) override {
    using Fn = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
    auto fn = reinterpret_cast<Fn>(Export("SetSuspendState"));
    // Export answers null when the library or the function cannot be had, which reads as a
    // refusal.
    return fn && fn(hibernate, force, disable_wake_events);
  }

  bool IsPwrHibernateAllowed() override {
    using Fn = BOOLEAN(WINAPI*)();
    auto fn = reinterpret_cast<Fn>(Export("IsPwrHibernateAllowed"));
    return fn && fn();
  }

  bool IsPwrSuspendAllowed() override {
    using Fn = BOOLEAN(WINAPI*)();
    auto fn = reinterpret_cast<Fn>(Export("IsPwrSuspendAllowed"));
    return fn && fn();
  }

 private:
  // The power library is loaded from the system folder only, on first use.
  void* Export(const char* name) {
    // A failed load leaves powrprof_ empty, so the next call tries again; a loaded module is kept
    // for later calls.
    if (!powrprof_) {
      std::wstring folder = SystemPaths().SystemFolder;
      if (folder.empty()) return nullptr;
      powrprof_.reset(LoadLibraryW((folder + L"powrprof.dll").c_str()));
      if (!powrprof_) return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(powrprof_.get(), name));
  }

  win::Module powrprof_;
};

}  // namespace

std::unique_ptr<IShutdownPlatform> MakeSystemShutdownPlatform() {
  return std::make_unique<SystemPlatform>();
}

// own_ is declared before platform_, so it is already set when platform_ takes its pointer.
cSystemShutdown::cSystemShutdown() : own_(MakeSystemShutdownPlatform()), platform_(own_.get()) {
  Init();
}

cSystemShutdown::cSystemShutdown(IShutdownPlatform& platform) : platform_(&platform) { Init(); }

void cSystemShutdown::Init() {
  platform_->EnableShutdownPrivilege();
  power_prof_ready_ = platform_->PowerProfPresent();
}

bool cSystemShutdown::Hibernate() {
  // Hibernate, forced, wake events disabled; Suspend differs only in the first argument.
  return power_prof_ready_ && platform_->SetSuspendState(true, true, true);
}

bool cSystemShutdown::IsHibernateAllowed() {
  return power_prof_ready_ && platform_->IsPwrHibernateAllowed();
}

bool cSystemShutdown::Suspend() {
  return power_prof_ready_ && platform_->SetSuspendState(false, true, true);
}

bool cSystemShutdown::IsSuspendAllowed() {
  return power_prof_ready_ && platform_->IsPwrSuspendAllowed();
}

void cSystemShutdown::Shutdown() { platform_->EndSession(kShutdownFlags, kReason); }

// Sends 0x10: the same log-off as Logoff(), with EWX_FORCEIFHUNG added.
void cSystemShutdown::Restart() { platform_->EndSession(kRestartFlags, kReason); }

void cSystemShutdown::Reboot() { platform_->EndSession(kRebootFlags, kReason); }

void cSystemShutdown::Logoff() { platform_->EndSession(kLogoffFlags, kReason); }
