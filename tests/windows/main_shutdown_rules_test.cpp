// The main window's close decision, the report files removed at exit, the
// update batch's command line, the exit entry of the history, the recovery
// questions' answers and the donation dialog's start-up rule.
#include <gtest/gtest.h>

#include "windows/main/main_shutdown.h"
#include "windows/main/startup_actions.h"

namespace {

using MainShutdown::CloseFacts;

TEST(MainShutdownRules, CloseDecisionTable) {
  struct Row {
    int32_t mode;
    bool exit, update, uninstall;
    int32_t answer;  // -1: no question asked
    bool asked, refused, to_tray;
  } rows[] = {
      // The close box and Quit: to the tray, no question.
      {0, false, false, false, -1, false, true, true},
      {1, false, false, false, -1, false, true, true},
      // The exit command: Yes and the count-down end the program, No keeps it.
      {1, true, false, false, 6, true, false, false},
      {1, true, false, false, 0, true, false, false},
      {1, true, false, false, 7, true, true, false},
      // An update's close: no question, not refused.
      {1, true, true, false, -1, false, false, false},
      {0, false, true, false, -1, false, false, false},
      // Uninstall: no question, not refused.
      {1, false, false, true, -1, false, false, false},
      // Log-off, shut-down, the task manager: never refused, no question.
      {2, false, false, false, -1, false, false, false},
      {3, false, false, false, -1, false, false, false},
      // An exit asked during a log-off still asks; No does not stop the log-off.
      {2, true, false, false, 7, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " exit " << r.exit << " update "
                                    << r.update << " uninstall " << r.uninstall << " answer "
                                    << r.answer);
    const CloseFacts facts{r.mode, r.exit, r.update, r.uninstall};
    EXPECT_EQ(MainShutdown::AsksExitQuestion(facts), r.asked);
    const bool confirmed = r.asked ? MainShutdown::ConfirmedByAnswer(r.answer)
                                   : MainShutdown::ConfirmedWithoutQuestion(facts);
    const MainShutdown::CloseDecision d = MainShutdown::DecideClose(facts, confirmed);
    EXPECT_EQ(d.refused, r.refused);
    EXPECT_EQ(d.to_tray, r.to_tray);
  }
}

TEST(MainShutdownRules, ReportFilesOnlyInAnExistingAbsoluteFolder) {
  using V = std::vector<std::wstring>;
  EXPECT_EQ(MainShutdown::ReportFilePatterns(L"C:\\Reports", true),
            (V{L"C:\\Reports\\*.krf", L"C:\\Reports\\~KorvantaRpt.eml"}));
  EXPECT_EQ(MainShutdown::ReportFilePatterns(L"d:\\a b\\", true),
            (V{L"d:\\a b\\*.krf", L"d:\\a b\\~KorvantaRpt.eml"}));
  EXPECT_EQ(MainShutdown::ReportFilePatterns(L"\\\\server\\share", true),
            (V{L"\\\\server\\share\\*.krf", L"\\\\server\\share\\~KorvantaRpt.eml"}));
  for (const wchar_t* bad : {L"", L"Reports", L"C:", L"C:Reports", L"\\Reports", L"\\\\\\x"})
    EXPECT_TRUE(MainShutdown::ReportFilePatterns(bad, true).empty()) << std::wstring(bad).size();
  EXPECT_TRUE(MainShutdown::ReportFilePatterns(L"C:\\Reports", false).empty());
}

TEST(MainShutdownRules, UpdateBatchIsQuotedWhole) {
  EXPECT_EQ(MainShutdown::QuotedUpdateBatch(L"C:\\Program Files\\Korvanta Test\\"),
            L"\"C:\\Program Files\\Korvanta Test\\~KorvantaUpdate.bat\"");
  EXPECT_EQ(MainShutdown::UpdateBatchPath(L"C:\\K"), L"C:\\K\\~KorvantaUpdate.bat");
  EXPECT_EQ(MainShutdown::MissingBatchText(L"C:\\K\\"),
            L"智能更新遇到错误，无法正确更新！\r\n文件丢失：C:\\K\\~KorvantaUpdate.bat");
}

TEST(MainShutdownRules, ExitHistoryEntry) {
  const HistoryEntryRecord e = MainShutdown::ExitHistoryEntry(3, L"2026-12-13 23:00:00", L"user");
  EXPECT_EQ(e.Title, L"卫犀(Korvanta)关闭");
  EXPECT_EQ(e.EndTime, L"2026-12-13 23:00:00");
  EXPECT_TRUE(e.StartTime.empty());
  EXPECT_EQ(e.ScannedFiles, 3);
  EXPECT_EQ(e.Kind, 2);
  EXPECT_EQ(e.Action, 1);
  EXPECT_EQ(e.UserName, L"user");
}

TEST(StartupActionRules, RecoveryAnswers) {
  using StartupActions::LastFileKind;
  struct Row {
    LastFileKind kind;
    int32_t answer;
    bool del, fallback, report;
  } rows[] = {
      {LastFileKind::Defend, 6, true, false, false}, {LastFileKind::Defend, 7, false, false, true},
      {LastFileKind::Defend, 2, false, false, false}, {LastFileKind::Scan, 6, false, true, true},
      {LastFileKind::Scan, 7, false, false, true},    {LastFileKind::Scan, 2, false, false, false},
  };
  for (const Row& r : rows) {
    const StartupActions::RecoveryEffect e = StartupActions::RecoveryAnswer(r.kind, r.answer);
    EXPECT_EQ(e.delete_at_restart, r.del) << r.answer;
    EXPECT_EQ(e.scanner_fallback, r.fallback) << r.answer;
    EXPECT_EQ(e.report, r.report) << r.answer;
  }
  const auto scan = StartupActions::RecoveryQuestion(LastFileKind::Scan, L"C:\\x.exe");
  EXPECT_EQ(scan.title, L"上次扫描错误处理");
  EXPECT_EQ(scan.balloon, L"澄岚工坊－卫犀(Korvanta)已经自动忽略上次扫描遇到的异常文件：C:\\x.exe");
  EXPECT_TRUE(scan.text.ends_with(L"“取消”不操作。\r\n\r\nC:\\x.exe"));
  EXPECT_EQ(StartupActions::RecoveryQuestion(LastFileKind::Defend, L"f").title, L"上次操作错误处理");
}

TEST(StartupActionRules, DonationAtStartup) {
  struct Row {
    int32_t usage, show, next;
    bool write;
    int32_t written;
    bool shown;
  } rows[] = {
      {1, 1, 0, false, 0, false},   // the first start never
      {2, 1, 0, true, 8, false},    // 0 becomes UsageTimes + 6
      {7, 1, 8, false, 0, false},   // not earlier
      {8, 1, 8, false, 0, true},    // exactly then
      {9, 1, 8, false, 0, false},   // not later
      {8, 0, 8, false, 0, false},   // switched off
      {8, 2, 8, false, 0, false},   // only 1 switches it on
      {14, 1, 14, false, 0, true},
  };
  for (const Row& r : rows) {
    const StartupActions::DonateAtStart d = StartupActions::DonateAtStartup(r.usage, r.show, r.next);
    EXPECT_EQ(d.write_next, r.write) << r.usage << "/" << r.next;
    if (r.write) EXPECT_EQ(d.next, r.written);
    EXPECT_EQ(d.show, r.shown) << r.usage << "/" << r.next;
  }
  EXPECT_EQ(StartupActions::NextDonateAfter(8), 14);
}

}  // namespace
