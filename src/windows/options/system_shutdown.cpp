/*
 * Turns each session or power request into one platform call, holding the power calls back when
 * the constructor found no power library. A replaceable pointer decides which platform
 * ShutdownPlatform hands out.
 */
#include "windows/options/system_shutdown.h"

namespace {

constexpr uint32_t kLogoff = 0, kShutdown = 1, kReboot = 2, kForce = 4;
constexpr uint32_t kAnyReason = 0xFFFFFFFFu;

// Returned by reference, so SetShutdownPlatform can write through it; null means nothing is
// installed.
IShutdownPlatform*& Installed() {
  static IShutdownPlatform* platform = nullptr;
  return platform;
}

}  // namespace

// The system's platform; defined by the build's own side.
IShutdownPlatform& SystemShutdownPlatform();

cSystemShutdown::cSystemShutdown(IShutdownPlatform& platform) : platform_(platform) {
  // Windows refuses a shut-down or reboot without this privilege, so it is enabled before any
  // action can run.
  platform_.EnableShutdownPrivilege();
  power_prof_ready_ = platform_.PowerLibraryPresent();
}

bool cSystemShutdown::Hibernate() {
  return power_prof_ready_ && platform_.SetSuspendState(true, true, true);
}
bool cSystemShutdown::IsHibernateAllowed() {
  return power_prof_ready_ && platform_.IsPwrHibernateAllowed();
}
bool cSystemShutdown::Suspend() {
  return power_prof_ready_ && platform_.SetSuspendState(false, true, true);
}
bool cSystemShutdown::IsSuspendAllowed() {
  return power_prof_ready_ && platform_.IsPwrSuspendAllowed();
}
void cSystemShutdown::Shutdown() { platform_.ExitWindowsEx(kShutdown | kForce, kAnyReason); }
void cSystemShutdown::Restart() { platform_.ExitWindowsEx(kForce, kAnyReason); }
void cSystemShutdown::Reboot() { platform_.ExitWindowsEx(kReboot, kAnyReason); }
void cSystemShutdown::Logoff() { platform_.ExitWindowsEx(kLogoff, kAnyReason); }

IShutdownPlatform& ShutdownPlatform() {
  return Installed() ? *Installed() : SystemShutdownPlatform();
}

// The pointer is not owned: it must outlive its use. Objects already constructed keep their
// earlier platform.
IShutdownPlatform* SetShutdownPlatform(IShutdownPlatform* platform) {
  IShutdownPlatform* before = Installed();
  Installed() = platform;
  return before;
}
