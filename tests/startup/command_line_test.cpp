/*
 * Checks how the command line is turned into the program's switches. The tests feed literal lines
 * to ParseCommandLine and read the outcome back through Switches(), mostly from tables with one
 * line and its expected values per row. Parsing also hands some settings on to the scan engine,
 * the user threat list and the window title, so two tests look there as well. The result is state
 * shared by the whole process, and each parse must fully replace the one before it.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include "detection/scan_presets.h"
#include "detection/threat_types_config.h"
#include "detection/user_threat_list.h"
#include "foundation/error_log.h"
#include "foundation/program_folders.h"

namespace {

using basDefender::ParseCommandLine;
using basDefender::Switches;

// Parsed switches outlive a test, so parsing an empty line afterwards keeps flags and paths from
// leaking into the next one.
class CommandLine : public ::testing::Test {
 protected:
  void TearDown() override { ParseCommandLine(L""); }
};

// Each flag, written in other cases and inside other text, is found; the
// others stay off.
TEST_F(CommandLine, FlagsAnywhereInAnyCase) {
  struct Case {
    const wchar_t* line;
    // A pointer to member lets one loop read whichever flag a row names, and lets the inner loop
    // count the flags of the other rows.
    bool CommandLineSwitches::*flag;
  };
  // Matching is by substring, not by whole word: "/SafeModeX" sets SafeMode, and "/uninstall" is
  // found although it directly follows the value of "/Scan=".
  const Case cases[] = {
      {L"/autostart", &CommandLineSwitches::AutoStart},
      {L"x /noshield", &CommandLineSwitches::NoShield},
      {L"/NONETWORKMONITOR", &CommandLineSwitches::NoNetworkMonitor},
      {L"/Scan=c:\\a/uninstall", &CommandLineSwitches::Uninstall},
      {L"/forcephonly", &CommandLineSwitches::ForcePHOnly},
      {L"/ForceNoCacheX", &CommandLineSwitches::ForceNoCache},
      {L"/nodavazezdetect", &CommandLineSwitches::NoDavazezDetect},
      {L"/nopestreams", &CommandLineSwitches::NoPEStreams},
      {L"/NoPeResources", &CommandLineSwitches::NoPEResources},
      {L"/nontfsstreams", &CommandLineSwitches::NoNTFSStreams},
      {L"/nohiddenobject", &CommandLineSwitches::NoHiddenObject},
      {L"abc/noschedule", &CommandLineSwitches::NoSchedule},
      {L"/debugmode", &CommandLineSwitches::DebugMode},
      {L"/detaillog", &CommandLineSwitches::DetailLog},
      {L"/SafeModeX", &CommandLineSwitches::SafeMode},
      {L"/norecoverinfectedfiles", &CommandLineSwitches::NoRecoverInfectedFiles},
      {L"/safestartup", &CommandLineSwitches::SafeStartup},
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.line);
    const CommandLineSwitches& s = Switches();
    EXPECT_TRUE(s.*c.flag) << c.line;
    int on = 0;
    // Nothing is reset between rows, so a count of 1 also proves that a parse clears the flag set
    // by the previous row.
    for (const Case& o : cases) on += s.*o.flag ? 1 : 0;
    EXPECT_EQ(on, 1) << c.line;
    EXPECT_EQ(s.CommandLine, c.line);
  }
}

// Valued switches: quotes and blanks go, the next "/" ends a value, the first
// occurrence wins, a missing or empty value stays empty.
TEST_F(CommandLine, ValuedSwitches) {
  struct Case {
    const wchar_t* line;
    const wchar_t* scan;
    const wchar_t* report;
  };
  // Only blanks around a value go; those inside, as in "C:\My Files\", stay. Because "/" ends a
  // value, "C:/dir/file.exe" shrinks to "C:", so paths must be written with backslashes.
  const Case cases[] = {
      {L"/Scan=\"C:\\My Files\\\" /SaveReport=C:\\r.txt", L"C:\\My Files\\", L"C:\\r.txt"},
      {L"/scan=  D:\\x  /savereport=\"E:\\out file.txt\"", L"D:\\x", L"E:\\out file.txt"},
      {L"/Scan=C:/dir/file.exe", L"C:", L""},
      {L"/Scan=/SaveReport=r.txt", L"", L"r.txt"},
      {L"/Scan=A /Scan=B", L"A", L""},
      {L"/NoShield", L"", L""},
      {L"/SCAN=\"C:\\中文 目录\\\"", L"C:\\中文 目录\\", L""},
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.line);
    EXPECT_EQ(Switches().Scan, c.scan) << c.line;
    EXPECT_EQ(Switches().SaveReport, c.report) << c.line;
  }
}

// The repair's switches: "/RepairReport=" is not "/Repair=", and a present
// but empty list still selects the repair (which then refuses it).
TEST_F(CommandLine, RepairSwitches) {
  struct Case {
    const wchar_t* line;
    // Kept apart from the steps because an empty list and an absent switch both leave the steps
    // empty: "/Repair= " gives true, "/RepairReport=r.txt" alone gives false.
    bool repair;
    const wchar_t* steps;
    const wchar_t* report;
  };
  const Case cases[] = {
      {L"/Repair=browser,info /RepairReport=C:\\r.txt", true, L"browser,info", L"C:\\r.txt"},
      {L"/RepairReport=C:\\r.txt /repair= winsock ", true, L"winsock", L"C:\\r.txt"},
      {L"/RepairReport=r.txt", false, L"", L"r.txt"},
      {L"/Repair= /SaveReport=x", true, L"", L""},
      {L"/Scan=C:\\ /SaveReport=x", false, L"", L""},
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.line);
    EXPECT_EQ(Switches().Repair, c.repair) << c.line;
    EXPECT_EQ(Switches().RepairSteps, c.steps) << c.line;
    EXPECT_EQ(Switches().RepairReport, c.report) << c.line;
  }
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. A leading number is
// enough ("70abc" gives 70). Text without one, and a number too large for int32_t, give 0 instead
// of an error, so 0 cannot be told from a missing switch.
TEST_F(CommandLine, ForcePHValueRoundsHalfToEven) {
  struct Case {
    const wchar_t* line;
    int32_t value;
  };
  const Case cases[] = {
      {L"/ForcePHValue=50", 50},  {L"/forcephvalue=2.5", 2},   {L"/ForcePHValue=3.5", 4},
      {L"/ForcePHValue=-1.5", -2}, {L"/ForcePHValue=70abc", 70}, {L"/ForcePHValue=abc", 0},
      {L"/ForcePHValue=", 0},      {L"", 0},                     {L"/ForcePHValue=99999999999", 0},
      {L"/ForcePHValue= 42 /NoShield", 42},
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.line);
    EXPECT_EQ(Switches().ForcePHValue, c.value) << c.line;
  }
}

TEST_F(CommandLine, RelativeUserDBLiesInTheProgramsConfigFolder) {
  const std::wstring config = basHelper2::GetDataFolder() + L"\\KorvantaConfig\\";
  struct Case {
    const wchar_t* line;
    std::wstring path;
  };
  // A bare file name gets the config folder put in front, while a path with a drive stays as
  // written. An empty value must stay empty and not become the folder itself, since emptiness is
  // what selects the default list.
  const Case cases[] = {
      {L"/UserDB=my.dat", config + L"my.dat"},
      {L"/userdb=\"my list.dat\" /NoShield", config + L"my list.dat"},
      {L"/UserDB=D:\\lists\\my.dat", L"D:\\lists\\my.dat"},
      {L"/UserDB=", L""},
      {L"/NoShield", L""},
  };
  for (const Case& c : cases) {
    ParseCommandLine(c.line);
    EXPECT_EQ(Switches().UserDB, c.path) << c.line;
    // The user threat list is read from there (the default path without it).
    EXPECT_EQ(basUserThreatDB::GetUserThreatDBPath(),
              c.path.empty() ? ConfigFolder() + L"KorvantaUserDB.dat" : c.path)
        << c.line;
  }
}

TEST_F(CommandLine, FlagsReachTheModulesThatKeepThemAndTheTitle) {
  ParseCommandLine(L"/DebugMode /DetailLog /NoPEResources /NoHiddenObject");
  EXPECT_TRUE(basCoreEngine::DebugMode());
  EXPECT_TRUE(basCoreEngine::DetailLogEnabled());
  EXPECT_TRUE(basCoreEngine::CommandLineScanSwitches().NoPEResources);
  EXPECT_TRUE(basCoreEngine::CommandLineScanSwitches().NoHiddenObject);
  EXPECT_FALSE(basCoreEngine::CommandLineScanSwitches().NoPEStreams);
  EXPECT_EQ(basDefender::GetAppTitle(), L"澄岚工坊－卫犀(Korvanta)");
  // Parsing again without the earlier flags must switch them off in the engine too, so the parser
  // has to pass on false values as well as true ones.
  ParseCommandLine(L"/safemode");
  EXPECT_FALSE(basCoreEngine::DebugMode());
  EXPECT_FALSE(basCoreEngine::CommandLineScanSwitches().NoPEResources);
  EXPECT_EQ(basDefender::GetAppTitle(), L"(安全原因随机改变程序名)");
}

// A quoted program path ends at its closing quote, so the blank in "Program Files" does not split
// it; an unquoted one ends at the first blank. Blanks before the first argument are dropped. With
// no closing quote the whole line counts as the path, which leaves no arguments.
TEST_F(CommandLine, ArgumentsLeaveOutTheProgramPath) {
  EXPECT_EQ(basDefender::ArgumentsOf(L"\"C:\\Program Files\\K\\Korvanta.exe\"  /Scan=C:\\"),
            L"/Scan=C:\\");
  EXPECT_EQ(basDefender::ArgumentsOf(L"C:\\K\\Korvanta.exe /NoShield /AutoStart"),
            L"/NoShield /AutoStart");
  EXPECT_EQ(basDefender::ArgumentsOf(L"Korvanta.exe"), L"");
  EXPECT_EQ(basDefender::ArgumentsOf(L"\"unclosed /x"), L"");
}

}  // namespace
