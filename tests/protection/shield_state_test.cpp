/*
 * Checks the shield's pause lengths, button states and status texts as plain function results,
 * with no server or window running. The button test passes one ShieldLook through a chain of
 * calls, so each group of expectations rests on the state the calls before it left, and their
 * order matters. The text tests keep no state between calls.
 */
#include "protection/shield_state.h"

#include <gtest/gtest.h>

namespace {

using namespace basShieldState;

TEST(ShieldState, PausePeriods) {
  // Methods 0 to 8 run from one minute to five hours, so 4 gives 30 * 60 * 1000 = 1800000 ms; 9
  // and up, like -1, must give 0.
  const struct {
    int32_t method;
    int32_t ms;
  } cases[] = {{0, 60000},   {1, 180000},  {2, 300000},   {3, 900000},   {4, 1800000},
               {5, 3600000}, {6, 7200000}, {7, 10800000}, {8, 18000000}, {9, 0},
               {10, 0},      {99, 0},      {-1, 0},       {11, 0}};
  for (const auto& c : cases) EXPECT_EQ(PausePeriodMs(c.method), c.ms) << c.method;
}

TEST(ShieldState, PicturesFollowTheState) {
  ShieldLook look;
  // The flag means stopped, not running: false enables Pause and Stop.
  SetMonitorButtons(look, false);
  EXPECT_FALSE(look.Start.Enabled);
  EXPECT_TRUE(look.Pause.Enabled);
  EXPECT_TRUE(look.Stop.Enabled);
  EXPECT_EQ(look.MonitorText, L"(实时保护启动了)");
  ShowPaused(look);
  EXPECT_TRUE(look.Start.Enabled);
  EXPECT_FALSE(look.Pause.Enabled);
  // While paused, Start doubles as the resume button, so its tooltip must change here and change
  // back in ShowResumed.
  EXPECT_EQ(look.Start.ToolTip, L"恢复保护");
  ShowResumed(look);
  EXPECT_FALSE(look.Start.Enabled);
  EXPECT_TRUE(look.Pause.Enabled);
  EXPECT_EQ(look.Start.ToolTip, L"启动保护");
  SetMonitorButtons(look, true);
  EXPECT_TRUE(look.Start.Enabled);
  EXPECT_FALSE(look.Pause.Enabled);
  EXPECT_FALSE(look.Stop.Enabled);
  EXPECT_EQ(look.MonitorText, L"(实时保护停止了)");
  // A start under way can be stopped, not started again or paused.
  ShowWithoutMonitor(look, true);
  EXPECT_FALSE(look.Start.Enabled);
  EXPECT_FALSE(look.Pause.Enabled);
  EXPECT_TRUE(look.Stop.Enabled);
  ShowWithoutMonitor(look, false);
  EXPECT_TRUE(look.Start.Enabled);
  EXPECT_FALSE(look.Stop.Enabled);
}

TEST(ShieldState, Texts) {
  EXPECT_EQ(ShieldStateTitle(true, true), L"实时保护:暂停了");
  EXPECT_EQ(ShieldStateTitle(true, false), L"实时保护:启动了");
  EXPECT_EQ(ShieldStateTitle(false, true), L"实时保护:停止了");
  // A start waiting for the server's confirmation is not a stop; once the
  // monitor runs, running (or paused) wins.
  EXPECT_EQ(ShieldStateTitle(false, false, true), L"实时保护:正在启动");
  EXPECT_EQ(ShieldStateTitle(false, false, false), L"实时保护:停止了");
  EXPECT_EQ(ShieldStateTitle(true, false, true), L"实时保护:启动了");
  EXPECT_EQ(ShieldStateTitle(true, true, true), L"实时保护:暂停了");
  EXPECT_EQ(ShieldInfoText(true, L"2026/12/13 1:02:03"), L"已启动 2026/12/13 1:02:03");
  EXPECT_EQ(ShieldInfoText(false, L"x"), L"停止 x");
  EXPECT_EQ(ShieldInfoText(false, L"x", true), L"正在启动 x");
  EXPECT_EQ(ShieldInfoText(true, L"x", true), L"已启动 x");
  EXPECT_EQ(ShieldInfoText(true, L"x", false, true), L"已暂停 x");
  // Paused counts only while the monitor runs; without it the text stays at stopped.
  EXPECT_EQ(ShieldInfoText(false, L"x", false, true), L"停止 x");
}

}  // namespace
