/*
 * Answers the main window's questions from fixed tables and plain conditions, and carries out
 * nothing itself: the caller gets an Action, a list of steps or a text and acts on it. PaneTable
 * and ItemAction are tied together only by their string keys, so a pane item whose key has no
 * entry in ItemAction would do nothing when clicked. Hot keys lead to the same Action type by key
 * code. Nothing changes once a table has been built on first use, so the calls need no particular
 * order.
 */
#include "windows/main/main_commands.h"

#include <map>

namespace frmKorvantaCommands {

const std::vector<PaneGroup>& PaneTable() {
  // Built on the first call and kept until the process ends, so the returned reference stays valid
  // for the callers.
  static const std::vector<PaneGroup> table = {
      {L"Shield", L"保护", true, {{L"frmShield", L"实时保护", 1}, {L"OptionSettings", L"选项设置", 11}}},
      {L"Scan",
       L"扫描",
       false,
       {{L"ShortcutMemory", L"内存", 21},
        {L"ShortcutMyDocs", L"我的文档", 20},
        {L"ShortcutSystem", L"系统区", 13},
        {L"ShortcutHarddisks", L"所有硬盘", 17},
        {L"ShortcutRegistry", L"注册表", 22},
        {L"frmShortcuts", L"快捷方式", 3},
        {L"frmSystemScan", L"自定义...", 2}}},
      {L"Advanced",
       L"高级",
       false,
       {{L"Update", L"智能更新", 9},
        {L"frmSupport", L"使用支持", 7},
        {L"frmProvocativeHeuristic", L"可疑分析", 13},
        {L"frmReportThreat", L"上报威胁", 12},
        {L"frmQuarantine", L"隔离中心", 5},
        {L"frmHistory", L"历史记录", 6},
        {L"frmSchedule", L"任务计划", 4},
        {L"frmNetworkMonitor", L"网络监控", 14}}},
  };
  return table;
}

Action ItemAction(const std::wstring& key) {
  // An entry without a second value gets arg 0, which is also what ShortcutHarddisks carries, so
  // arg means something only together with its command. Some keys here, such as ShortcutRemovables
  // and Donate, have no item in PaneTable.
  static const std::map<std::wstring, Action> table = {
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
  };
  auto found = table.find(key);
  // An unknown key gives the default Action, kNone with arg 0, so callers can pass a key without
  // checking it first.
  return found == table.end() ? Action{} : found->second;
}

Action HotKeyAction(int32_t key_code, int32_t shift) {
  constexpr int32_t kShift = 1, kCtrl = 2;
  constexpr int32_t kF1 = 0x70;
  // The function keys count up from F1, so kF1 + 8 is F9. F2 to F12 ignore the mask, while F1
  // shows the manual only when the mask is exactly Ctrl. The letters compare the whole mask too:
  // Ctrl+Shift+M comes as 3, not 2, and does nothing.
  switch (key_code) {
    case kF1: return shift == kCtrl ? Action{Command::kManual} : Action{Command::kAbout, 1};
    case kF1 + 1:
    case kF1 + 2: return {Command::kRebuildPane};
    case kF1 + 3: return {Command::kViewShield};
    case kF1 + 4: return {Command::kViewSystemScan};
    case kF1 + 5: return {Command::kViewHistory};
    case kF1 + 6: return {Command::kViewSchedule};
    case kF1 + 7: return {Command::kViewQuarantine};
    case kF1 + 8: return {Command::kUpdate};
    case kF1 + 9: return {Command::kViewShortcut};
    case kF1 + 10: return {Command::kReportThreat};
    case kF1 + 11: return {Command::kOptions};
    case 'M': return shift == kCtrl ? Action{Command::kHideToTray} : Action{};
    case 'X': return shift == kShift ? Action{Command::kQuit} : Action{};
    case 'H': return shift == kCtrl ? Action{Command::kProvocativeHeuristic} : Action{};
  }
  return {};
}

std::vector<std::pair<int16_t, bool>> GroupClickSteps(int32_t group, bool expanded) {
  if (group < 1 || group > 3) return {};
  // The clicked group is open already, so only the other two are closed: group 2 gives {1, false},
  // {3, false}.
  if (expanded) {
    std::vector<std::pair<int16_t, bool>> steps;
    for (int16_t g = 1; g <= 3; ++g)
      if (g != group) steps.push_back({g, false});
    return steps;
  }
  // Closing a group hands over to another, so that one stays open: closing 1 opens 2, closing 2 or
  // 3 opens 1. The steps name all three groups, so the outcome does not depend on how the others
  // stood.
  if (group == 1) return {{3, false}, {2, false}, {1, false}, {2, true}};
  return {{1, true}, {3, false}, {2, false}};
}

std::wstring GetBooleanText(bool state) { return state ? L"√" : L"×"; }

const std::vector<TrayMenuItem>& TrayMenuTable() {
  // The first caption is the one SysTrayMenuTexts gives for stopped protection, so the two have to
  // change together.
  static const std::vector<TrayMenuItem> table = {
      {L"mnuSysTraySetupMonitor", L"启动实时保护(&S)", true},
      {L"mnuSysTrayViewThreates", L"查看实时扫描到的威胁(&T)", true},
      {L"mnuSysTrayViewChanges", L"查看实时监控到的修改(&C)", true},
      {L"mnuSysTrayConfigMonitor", L"详细配置(&O)...", true},
      {L"mnuSysTrayHR", L"-", true},
      {L"mnuSysTrayReportThreat", L"举报您认为有威胁的文件(&R)", true},
      {L"mnuSysTrayHR2", L"-", true},
      {L"mnuSysTrayShowKorvanta", L"打开卫犀(&D)", true},
      {L"mnuSysTrayUpdate", L"智能更新(&U)", true},
      {L"mnuSysTrayAbout", L"关于(&A)", false},
      {L"mnuSysTrayHR3", L"-", true},
      {L"mnuSysTrayExit", L"退出(&X)", true},
  };
  return table;
}

ProtectionTexts SysTrayMenuTexts(bool running, bool paused) {
  // Tested before paused, which therefore has no effect while protection is stopped. In each pair
  // the caption names what can be done next and the balloon the present state.
  if (!running) return {L"启动实时保护(&S)", L"实时保护停止了"};
  if (paused) return {L"继续实时保护(&R)", L"实时保护暂停了"};
  return {L"暂停实时保护(&P)", L"实时保护启动了"};
}

std::wstring NormalTrayToolTip(const std::wstring& version, const std::wstring& update_date) {
  return std::wstring(kTrayTitle) + L" (" + version + L")\r\n威胁数据库最后更新：" + update_date;
}

std::wstring RealtimeShieldBalloon(bool on) {
  return std::wstring(kTrayTitle) + L" " + (on ? L"实时保护 启用中" : L"实时保护 被禁用");
}

std::wstring StillRunningBalloon() {
  return std::wstring(kTrayTitle) + L" 仍然在运行，如果要退出，请右击托盘图标，选择“退出”";
}

std::wstring PendingThreatText(int32_t count, bool found) {
  // Negative counts are treated like 0. The found flag matters only here; with a count of 3 the
  // text names the 3 whatever the flag says.
  if (count < 1) return found ? L"发现的威胁已全部处理" : L"没有发现威胁";
  return L"还有" + std::to_wstring(count) + L"个威胁未处理";
}

}  // namespace frmKorvantaCommands
