// Outside Windows there is no power library and no session to end.
#include "windows/options/system_shutdown.h"

namespace {

class NoShutdownPlatform : public IShutdownPlatform {
 public:
  void EnableShutdownPrivilege() override {}
  bool PowerLibraryPresent() override { return false; }
  bool IsPwrHibernateAllowed() override { return false; }
  bool IsPwrSuspendAllowed() override { return false; }
  bool SetSuspendState(bool, bool, bool) override { return false; }
  void ExitWindowsEx(uint32_t, uint32_t) override {}
};

}  // namespace

IShutdownPlatform& SystemShutdownPlatform() {
  static NoShutdownPlatform platform;
  return platform;
}
