// The page check of the three option controls: every text read back from
// its window equals the control's text and fits its window in its font, no
// window overlaps a sibling, and a picture is kept for looking at. Run at
// 96 DPI with the other tests and at 120 DPI by page_check_win_test.sh.
#include "page_check.h"

#include <gtest/gtest.h>

#include "option_test_form.h"
#include "startup/settings_env.h"
#include "windows/options/finish_action_chooser.h"
#include "windows/options/scan_level_slider.h"
#include "windows/options/threat_action_chooser.h"

namespace {

// Puts each problem on its own line. No problems give an empty string, so comparing with L""
// passes only on a clean page, and a failure prints the whole list.
std::wstring Joined(const std::vector<std::wstring>& problems) {
  std::wstring all;
  for (const std::wstring& p : problems) all += p + L"\n";
  return all;
}

TEST(PageCheck, ThreatActionChooser) {
  OptionTestForm form(7800, 4800);
  // Declared after the form, so it is destroyed before the form that hosts it.
  ucKorvantaAction action;
  ASSERT_TRUE(action.Create(form.host, L"ucAction", 0, 0, 7800, 4800));
  action.SetAction(1);
  testing_support::PumpUntilIdle();
  const auto texts = page_check::Texts(form.hwnd());
  // The & marks stay in the expected captions because WM_GETTEXT returns them; Problems drops them
  // from buttons before measuring.
  const std::pair<const wchar_t*, const wchar_t*> expected[] = {
      {L"lblAction(5)", L"扫描到威胁时的动作"},
      {L"optActions(0)", L"询问用户(&A)"},
      {L"optActions(1)", L"清除(&R)"},
      {L"optActions(2)", L"直接删除(&D)"},
      {L"optActions(3)", L"隔离(&Q)"},
      {L"optActions(4)", L"忽略(&I)"},
      {L"lblAction(4)", L"仅通知用户，不做其它操作"},
      {L"lblAction(2)",
       L"某些木马/间谍/蠕虫/广告/恶意软件会在注册表等地方留下了让其自动启动的信息，强烈推荐使用["
       L"清除]彻底把这些威胁全部清理！"},
      {L"lblAction(0)", L"一般的威胁应该直接删除"},
      {L"lblAction(1)", L"把不能杀除的文件移动到隔离中心独立管理"},
      {L"lblAction(3)", L"忽略文件，不做任何操作"},
  };
  for (const auto& [name, text] : expected)
    EXPECT_EQ(page_check::Unwrapped(page_check::TextNamed(texts, name)), text) << name;
  EXPECT_EQ(Joined(page_check::Problems(form.hwnd())), L"");
  // The path comes back empty when KORVANTA_BUILD is not set, so the test needs that variable.
  EXPECT_NE(page_check::KeepPicture(form.hwnd(), "action"), L"");
}

TEST(PageCheck, ScanLevelSlider) {
  SettingsEnv env;
  env.WriteFile("");
  OptionTestForm form(6600, 3300);
  ucScanStrategyLevel level;
  ASSERT_TRUE(level.Create(form.host, L"ucLevel", 0, 0, 6600, 3300));
  level.SetScanStrategyLevel(3);
  testing_support::PumpUntilIdle();
  const auto texts = page_check::Texts(form.hwnd());
  EXPECT_EQ(page_check::TextNamed(texts, L"lblStrategyHint"), L"滑块移动设置扫描级别");
  EXPECT_EQ(page_check::TextNamed(texts, L"lblStrategyName"), L"扫描级别－高级");
  // Unwrapped takes out every CR and LF, so the description's lines run together here, each
  // starting with its "-".
  EXPECT_EQ(page_check::Unwrapped(page_check::TextNamed(texts, L"lblStrategyDescription")),
            L"-扫描可执行文件和压缩文件-扫描您计算机上的邮箱文件里的电子邮件-识别文件真实格式"
            L"-速度一般-启发式扫描：低-vEzoruz技术：启用-发现威胁时：询问用户-处理失败时：隔离");
  EXPECT_EQ(Joined(page_check::Problems(form.hwnd())), L"");
  EXPECT_NE(page_check::KeepPicture(form.hwnd(), "level"), L"");
}

TEST(PageCheck, FinishActionChooser) {
  OptionTestForm form(3600, 2700);
  ucFinishActions finish;
  // 120 + 3360 + 120 = 3600, which leaves the same margin left and right in the form.
  ASSERT_TRUE(finish.Create(form.host, L"faFinishAction", 120, 120, 3360, 330));
  testing_support::PumpUntilIdle();
  const auto texts = page_check::Texts(form.hwnd());
  EXPECT_EQ(page_check::TextNamed(texts, L"lblFinishAction"), L"完成后：");
  // A combo box reads as its entries joined by "|" in index order, so this one comparison fixes
  // the wording, the order and the count of seven.
  EXPECT_EQ(page_check::TextNamed(texts, L"cboFinishActions"),
            L"什么都不做|仅显示报告|注销|关机|重新启动|系统休眠|系统暂停/挂起");
  // For the combo box each entry's width is measured, less the arrow's room, but not its height.
  EXPECT_EQ(Joined(page_check::Problems(form.hwnd())), L"");
  EXPECT_NE(page_check::KeepPicture(form.hwnd(), "finish"), L"");
}

}  // namespace
