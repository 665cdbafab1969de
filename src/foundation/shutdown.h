// cSystemShutdown: ends the Windows session or puts the computer to sleep.
// Every platform call goes through IShutdownPlatform, so tests replace the
// platform and never end the session they run in.
#pragma once
#include <cstdint>
#include <memory>

class IShutdownPlatform {
 public:
  virtual ~IShutdownPlatform() = default;
  // Enables the shut-down privilege in the process token; the outcome is not needed.
  virtual void EnableShutdownPrivilege() = 0;
  // True when the power-management library exists in the system folder.
  virtual bool PowerProfPresent() = 0;
  // The session end call; carried out asynchronously, reports nothing.
  virtual void EndSession(uint32_t flags, uint32_t reason) = 0;
  virtual bool SetSuspendState(bool hibernate, bool force, bool disable_wake_events) = 0;
  virtual bool IsPwrHibernateAllowed() = 0;
  virtual bool IsPwrSuspendAllowed() = 0;
};

// The platform's own calls.
std::unique_ptr<IShutdownPlatform> MakeSystemShutdownPlatform();

class cSystemShutdown {
 public:
  // Session end flags. Forced actions force only programs that do not answer
  // (EWX_FORCEIFHUNG), so running programs can still save their work.
  static constexpr uint32_t kShutdownFlags = 0x01 | 0x10;  // EWX_SHUTDOWN | EWX_FORCEIFHUNG
  static constexpr uint32_t kRestartFlags = 0x00 | 0x10;   // EWX_LOGOFF | EWX_FORCEIFHUNG
  static constexpr uint32_t kRebootFlags = 0x02;           // EWX_REBOOT
  static constexpr uint32_t kLogoffFlags = 0x00;           // EWX_LOGOFF
  static constexpr uint32_t kReason = 0xFFFFFFFF;

  // Enables the shut-down privilege and looks for the power library.
  cSystemShutdown();
  // Works through the given platform (not owned; must outlive this object).
  explicit cSystemShutdown(IShutdownPlatform& platform);

  // Power states: false when the platform refuses or the power library is absent.
  bool Hibernate();
  bool IsHibernateAllowed();
  bool Suspend();
  bool IsSuspendAllowed();
  // Session actions; nothing to report.
  void Shutdown();
  // Ends the session as a log-off (the scan's "注销" finish action), not a restart.
  void Restart();
  void Reboot();
  void Logoff();
  bool PowerProfReady() const { return power_prof_ready_; }

 private:
  void Init();

  std::unique_ptr<IShutdownPlatform> own_;
  IShutdownPlatform* platform_ = nullptr;
  bool power_prof_ready_ = false;
};
