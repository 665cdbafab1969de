// A power and session platform that answers as the test says and records
// every call, for the finish-action chooser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/shutdown.h"
#include "windows/options/finish_action_chooser.h"

class FakeShutdownPlatform : public IShutdownPlatform {
 public:
  bool library = true, hibernate_allowed = true, suspend_allowed = true;
  std::vector<std::wstring> calls;

  void EnableShutdownPrivilege() override { calls.push_back(L"privilege"); }
  bool PowerProfPresent() override {
    calls.push_back(L"library?");
    return library;
  }
  void EndSession(uint32_t flags, uint32_t) override {
    calls.push_back(L"end " + std::to_wstring(flags));
  }
  bool SetSuspendState(bool, bool, bool) override {
    calls.push_back(L"suspend");
    return false;
  }
  bool IsPwrHibernateAllowed() override {
    calls.push_back(L"hibernate?");
    return hibernate_allowed;
  }
  bool IsPwrSuspendAllowed() override {
    calls.push_back(L"suspend?");
    return suspend_allowed;
  }
};

// The chooser asks this platform while the object lives.
class ScopedShutdownPlatform {
 public:
  explicit ScopedShutdownPlatform(IShutdownPlatform& p)
      : before_(ucFinishActions::SetPowerPlatform(&p)) {}
  ~ScopedShutdownPlatform() { ucFinishActions::SetPowerPlatform(before_); }

 private:
  IShutdownPlatform* before_;
};
