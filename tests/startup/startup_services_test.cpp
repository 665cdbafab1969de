// The rules of the start-up services: the manifest decision, the clean-exit
// marker, the safe-start copy's name, the server's command lines, the
// service-host list and the branding file.
#include <gtest/gtest.h>

#include "settings_env.h"
#include "startup/app_init.h"
#include "startup/oem_branding.h"
#include "startup/safe_start.h"
#include "startup/shield_control.h"
#include "support/test_support.h"

namespace {

using basHelper::SafeExitStep;

TEST(ManifestRule, FileNameFollowsTheProgramFile) {
  EXPECT_EQ(basHelper::ManifestFileName(L"Korvanta.exe"), L"Korvanta.exe.Manifest");
  EXPECT_EQ(basHelper::ManifestFileName(L"K1F2A.exe"), L"K1F2A.exe.Manifest");
  // A name without an extension gets .exe first, so the manifest name still has both parts.
  EXPECT_EQ(basHelper::ManifestFileName(L"Korvanta"), L"Korvanta.exe.Manifest");
}

TEST(ManifestRule, OnlyASoundFileStays) {
  // A missing file has no size and is rewritten. A file stays if it has 1 to 20000 bytes and
  // begins with '<'; a leading space or 0xEF, the first byte of a UTF-8 byte order mark, is enough
  // to have it replaced.
  struct Case {
    std::optional<uint64_t> size;
    uint8_t first;
    bool rewrite;
  } cases[] = {
      {std::nullopt, 0, true}, {0, 0, true},        {1, '<', false},    {20000, '<', false},
      {20001, '<', true},      {25000, '<', true},  {300, ' ', true},   {300, 0xEF, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(basHelper::ManifestNeedsRewrite(c.size, c.first), c.rewrite)
        << (c.size ? *c.size : -1) << " " << int(c.first);
}

TEST(SafeExitRule, StartAfterCleanOrUncleanExit) {
  EXPECT_EQ(basHelper::SafeExitAtStart(L"1", false), SafeExitStep::kWriteRunning);
  // The marker is read as a number, so a leading space does not matter; "yes" below is not 1 and
  // leads to the question.
  EXPECT_EQ(basHelper::SafeExitAtStart(L" 1", false), SafeExitStep::kWriteRunning);
  EXPECT_EQ(basHelper::SafeExitAtStart(L"0", false), SafeExitStep::kAsk);
  EXPECT_EQ(basHelper::SafeExitAtStart(L"yes", false), SafeExitStep::kAsk);
  // With the second argument true the marker has no say: 0 and 1 both give kNothing.
  EXPECT_EQ(basHelper::SafeExitAtStart(L"0", true), SafeExitStep::kNothing);
  EXPECT_EQ(basHelper::SafeExitAtStart(L"1", true), SafeExitStep::kNothing);
  // The caption goes straight in front of the question with no separator.
  EXPECT_EQ(basHelper::SafeModeQuestion(L"T"),
            L"T检测到您上次运行没有正确关闭。是否采用安全模式启动？\r\n\r\n"
            L"安全模式将在会自动禁用一些可能导致软件自动关闭的功能。");
}

TEST(SafeStartName, FormAndCheck) {
  EXPECT_EQ(basDefender::SafeStartCopyName(0), L"K0.exe");
  // The number is written in upper-case hexadecimal without padding: 999999 is F423F, and 0 gives
  // a single digit.
  EXPECT_EQ(basDefender::SafeStartCopyName(999999), L"KF423F.exe");
  EXPECT_EQ(basDefender::SafeStartCopyName(0x1A2B), L"K1A2B.exe");
  for (uint32_t n : {0u, 15u, 4096u, 65535u, 999999u})
    EXPECT_TRUE(basDefender::IsSafeStartCopyName(basDefender::SafeStartCopyName(n))) << n;
  // The check ignores case although the names built above are upper case.
  for (const wchar_t* name : {L"k1a2b.EXE", L"KABCDE.exe"})
    EXPECT_TRUE(basDefender::IsSafeStartCopyName(name)) << name;
  // The check wants K, hexadecimal digits and .exe and nothing else. Names with no digits, with a
  // G, with seven digits or with another extension fail, and so does one with a folder part, which
  // could point outside the expected folder.
  for (const wchar_t* name : {L"0", L"", L"K.exe", L"Korvanta.exe", L"K12G.exe", L"K123.dll",
                              L"..\\K12.exe", L"K1\\..\\x.exe", L"C:\\K12.exe", L"K1234567.exe"})
    EXPECT_FALSE(basDefender::IsSafeStartCopyName(name)) << name;
}

TEST(SafeStartSetting, AbsentReadsOneAndWritesAreOneOrZero) {
  SettingsEnv env;
  // Starts as false so that the true read from a missing key is visible.
  bool flag = false;
  basDefender::SafeStartupFlag(flag, false);
  EXPECT_TRUE(flag);
  env.SetKey(L"SafeStartup", L"0");
  basDefender::SafeStartupFlag(flag, false);
  EXPECT_FALSE(flag);
  flag = true;
  // The second argument sets the direction: false fills flag from the file, true stores flag.
  basDefender::SafeStartupFlag(flag, true);
  EXPECT_EQ(env.Key(L"SafeStartup"), L"1");
  // The accessor's default is empty again for the next reader.
  EXPECT_EQ(basDefender::ReadText(L"NoSuchKey", L""), L"");
}

TEST(ShieldServer, CommandLineQuotesThePath) {
  // Just the path is quoted; the switch stays outside as an argument of its own.
  EXPECT_EQ(basDefender::ShieldCommandLine(L"C:\\Program Files\\Korvanta\\KorvantaShield.exe",
                                           L"/REGSERVER"),
            L"\"C:\\Program Files\\Korvanta\\KorvantaShield.exe\" /REGSERVER");
}

TEST(ServiceHostList, OnlyTheLegacyNameLeaves) {
  using List = std::vector<std::wstring>;
  // No value in out means the list needs no change, which differs from List{}, a changed list that
  // is now empty. The name must match in exact case, repeated entries all go, and a changed list
  // also loses its empty last entry.
  struct Case {
    List in;
    std::optional<List> out;
  } cases[] = {
      {{L"BITS", L"fontcache", L"Schedule", L""}, std::nullopt},
      {{L"BITS", L"KorvantaService", L"fontcache", L""}, List{L"BITS", L"fontcache"}},
      {{L"KorvantaService"}, List{}},
      {{L"korvantaservice", L"KorvantaService", L"KorvantaService"}, List{L"korvantaservice"}},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(basDefender::WithoutLegacyService(c.in), c.out);
}

TEST(BrandingEnd, DatesWhenBothReadElseText) {
  // A fixed day keeps the cases independent of the real clock.
  const os::LocalTime today{2026, 12, 13};
  // An empty end date never ends the branding, and the end day itself already counts as ended. For
  // 2026/13/01, month 13 forces the text comparison: against 2026/2/1 the sixth characters decide,
  // "1" before "2", so it has ended; against 2026/1/1 the seventh do, "3" after "/", so it has
  // not.
  struct Case {
    const wchar_t* end;
    const wchar_t* today_text;
    bool ended;
  } cases[] = {
      {L"", L"2026/12/13", false},
      {L"2026-12-13", L"2026/12/13", true},   // on the day
      {L"2026/12/14", L"2026/12/13", false},
      {L"2026.2.1", L"2026/12/13", true},
      {L"2027-1-1 08:00:00", L"2026/12/13", false},
      // Not a date: text order against today's short date ("2" after "1",
      // "/" before "年"; a month without its leading zero sorts late).
      {L"12/31/2026", L"2026/12/13", true},
      {L"2026年12月31日", L"2026/12/13", false},
      {L"2026/13/01", L"2026/2/1", true},
      {L"2026/13/01", L"2026/1/1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(basOEM::BrandingEnded(c.end, today, c.today_text), c.ended) << c.end;
}

TEST(BrandingAddress, OnlyWebAddressesOpen) {
  EXPECT_TRUE(basOEM::IsOpenableAddress(L"https://oem.example.com/"));
  // The scheme is matched without regard to case.
  EXPECT_TRUE(basOEM::IsOpenableAddress(L"HTTP://oem.example.com/"));
  // A file address or a plain path is refused, so a branding file cannot name a local program to
  // open here.
  EXPECT_FALSE(basOEM::IsOpenableAddress(L"file:///C:/Windows/notepad.exe"));
  EXPECT_FALSE(basOEM::IsOpenableAddress(L"C:\\Windows\\notepad.exe"));
  EXPECT_FALSE(basOEM::IsOpenableAddress(L""));
}

// The branding values outlive a single test, so they are reset before and after each one.
class BrandingFile : public testing::Test {
 protected:
  void SetUp() override { basOEM::ResetOEM(); }
  void TearDown() override { basOEM::ResetOEM(); }
  static std::wstring Fixture(const std::wstring& name) {
    return testing_support::FixtureDir("startup") + L"oem\\" + name;
  }
};

TEST_F(BrandingFile, SetsTheValuesOfAPythonWrittenFile) {
  basOEM::LoadOEMFile(Fixture(L"oem_full.dat"));
  EXPECT_TRUE(basOEM::OEMEnabled());
  EXPECT_EQ(basOEM::OEMCaptionSuffix(), L"澄岚合作版");
  EXPECT_EQ(basOEM::OEMWebAddress(), L"https://oem.example.com/家");
  EXPECT_EQ(basOEM::OEMToolTip(), L"合作伙伴");
  // A far-off year keeps this result the same whatever day the test runs.
  EXPECT_EQ(basOEM::OEMEndDate(), L"2999-12-31");
  EXPECT_EQ(basOEM::OEMPictureBytes(), testing_support::ReadAll(Fixture(L"logo.bmp")));
}

TEST_F(BrandingFile, PastEndDateTurnsBrandingOffButKeepsTheValues) {
  basOEM::LoadOEMFile(Fixture(L"oem_past.dat"));
  // The end date has to be decoded before it can be judged, so the texts are already set when
  // branding goes off.
  EXPECT_FALSE(basOEM::OEMEnabled());
  EXPECT_EQ(basOEM::OEMCaptionSuffix(), L"旧合作版");
  EXPECT_EQ(basOEM::OEMEndDate(), L"2001-01-01");
}

TEST_F(BrandingFile, NoImageAndNoEndDate) {
  basOEM::LoadOEMFile(Fixture(L"oem_no_image.dat"));
  // Without an end date the branding does not run out.
  EXPECT_TRUE(basOEM::OEMEnabled());
  EXPECT_EQ(basOEM::OEMWebAddress(), L"http://plain.example.com/");
  EXPECT_TRUE(basOEM::OEMPictureBytes().empty());
}

// The three loads share one state with no reset between them. The order matters: the first two
// must leave branding off for the last check of OEMEnabled to show that the third file turned it
// on.
TEST_F(BrandingFile, BadFilesLeaveBrandingAsFarAsItGot) {
  basOEM::LoadOEMFile(Fixture(L"missing.dat"));
  EXPECT_FALSE(basOEM::OEMEnabled());
  // A record cut short is never read: branding stays off.
  basOEM::LoadOEMFile(Fixture(L"oem_truncated.dat"));
  EXPECT_FALSE(basOEM::OEMEnabled());
  EXPECT_EQ(basOEM::OEMCaptionSuffix(), L"");
  // Read, then a field that does not decode: on, with nothing decoded.
  basOEM::LoadOEMFile(Fixture(L"oem_bad_hex.dat"));
  EXPECT_TRUE(basOEM::OEMEnabled());
  EXPECT_EQ(basOEM::OEMWebAddress(), L"");
}

}  // namespace
