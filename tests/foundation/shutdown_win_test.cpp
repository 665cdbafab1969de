/*
 * Checks which platform calls cSystemShutdown makes, and with which arguments, against a fake that
 * writes them to a list instead of ending the session. The tests build the object over the fake,
 * run its members and compare the list, so both content and order count. The last test uses the
 * real platform, but only for queries.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/program_folders.h"
#include "foundation/shutdown.h"

namespace {

// Records every platform call; nothing reaches the real session.
class FakePlatform : public IShutdownPlatform {
 public:
  void EnableShutdownPrivilege() override { calls.push_back("privilege"); }
  // Not written to calls, so the expected lists do not depend on how often the library's presence
  // is asked.
  bool PowerProfPresent() override { return power_prof; }
  void EndSession(uint32_t flags, uint32_t reason) override {
    calls.push_back("exit " + std::to_string(flags) + " " + std::to_string(reason));
  }
  bool SetSuspendState(bool h, bool f, bool d) override {
    calls.push_back(std::string("suspend ") + (h ? "1" : "0") + (f ? "1" : "0") + (d ? "1" : "0"));
    return answer;
  }
  bool IsPwrHibernateAllowed() override {
    calls.push_back("hibernate allowed?");
    return answer;
  }
  bool IsPwrSuspendAllowed() override {
    calls.push_back("suspend allowed?");
    return answer;
  }
  bool power_prof = true;
  bool answer = true;
  std::vector<std::string> calls;
};

TEST(ShutdownTest, SessionActionsPassTheirFlags) {
  struct Case {
    void (cSystemShutdown::*action)();
    uint32_t flags;
  } cases[] = {
      {&cSystemShutdown::Shutdown, EWX_SHUTDOWN | EWX_FORCEIFHUNG},
      {&cSystemShutdown::Restart, EWX_LOGOFF | EWX_FORCEIFHUNG},  // a log-off, never a restart
      {&cSystemShutdown::Reboot, EWX_REBOOT},
      {&cSystemShutdown::Logoff, EWX_LOGOFF},
  };
  for (const auto& c : cases) {
    FakePlatform fake;
    cSystemShutdown s(fake);
    (s.*c.action)();
    // The privilege must come before the exit call. 4294967295 is 0xFFFFFFFF, the reason printed
    // as an unsigned 32-bit value.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{
                              "privilege", "exit " + std::to_string(c.flags) + " 4294967295"}));
    // EWX_FORCEIFHUNG is a different bit from EWX_FORCE, so the first two cases pass this check.
    EXPECT_EQ(c.flags & EWX_FORCE, 0u) << "no action closes programs without asking";
  }
}

TEST(ShutdownTest, PowerActionsPassTheirArguments) {
  FakePlatform fake;
  cSystemShutdown s(fake);
  EXPECT_TRUE(s.PowerProfReady());
  EXPECT_TRUE(s.IsHibernateAllowed());
  EXPECT_TRUE(s.Hibernate());
  EXPECT_TRUE(s.IsSuspendAllowed());
  EXPECT_TRUE(s.Suspend());
  // The privilege is asked for once, not once per action. The digits are the arguments h, f and d,
  // so Hibernate and Suspend differ only in the first.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"privilege", "hibernate allowed?", "suspend 111",
                                                  "suspend allowed?", "suspend 011"}));
  // A refusal by the platform must come back through the members.
  fake.answer = false;
  EXPECT_FALSE(s.Hibernate());
  EXPECT_FALSE(s.IsSuspendAllowed());
}

TEST(ShutdownTest, WithoutThePowerLibraryPowerMembersAnswerFalse) {
  FakePlatform fake;
  fake.power_prof = false;
  cSystemShutdown s(fake);
  EXPECT_FALSE(s.PowerProfReady());
  EXPECT_FALSE(s.IsHibernateAllowed());
  EXPECT_FALSE(s.Hibernate());
  EXPECT_FALSE(s.IsSuspendAllowed());
  EXPECT_FALSE(s.Suspend());
  // None of the power calls may reach the platform when the library is absent.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"privilege"});
}

TEST(ShutdownTest, SystemPlatformFindsThePowerLibrary) {
  // Only the queries: the real platform never gets a session or power action here.
  basHelper2::InitSystemPaths();  // the system folder, as the program's start-up fills it
  auto platform = MakeSystemShutdownPlatform();
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  const bool present = GetFileAttributesW((std::wstring(folder) + L"\\powrprof.dll").c_str()) !=
                       INVALID_FILE_ATTRIBUTES;
  EXPECT_EQ(platform->PowerProfPresent(), present);
  // The answers depend on the machine, so these calls only have to return.
  platform->IsPwrHibernateAllowed();
  platform->IsPwrSuspendAllowed();
}

}  // namespace
