// The scan-result control's counters as data: file kinds to statistics
// types, one change by type, the booking of a defend action, the tray text
// and how a list cell reads as a number.
#include <gtest/gtest.h>

#include "windows/scan_result/report_threat_files.h"
#include "windows/scan_result/scan_statistics.h"

namespace {
using namespace scan_result;

// The codes do not form closed ranges per kind: 12 and 14 are archives but 13 is data, and 34 is
// data between the media codes 31 and 35. Codes without a kind of their own, such as 0, 3 and -5,
// also fall to data, so a file is counted somewhere whatever its code.
TEST(ScanResultStatistics, FileKindsPickTheirCounter) {
  struct {
    int32_t file_type, type;
  } cases[] = {{2, kStatExecutable}, {4, kStatExecutable}, {6, kStatArchive},  {12, kStatArchive},
               {14, kStatArchive},   {19, kStatArchive},   {21, kStatArchive}, {25, kStatArchive},
               {13, kStatData},      {20, kStatMail},      {23, kStatMail},    {24, kStatMail},
               {18, kStatMedia},     {31, kStatMedia},     {35, kStatMedia},   {34, kStatData},
               {17, kStatPicture},   {26, kStatPicture},   {29, kStatPicture}, {0, kStatData},
               {-5, kStatData},      {3, kStatData}};
  for (const auto& c : cases) EXPECT_EQ(StatisticsTypeOfFile(c.file_type), c.type) << c.file_type;
}

TEST(ScanResultStatistics, ChangesFollowTheTypeTable) {
  // One object runs through the steps, so a result builds on those before it: unhandled goes to 1
  // and back to 0. Cleaned is lowered from 0 to -1, which shows that no floor is applied.
  cScanStatistics s;
  // Codes 0 to 4 go both ways, 5 to 11 only up; each names its own counter.
  struct {
    int32_t type;
    bool add;
    int32_t shown;
    // The member pointer lets one loop check both the returned value and the counter that was
    // really changed; a right return value from the wrong field would fail.
    int32_t cScanStatistics::*field;
  } steps[] = {
      {kStatTotal, true, 1, &cScanStatistics::lngTotalFiles},
      {kStatThreats, true, 1, &cScanStatistics::lngThreats},
      {kStatUnhandled, true, 1, &cScanStatistics::lngUnhandled},
      {kStatUnhandled, false, 0, &cScanStatistics::lngUnhandled},
      {kStatCleaned, false, -1, &cScanStatistics::lngCleaned},
      {kStatQuarantined, true, 1, &cScanStatistics::lngQuarantined},
      {kStatArchive, false, 1, &cScanStatistics::lngTotalArchiveFileCount},
      {kStatExecutable, true, 1, &cScanStatistics::lngTotalPEFileCount},
      {kStatMail, false, 1, &cScanStatistics::lngTotalMailFileCount},
      {kStatMedia, true, 1, &cScanStatistics::lngTotalMediaFileCount},
      {kStatPicture, true, 1, &cScanStatistics::lngTotalPicutureFileCount},
      {kStatData, true, 1, &cScanStatistics::lngTotalDataFileCount},
      {kStatActual, false, 1, &cScanStatistics::lngTotalActualFileCount},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(ChangeStatistics(s, step.type, step.add), step.shown) << step.type;
    EXPECT_EQ(s.*step.field, step.shown) << step.type;
  }
  // Codes outside the table, on either side, return 0 and leave the two compared counters as they
  // were.
  const cScanStatistics before = s;
  EXPECT_EQ(ChangeStatistics(s, 12, true), 0);
  EXPECT_EQ(ChangeStatistics(s, -1, true), 0);
  EXPECT_EQ(s.lngTotalFiles, before.lngTotalFiles);
  EXPECT_EQ(s.lngTotalActualFileCount, before.lngTotalActualFileCount);
}

TEST(ScanResultStatistics, DefendActionsBookTheirCounters) {
  struct {
    int32_t action;
    int32_t raised;  // -1 none
  } cases[] = {{1, kStatCleaned}, {2, kStatCleaned}, {3, kStatQuarantined}, {4, -1}, {0, -1}};
  // A booking has an optional raise and a fixed lowering of the unhandled counter. Actions 4 and 0
  // raise nothing, read here as -1, yet still take the threat off the unhandled count.
  for (const auto& c : cases) {
    const StatisticsBooking b = BookDefendAction(c.action);
    EXPECT_EQ(b.raised ? b.raised->type : -1, c.raised) << c.action;
    if (b.raised) {
      EXPECT_TRUE(b.raised->add);
    }
    EXPECT_EQ(b.lowered.type, kStatUnhandled);
    EXPECT_FALSE(b.lowered.add);
  }
}

// A row shown again from its threat: the icon of the status, and what is
// booked when an unhandled threat was handled elsewhere.
TEST(ScanResultStatistics, RowsFollowTheirThreatsStatus) {
  struct Case {
    int32_t status;
    int32_t icon, trusted_icon, booked;
  } cases[] = {{0, 0, 0, 0}, {1, 3, 3, 1}, {2, 1, 1, 2}, {3, 2, 2, 3}, {6, 2, 2, 3},
               {4, 4, 5, 4}, {5, 4, 4, 0}, {9, 0, 0, 0}};
  // The trusted flag matters for status 4 alone, where the icon goes from 4 to 5. Status 6 is
  // treated like 3: icon 2, booked as action 3. Coming from 6 gives 0 for any new status in the
  // table, so a threat already booked is not booked a second time.
  for (const Case& c : cases) {
    EXPECT_EQ(StatusRowIcon(c.status, false), c.icon) << c.status;
    EXPECT_EQ(StatusRowIcon(c.status, true), c.trusted_icon) << c.status;
    EXPECT_EQ(ActionOfStatusChange(0, c.status), c.booked) << c.status;
    // Only a threat that was unhandled is booked.
    EXPECT_EQ(ActionOfStatusChange(6, c.status), 0) << c.status;
  }
}

TEST(ScanResultStatistics, SummaryOfADefendRun) {
  // The arguments are action, count, elapsed text and the number of threats that need a restart.
  // The action picks the verb, and a restart number above 0 adds the two closing sentences.
  EXPECT_EQ(DefendSummary(3, 3, L"0小时0分钟1秒", 0), L"共隔离威胁：3 个，耗时： 0小时0分钟1秒。");
  EXPECT_EQ(DefendSummary(4, 2, L"x", 0), L"共忽略威胁：2 个，耗时： x。");
  EXPECT_EQ(DefendSummary(2, 1, L"x", 1),
            L"共直接删除威胁：1 个，耗时： x。其中 1 个需要重新启动Windows以实现清除。"
            L"如果这些威胁在重新启动Windows后仍然存在，请以安全模式启动Windows再运行卫犀查杀。");
  const struct {
    int32_t action, icon;
  } icons[] = {{1, 3}, {2, 1}, {3, 2}, {4, 4}, {5, -1}};
  // Action 5 has no icon of its own and gives -1.
  for (const auto& c : icons) EXPECT_EQ(DefendRowIcon(c.action), c.icon) << c.action;
}

TEST(ScanResultStatistics, TextsOfTheIntake) {
  // Zero threats have a sentence of their own instead of a count of 0.
  EXPECT_EQ(ScanResultBalloon(0), L"扫描完成，没有发现新威胁");
  EXPECT_EQ(ScanResultBalloon(3), L"扫描完成，发现威胁 3 个");
  EXPECT_EQ(IgnoredByRuleLine(L"Adware.Foo", L"C:\\a\\b.exe"),
            L"威胁[Adware.Foo]根据规则自动忽略：C:\\a\\b.exe");
  EXPECT_EQ(ThreatAddDetailLine(L"Worm.X", 300, 3, 7, 4),
            L"Threat.Add:Threat=Worm.X,Type=300,Basic=3,Unified=7,Raw=4");
}

TEST(ScanResultStatistics, CellsReadAsNumbers) {
  struct {
    const wchar_t* text;
    int32_t value;
  } cases[] = {{L"", 0},     {L"12", 12},        {L"-1", -1},         {L"-2", -2}, {L"abc", 0},
               {L" 7", 7},   {L"3x", 3},          {L"99999999999", 0}, {L"+4", 4}, {L"-", 0}};
  // The leading number counts: blanks before it and a sign are accepted, and reading stops at the
  // first other character, so "3x" is 3. Text without digits gives 0, and so does a value too
  // large for 32 bits, which is not cut to the largest one.
  for (const auto& c : cases) EXPECT_EQ(CellNumber(c.text), c.value) << c.text;
}

TEST(ScanResultStatistics, ReportListSkipsFilesAlreadyListed) {
  // The list is shared by the whole process, so it is emptied before and after to keep other
  // tests' files out.
  report_threat::ClearFiles();
  EXPECT_TRUE(report_threat::AddFile(L"C:\\A\\x.exe", false));
  EXPECT_TRUE(report_threat::AddFile(L"C:\\A\\y.exe", false));
  // The same path in other letter case counts as listed: the call returns false and the first
  // spelling stays, in the order of adding.
  EXPECT_FALSE(report_threat::AddFile(L"c:\\a\\X.EXE", false));
  EXPECT_EQ(report_threat::Files(), (std::vector<std::wstring>{L"C:\\A\\x.exe", L"C:\\A\\y.exe"}));
  report_threat::ClearFiles();
  EXPECT_TRUE(report_threat::Files().empty());
}

}  // namespace
