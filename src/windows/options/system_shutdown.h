// cSystemShutdown: ends the Windows session or puts the computer to sleep,
// and tells which power states the computer offers. Each action is one call
// of the platform, reached through IShutdownPlatform so that the choosers
// that ask it can be tried with any answer. Portable; the Windows platform is
// system_shutdown_win.cpp.
//
//   cSystemShutdown power(ShutdownPlatform());
//   if (power.PowerProfReady() && power.IsHibernateAllowed()) power.Hibernate();
#pragma once
#include <cstdint>

// The calls the class makes. Flags and arguments are the platform's.
class IShutdownPlatform {
 public:
  virtual ~IShutdownPlatform() = default;
  // Enables the shut-down privilege in the program's token; the outcome is not examined.
  virtual void EnableShutdownPrivilege() = 0;
  // True when the system folder holds the power library ("powrprof.dll").
  virtual bool PowerLibraryPresent() = 0;
  virtual bool IsPwrHibernateAllowed() = 0;
  virtual bool IsPwrSuspendAllowed() = 0;
  virtual bool SetSuspendState(bool hibernate, bool force, bool disableWakeEvents) = 0;
  virtual void ExitWindowsEx(uint32_t flags, uint32_t reason) = 0;
};

class cSystemShutdown {
 public:
  // Enables the shut-down privilege and notes whether the power library exists.
  explicit cSystemShutdown(IShutdownPlatform& platform);

  // The power members answer false without the power library.
  bool Hibernate();
  bool IsHibernateAllowed();
  bool Suspend();
  bool IsSuspendAllowed();
  void Shutdown();  // forced shut-down (EWX_SHUTDOWN | EWX_FORCE)
  void Restart();   // EWX_FORCE alone: a forced log-off, not a restart
  void Reboot();    // EWX_REBOOT
  void Logoff();    // EWX_LOGOFF
  bool PowerProfReady() const { return power_prof_ready_; }

 private:
  IShutdownPlatform& platform_;
  bool power_prof_ready_ = false;
};

// The platform the program's shut-downs go through: the one a test installed,
// else the system's (Windows builds; elsewhere one that has no power library
// and does nothing).
IShutdownPlatform& ShutdownPlatform();
// Installs a platform (nullptr: back to the system's); answers the one before.
IShutdownPlatform* SetShutdownPlatform(IShutdownPlatform* platform);
