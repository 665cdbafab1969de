// The three option controls on a shown form, driven through real messages
// and xdotool input on the display; their message boxes are answered
// through their buttons.
#include <gtest/gtest.h>

#include "controls/base/control_error.h"
#include "fake_shutdown_platform.h"
#include "foundation/shutdown.h"
#include "option_test_form.h"
#include "page_check.h"
#include "startup/settings_env.h"
#include "support/gui_support.h"
#include "windows/options/finish_action_check.h"
#include "windows/options/finish_action_chooser.h"
#include "windows/options/scan_level_slider.h"
#include "windows/options/threat_action_chooser.h"
#include "xdo_input.h"

namespace {

using testing_support::PumpUntil;
using testing_support::PumpUntilIdle;

using testing_support::Ticked;

// Keeps the last ticked index while walking the option windows, and -1 when none is ticked.
// Action() cannot tell that state apart, since it reads 0 then too, so the tests check the tick
// and the code separately.
int TickedRow(ucKorvantaAction& action) {
  int row = -1;
  for (int i = 0; i < ucKorvantaAction::kRows; ++i)
    if (Ticked(action.OptionButton(i))) row = i;
  return row;
}

TEST(ThreatActionChooser, WrittenActionsTickTheirOption) {
  OptionTestForm form(7800, 4800);
  ucKorvantaAction action;
  ASSERT_TRUE(action.Create(form.host, L"ucAction", 0, 0, 7800, 4800));
  // The order matters because one control runs through all the cases: 5 comes right after 3, so
  // reading row 0 proves the tick was moved off row 3 by the unknown code and not merely left
  // where it was. The same holds for -1 after 1.
  struct Case {
    int32_t written;
    int row;
    int32_t read;
  } cases[] = {{3, 3, 3}, {5, 0, 0}, {1, 1, 1}, {-1, 0, 0}, {4, 4, 4}, {2, 2, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    action.SetAction(c.written);
    EXPECT_EQ(TickedRow(action), c.row) << c.written;
    EXPECT_EQ(action.Action(), c.read) << c.written;
  }
  // Ties code 3 to its caption; the window text still carries the & of its access key.
  EXPECT_EQ(page_check::TextOf(action.OptionButton(3)), L"隔离(&Q)");
}

TEST(ThreatActionChooser, AClickedOptionReadsAsItsCode) {
  OptionTestForm form(7800, 4800);
  ucKorvantaAction action;
  ASSERT_TRUE(action.Create(form.host, L"ucAction", 0, 0, 7800, 4800));
  PumpUntilIdle();
  // Each row differs from the one before it, so a click that did nothing would leave the old tick
  // and fail.
  for (int row : {2, 4, 1}) {
    ASSERT_TRUE(xdo::ClickCentre(action.OptionButton(row)));
    // The click comes in through the display and is only handled once messages are pumped, so the
    // tick is waited for, not read straight away.
    EXPECT_TRUE(PumpUntil([&] { return Ticked(action.OptionButton(row)); })) << row;
    EXPECT_EQ(action.Action(), row);
  }
}

TEST(ThreatActionChooser, ForcedChoiceRefusesAskingAndSaysSo) {
  OptionTestForm form(7800, 4800);
  ucKorvantaAction action;
  ASSERT_TRUE(action.Create(form.host, L"ucAction", 0, 0, 7800, 4800));
  action.SetForceSelectAction(true);
  EXPECT_FALSE(IsWindowEnabled(action.OptionButton(0)));
  PumpUntilIdle();
  // A click on the disabled option ticks nothing.
  ASSERT_TRUE(xdo::ClickCentre(action.OptionButton(0)));
  // Nothing is expected to change, so there is no condition to wait for; the queue is drained so
  // that a late tick would still be caught.
  PumpUntilIdle();
  EXPECT_EQ(TickedRow(action), -1);
  BoxAnswer box;
  int32_t read = -1;
  // Action() itself opens the box and does not return until it is answered, so the call runs
  // inside AnswerBox. read starts at -1, which makes the 0 below a value that Action() really
  // returned.
  AnswerBox(IDOK, box, [&] { read = action.Action(); });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, L"请选择动作！");
  EXPECT_EQ(read, 0);
  // A real choice is read without a word.
  action.SetAction(3);
  EXPECT_EQ(action.Action(), 3);
  action.SetForceSelectAction(false);
  EXPECT_TRUE(IsWindowEnabled(action.OptionButton(0)));
}

const wchar_t kFullScanQuestion[] = L"全面扫描速度慢，会使用较长的时间，你仍然要选择吗？";

TEST(ScanLevelSlider, FullLevelFromCodeAsksAndNoGoesBackToStandard) {
  SettingsEnv env;
  env.WriteFile("");
  OptionTestForm form(6600, 3300);
  ucScanStrategyLevel level;
  ASSERT_TRUE(level.Create(form.host, L"ucLevel", 0, 0, 6600, 3300));
  BoxAnswer box;
  AnswerBox(IDNO, box, [&] { level.SetScanStrategyLevel(4); });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, kFullScanQuestion);
  // No does not leave the refused level 4 standing: the level, its name and its description all
  // have to agree on 2.
  EXPECT_EQ(level.ScanStrategyLevel(), 2);
  EXPECT_EQ(level.StrategyName(), L"扫描级别－标准");
  // Only the start is compared, because the value after the last label depends on the scan
  // settings.
  EXPECT_TRUE(level.StrategyDescription().starts_with(
      L"-扫描可执行文件\r\n-扫描压缩文件\r\n-识别文件真实格式\r\n-速度较快\r\n-启发式扫描："))
      << level.StrategyDescription();
}

TEST(ScanLevelSlider, LevelsOutsideTheSliderAreRefusedAndKept) {
  OptionTestForm form(6600, 3300);
  ucScanStrategyLevel level;
  ASSERT_TRUE(level.Create(form.host, L"ucLevel", 0, 0, 6600, 3300));
  SettingsEnv env;
  // A known level is set first, so that a refused value can be seen to leave it alone. 0 and 5 lie
  // just outside the accepted 1 to 4.
  level.SetScanStrategyLevel(3);
  for (int32_t bad : {0, 5}) {
    try {
      level.SetScanStrategyLevel(bad);
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the other value is still tried.
      ADD_FAILURE() << bad << " was taken";
    } catch (const controls::ControlError& e) {
      EXPECT_EQ(e.number(), 380) << bad;
    }
    EXPECT_EQ(level.ScanStrategyLevel(), 3) << bad;
    EXPECT_EQ(level.StrategyName(), L"扫描级别－高级");
  }
}

TEST(ScanLevelSlider, StoredSettingsOfTheMethodShowAtOnce) {
  SettingsEnv env;
  // The 3 in the key is the level: with method 0 and level 3 chosen below, the stored 60 shows as
  // 一般.
  env.WriteFile("SystemScan.3.ProvocativeHeuristic=60\r\n");
  OptionTestForm form(6600, 3300);
  ucScanStrategyLevel level;
  ASSERT_TRUE(level.Create(form.host, L"ucLevel", 0, 0, 6600, 3300));
  EXPECT_EQ(level.StrategyDescription(), L"#");
  level.SetScanMethod(0);
  level.SetScanStrategyLevel(3);
  // The line breaks on both sides make the whole line match, not just its beginning.
  EXPECT_NE(level.StrategyDescription().find(L"\r\n-启发式扫描：一般\r\n"), std::wstring::npos)
      << level.StrategyDescription();
  // The other scanner at the same level shows its own settings at once:
  // level 3 of the real-time protection was never stored, so its preset.
  level.SetScanMethod(1);
  // 低 in place of 一般 shows that the 60 stored for method 0 does not carry over to method 1.
  EXPECT_NE(level.StrategyDescription().find(L"\r\n-启发式扫描：低\r\n-vEzoruz技术：启用\r\n"
                                             L"-发现威胁时：隔离\r\n-处理失败时：隔离"),
            std::wstring::npos)
      << level.StrategyDescription();
}

TEST(ScanLevelSlider, DraggingTheThumbToTheTopAsks) {
  SettingsEnv env;
  env.WriteFile("");
  OptionTestForm form(6600, 3300);
  ucScanStrategyLevel level;
  ASSERT_TRUE(level.Create(form.host, L"ucLevel", 0, 0, 6600, 3300));
  // Level 1 is at the far end from the top and opens no box, so the question can only come from
  // the drag.
  level.SetScanStrategyLevel(1);
  PumpUntilIdle();
  controls::ucSlider& slider = level.Slider();
  // The middle of the thumb, in the slider's client coordinates; the drag keeps this x and goes
  // straight up to y 0.
  const POINT thumb{static_cast<LONG>(slider.ThumbLeft() + slider.ThumbWidth() / 2),
                    static_cast<LONG>(slider.ThumbTop() + slider.ThumbHeight() / 2)};
  RECT rc;
  GetClientRect(slider.hwnd(), &rc);
  BoxAnswer box;
  AnswerBox(IDYES, box, [&] {
    ASSERT_TRUE(xdo::Drag(slider.hwnd(), thumb, POINT{thumb.x, 0}));
    // The box opens during the drag; the release may reach the slider
    // after it, or go to the box.
    PumpUntil([&] { return box.shown && dialog_driver::ThreadDialogs().empty(); });
  });
  EXPECT_TRUE(box.shown);
  EXPECT_EQ(box.text, kFullScanQuestion);
  // Yes keeps level 4, where No in the test from code ends at 2.
  EXPECT_EQ(level.ScanStrategyLevel(), 4);
  EXPECT_EQ(level.StrategyName(), L"扫描级别－全面");
}

using finish_actions::kNoHibernate;
const wchar_t* const kNoPower = finish_actions::kNoPowerManagement;

TEST(FinishActionChooser, ANewChooserReadsReportOnly) {
  OptionTestForm form(3600, 1800);
  ucFinishActions finish;
  ASSERT_TRUE(finish.Create(form.host, L"faFinishAction", 0, 0, 3600, 330));
  EXPECT_EQ(finish.FinishAction(), 1);
  // Moves off the initial 1, so that the 3 read after the refused 7 proves the choice was kept and
  // not reset.
  finish.SetFinishAction(3);
  EXPECT_EQ(finish.FinishAction(), 3);
  try {
    finish.SetFinishAction(7);
    ADD_FAILURE() << "7 was taken";
  } catch (const controls::ControlError& e) {
    EXPECT_EQ(e.number(), 380);
  }
  EXPECT_EQ(finish.FinishAction(), 3);
}

TEST(FinishActionChooser, RefusedPowerStatesSayWhyAndFallBackToReportOnly) {
  OptionTestForm form(3600, 1800);
  ucFinishActions finish;
  ASSERT_TRUE(finish.Create(form.host, L"faFinishAction", 0, 0, 3600, 330));
  // Each case blocks one thing: 5 finds the library but hibernation refused, while 6 lacks the
  // library and gets that message although hibernation is allowed.
  struct Case {
    int32_t code;
    bool library, hibernate;
    const wchar_t* message;
  } cases[] = {{5, true, false, kNoHibernate}, {6, false, true, kNoPower}};
  for (const Case& c : cases) {
    // Declared before the scope object that installs it, so it is destroyed after that object.
    FakeShutdownPlatform platform;
    platform.library = c.library;
    platform.hibernate_allowed = c.hibernate;
    ScopedShutdownPlatform installed(platform);
    // Starts from 4, so the 1 read at the end must come from the refusal.
    finish.SetFinishAction(4);
    BoxAnswer box;
    AnswerBox(IDOK, box, [&] { finish.SetFinishAction(c.code); });
    EXPECT_EQ(box.text, c.message) << c.code;
    EXPECT_EQ(finish.FinishAction(), 1) << c.code;
  }
  // Allowed, the state is kept.
  FakeShutdownPlatform platform;
  // The fake's flags are left at their defaults here, and no box is expected, so the call runs
  // without AnswerBox.
  ScopedShutdownPlatform installed(platform);
  finish.SetFinishAction(6);
  EXPECT_EQ(finish.FinishAction(), 6);
}

TEST(FinishActionChooser, ChoosingHibernateByKeyAsksWinesPowerManager) {
  OptionTestForm form(3600, 1800);
  ucFinishActions finish;
  ASSERT_TRUE(finish.Create(form.host, L"faFinishAction", 0, 0, 3600, 330));
  // One Down from 4 lands on 5, the hibernate choice.
  finish.SetFinishAction(4);
  PumpUntilIdle();
  SetFocus(finish.List());
  BoxAnswer box;
  AnswerBox(IDOK, box, [&] {
    ASSERT_TRUE(xdo::Key(finish.List(), L"Down"));
    PumpUntil([&] { return !dialog_driver::ThreadDialogs().empty() || finish.FinishAction() == 5; });
  });
  // The chooser answers as the system's power manager does (this Wine's may
  // allow hibernation or not).
  cSystemShutdown power;
  // The library is asked about first, as its absence decides the message whatever the hibernate
  // answer would be. An empty text stands for no box: the choice then stays 5, and otherwise falls
  // back to 1.
  const std::wstring expected = !power.PowerProfReady()       ? kNoPower
                                : !power.IsHibernateAllowed() ? kNoHibernate
                                                              : L"";
  EXPECT_EQ(box.text, expected);
  EXPECT_EQ(finish.FinishAction(), expected.empty() ? 5 : 1);
}

}  // namespace
