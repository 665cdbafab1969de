// The main window's command tables: the pane's groups and items, item keys
// (the pane's and the others) and hot keys with exact shift states to their
// commands, the accordion of the groups, the tray menu and the tray texts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/text_codec.h"
#include "windows/main/main_commands.h"

namespace {

using namespace frmKorvantaCommands;

// Checks the lookup tables and text builders behind the main window without creating it. Item keys
// and hot keys both resolve to an Action, a command with an optional number, so one comparison
// covers both parts. The pane's table is also run through the item lookup, which ties each key in
// it to a command. The remaining tests cover the order in which groups open and close, the tray
// menu's entries and the texts chosen from the protection state and the threat count.
std::string U8(const std::wstring& s) { return text::ToUtf8(s); }

TEST(MainWindowCommands, PaneHoldsThreeGroupsOfSeventeenItemsWithUniqueKeys) {
  const auto& table = PaneTable();
  // Asserted, not merely expected, because the next lines index the three groups directly.
  ASSERT_EQ(table.size(), 3u);
  // Wrapped in a string so that the characters are compared, not two pointers.
  EXPECT_EQ(std::wstring(table[0].caption), L"保护");
  EXPECT_EQ(std::wstring(table[1].caption), L"扫描");
  EXPECT_EQ(std::wstring(table[2].caption), L"高级");
  // Just the first group starts open, which agrees with the one-open-group rule tested below.
  EXPECT_TRUE(table[0].open);
  EXPECT_FALSE(table[1].open);
  EXPECT_FALSE(table[2].open);
  // A set drops repeats, so 17 items counted and 17 keys held together prove that no key occurs
  // twice.
  std::set<std::wstring> keys;
  size_t items = 0;
  for (const PaneGroup& g : table)
    for (const PaneItem& i : g.items) {
      ++items;
      keys.insert(i.key);
      // Image numbers start at 1, so 0 would be out of range as well.
      EXPECT_GE(i.image, 1);
      EXPECT_LE(i.image, 22);  // inside the pane's image list
      // Every item of the pane does something.
      EXPECT_NE(ItemAction(i.key).command, Command::kNone) << U8(i.key);
    }
  EXPECT_EQ(items, 17u);
  EXPECT_EQ(keys.size(), 17u);
  EXPECT_EQ(std::wstring(table[1].items.back().caption), L"自定义...");
  EXPECT_EQ(table[1].items.back().image, 2);
}

TEST(MainWindowCommands, ItemKeysTable) {
  struct Case {
    const wchar_t* key;
    // Empty braces stand for a default Action, the result expected for a key without a command.
    // The number matters too: the About item gives 0 while F1 gives 1, and the scan links differ
    // only by theirs.
    Action action;
  } cases[] = {
      {L"frmShield", {Command::kShowFunction}},
      {L"frmShortcuts", {Command::kShowFunction}},
      {L"frmSchedule", {Command::kShowFunction}},
      {L"frmQuarantine", {Command::kShowFunction}},
      {L"frmHistory", {Command::kShowHistory}},
      {L"frmSystemScan", {Command::kCustomScan, 7}},
      {L"ShortcutHarddisks", {Command::kScanShortcut, 0}},
      {L"ShortcutRemovables", {Command::kScanShortcut, 2}},
      {L"ShortcutMyDocs", {Command::kScanShortcut, 3}},
      {L"ShortcutMemory", {Command::kScanShortcut, 4}},
      {L"ShortcutSystem", {Command::kScanShortcut, 5}},
      {L"ShortcutRegistry", {Command::kScanShortcut, 6}},
      {L"frmReportThreat", {Command::kReportThreat}},
      {L"frmNetworkMonitor", {Command::kNetworkMonitor}},
      {L"frmProvocativeHeuristic", {Command::kProvocativeHeuristic}},
      {L"Donate", {Command::kDonate}},
      {L"Update", {Command::kUpdate}},
      {L"EMail", {Command::kMail}},
      {L"Homepage", {Command::kHomepage}},
      {L"About", {Command::kAbout, 0}},
      {L"Manual", {Command::kManual}},
      {L"OptionSettings", {Command::kOptionSettings}},
      {L"frmSupport", {Command::kSupport}},
      {L"frmSetupWizard", {Command::kSetupWizard}},
      {L"Uninstall", {Command::kUninstall}},
      // Keys are exact: another case or an unknown key does nothing.
      {L"frmshield", {}},
      {L"Shield", {}},
      {L"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemAction(c.key), c.action) << U8(c.key);
}

// The shift states are bits that add up, so Ctrl with Shift is 3. The letter keys need an exact
// match: Ctrl+M hides the window, but Ctrl+Shift+M does nothing. F1 is looser: Ctrl alone opens
// the manual, and the other states tried open the about window.
TEST(MainWindowCommands, HotKeysWithExactShiftStates) {
  constexpr int F1 = 0x70, kShift = 1, kCtrl = 2, kAlt = 4;
  struct Case {
    int key, shift;
    Action action;
  } cases[] = {
      {F1, kCtrl, {Command::kManual}},
      {F1, 0, {Command::kAbout, 1}},
      {F1, kCtrl | kShift, {Command::kAbout, 1}},
      {F1 + 1, kAlt, {Command::kRebuildPane}},
      {F1 + 2, 0, {Command::kRebuildPane}},
      {F1 + 3, 0, {Command::kViewShield}},
      {F1 + 4, kShift, {Command::kViewSystemScan}},
      {F1 + 5, 0, {Command::kViewHistory}},
      {F1 + 6, 0, {Command::kViewSchedule}},
      {F1 + 7, 0, {Command::kViewQuarantine}},
      {F1 + 8, 0, {Command::kUpdate}},
      {F1 + 9, 0, {Command::kViewShortcut}},
      {F1 + 10, 0, {Command::kReportThreat}},
      {F1 + 11, kCtrl, {Command::kOptions}},
      {'M', kCtrl, {Command::kHideToTray}},
      {'M', kCtrl | kShift, {}},
      {'M', 0, {}},
      {'X', kShift, {Command::kQuit}},
      {'X', kShift | kCtrl, {}},
      {'H', kCtrl, {Command::kProvocativeHeuristic}},
      {'H', kCtrl | kAlt, {}},
      {F1 + 12, 0, {}},  // F13
      {'A', kCtrl, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HotKeyAction(c.key, c.shift), c.action) << c.key << " " << c.shift;
}

// Each step is a group number and whether it is to be expanded; comparing whole vectors checks the
// order as well. Opening group 3 yields only the closing of 1 and 2, as the clicked group itself
// is not listed. Closing group 1 opens 2 in its place, while closing 2 or 3 opens 1, so one group
// is open at the end. Numbers outside 1 to 3 give no steps.
TEST(MainWindowCommands, AccordionKeepsOneGroupOpen) {
  using Steps = std::vector<std::pair<int16_t, bool>>;
  EXPECT_EQ(GroupClickSteps(3, true), (Steps{{1, false}, {2, false}}));
  EXPECT_EQ(GroupClickSteps(1, true), (Steps{{2, false}, {3, false}}));
  EXPECT_EQ(GroupClickSteps(1, false), (Steps{{3, false}, {2, false}, {1, false}, {2, true}}));
  EXPECT_EQ(GroupClickSteps(2, false), (Steps{{1, true}, {3, false}, {2, false}}));
  EXPECT_EQ(GroupClickSteps(3, false), (Steps{{1, true}, {3, false}, {2, false}}));
  EXPECT_TRUE(GroupClickSteps(-2, true).empty());
  EXPECT_TRUE(GroupClickSteps(4, false).empty());
}

TEST(MainWindowCommands, TrayMenuAndTexts) {
  const auto& menu = TrayMenuTable();
  ASSERT_EQ(menu.size(), 12u);
  EXPECT_EQ(std::wstring(menu[9].name), L"mnuSysTrayAbout");
  // A hidden entry still takes a place in this table, so positions after it are one higher here
  // than in the menu shown.
  EXPECT_FALSE(menu[9].visible);
  EXPECT_EQ(std::wstring(menu[11].caption), L"退出(&X)");

  struct State {
    // Paused counts only while protection runs: the two rows that are not running expect the same
    // texts.
    bool running, paused;
    const wchar_t *caption, *balloon;
  } states[] = {
      {true, true, L"继续实时保护(&R)", L"实时保护暂停了"},
      {true, false, L"暂停实时保护(&P)", L"实时保护启动了"},
      {false, true, L"启动实时保护(&S)", L"实时保护停止了"},
      {false, false, L"启动实时保护(&S)", L"实时保护停止了"},
  };
  for (const State& s : states) {
    const ProtectionTexts t = SysTrayMenuTexts(s.running, s.paused);
    EXPECT_EQ(t.caption, s.caption);
    EXPECT_EQ(t.balloon, s.balloon);
  }
  EXPECT_EQ(NormalTrayToolTip(L"2.05.0.316", L"2026-12-01"),
            L"澄岚工坊－卫犀(Korvanta) (2.05.0.316)\r\n威胁数据库最后更新：2026-12-01");
  EXPECT_EQ(RealtimeShieldBalloon(false), L"澄岚工坊－卫犀(Korvanta) 实时保护 被禁用");
  EXPECT_EQ(PendingThreatText(3), L"还有3个威胁未处理");
  EXPECT_EQ(PendingThreatText(0), L"没有发现威胁");
  EXPECT_EQ(PendingThreatText(-1), L"没有发现威胁");
  // The flag changes the wording only when nothing is left; with 2 pending, the row below still
  // reports the two.
  EXPECT_EQ(PendingThreatText(0, true), L"发现的威胁已全部处理");
  EXPECT_EQ(PendingThreatText(2, true), L"还有2个威胁未处理");
  EXPECT_EQ(GetBooleanText(true), L"√");
  EXPECT_EQ(GetBooleanText(false), L"×");
}

}  // namespace
