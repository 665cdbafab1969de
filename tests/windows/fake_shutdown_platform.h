// A power and session platform that answers as the test says and records
// every call, for cSystemShutdown and the finish-action chooser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "windows/options/system_shutdown.h"

class FakeShutdownPlatform : public IShutdownPlatform {
 public:
  bool library = true, hibernate_allowed = true, suspend_allowed = true, suspend_succeeds = true;
  std::vector<std::wstring> calls;

  void EnableShutdownPrivilege() override { calls.push_back(L"privilege"); }
  bool PowerLibraryPresent() override {
    calls.push_back(L"library?");
    return library;
  }
  bool IsPwrHibernateAllowed() override {
    calls.push_back(L"hibernate?");
    return hibernate_allowed;
  }
  bool IsPwrSuspendAllowed() override {
    calls.push_back(L"suspend?");
    return suspend_allowed;
  }
  bool SetSuspendState(bool hibernate, bool force, bool disableWakeEvents) override {
    calls.push_back(L"suspend " + Flag(hibernate) + Flag(force) + Flag(disableWakeEvents));
    return suspend_succeeds;
  }
  void ExitWindowsEx(uint32_t flags, uint32_t reason) override {
    calls.push_back(L"exit " + std::to_wstring(flags) + L" " + std::to_wstring(reason));
  }

 private:
  static std::wstring Flag(bool on) { return on ? L"1" : L"0"; }
};

// Installs a fake for the program's shut-downs while it lives.
class ScopedShutdownPlatform {
 public:
  explicit ScopedShutdownPlatform(IShutdownPlatform& p) : before_(SetShutdownPlatform(&p)) {}
  ~ScopedShutdownPlatform() { SetShutdownPlatform(before_); }

 private:
  IShutdownPlatform* before_;
};
