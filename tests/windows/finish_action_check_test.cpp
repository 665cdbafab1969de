#include "windows/options/finish_action_check.h"

#include <gtest/gtest.h>

#include "fake_shutdown_platform.h"

namespace {

const wchar_t kNoPower[] = L"您当前的系统没有电源管理功能，不能休眠或者暂停系统。";
const wchar_t kNoHibernate[] = L"您当前的系统电源管理功能不支持休眠系统。";
const wchar_t kNoSuspend[] = L"您当前的系统电源管理功能不支持暂停/挂起系统。";

TEST(FinishActionCheck, PowerStatesNeedTheLibraryAndTheManagersConsent) {
  struct Case {
    int32_t code;
    bool library, hibernate, suspend;
    const wchar_t* refusal;
  } cases[] = {
      {5, false, true, true, kNoPower},   {6, false, true, true, kNoPower},
      {5, true, false, true, kNoHibernate}, {5, true, true, false, L""},
      {6, true, true, false, kNoSuspend}, {6, true, false, true, L""},
  };
  for (const Case& c : cases) {
    FakeShutdownPlatform platform;
    platform.library = c.library;
    platform.hibernate_allowed = c.hibernate;
    platform.suspend_allowed = c.suspend;
    EXPECT_EQ(finish_actions::RefusalOf(c.code, platform), c.refusal)
        << c.code << c.library << c.hibernate << c.suspend;
    // Without the library the power manager is not asked at all.
    if (!c.library) {
      EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"privilege", L"library?"}));
    }
  }
}

TEST(FinishActionCheck, SessionActionsAreAcceptedUnasked) {
  FakeShutdownPlatform platform;
  platform.library = false;
  for (int32_t code : {0, 1, 2, 3, 4, 7, -1})
    EXPECT_EQ(finish_actions::RefusalOf(code, platform), L"") << code;
  EXPECT_TRUE(platform.calls.empty());
}

TEST(SystemShutdown, EachActionIsOneCallWithItsFlags) {
  FakeShutdownPlatform platform;
  cSystemShutdown power(platform);
  EXPECT_TRUE(power.PowerProfReady());
  power.Shutdown();
  power.Restart();
  power.Reboot();
  power.Logoff();
  EXPECT_TRUE(power.Hibernate());
  EXPECT_TRUE(power.Suspend());
  EXPECT_EQ(platform.calls,
            (std::vector<std::wstring>{L"privilege", L"library?", L"exit 5 4294967295",
                                       L"exit 4 4294967295", L"exit 2 4294967295",
                                       L"exit 0 4294967295", L"suspend 111", L"suspend 011"}));
}

TEST(SystemShutdown, PowerMembersRefuseWithoutTheLibrary) {
  FakeShutdownPlatform platform;
  platform.library = false;
  cSystemShutdown power(platform);
  EXPECT_FALSE(power.PowerProfReady());
  EXPECT_FALSE(power.Hibernate());
  EXPECT_FALSE(power.Suspend());
  EXPECT_FALSE(power.IsHibernateAllowed());
  EXPECT_FALSE(power.IsSuspendAllowed());
  EXPECT_EQ(platform.calls, (std::vector<std::wstring>{L"privilege", L"library?"}));
}

}  // namespace
