// The main window's reading of the update window's progress messages: one
// table of messages against what they ask for, the result texts, the tray
// menu caption and the tray icon's animation.
#include <gtest/gtest.h>

#include "foundation/text_codec.h"
#include "windows/main/update_progress.h"

namespace {

using frmKorvantaUpdate::ProgressKind;

// Feeds progress messages as plain strings to the parser and checks the step that comes back: its
// kind, whether the tray icon moves, the details text and the finish code. The second test covers
// the menu caption and the tray animation, whose phase is carried from one call to the next. No
// window is needed, so a change in wording or in a code shows up here as one failing row.
TEST(MainUpdateProgress, MessagesTable) {
  struct Case {
    const wchar_t* message;
    ProgressKind kind;
    // True on multiples of 5, zero included: 45 and 0 move the icon, 46 and 99 change only the
    // text.
    bool tray_step;
    const wchar_t* details;
    // Stays 0 unless a number was read after "A:FINISH:". An unknown code such as 42 is kept but
    // gets the plain finish text; one too large for the field, 99999999999999, ends as 0.
    int32_t code;
  } cases[] = {
      {L"P:45", ProgressKind::kPercent, true, L"更新进度：45%", 0},
      {L"P:46", ProgressKind::kPercent, false, L"更新进度：46%", 0},
      {L"P:0", ProgressKind::kPercent, true, L"更新进度：0%", 0},
      {L"P:99", ProgressKind::kPercent, false, L"更新进度：99%", 0},
      {L"P:", ProgressKind::kNone, false, L"", 0},
      {L"A:", ProgressKind::kNone, false, L"", 0},
      {L"", ProgressKind::kNone, false, L"", 0},
      {L"I:正在连接服务器", ProgressKind::kNone, false, L"", 0},
      {L"Q:45", ProgressKind::kNone, false, L"", 0},
      {L"A:CLOSE", ProgressKind::kClose, false, L"即将关闭：澄岚工坊－卫犀(Korvanta)", 0},
      {L"A:RELOAD_DB", ProgressKind::kReloadDB, false, L"正在更新文件，请稍候...", 0},
      {L"A:RELOAD_DBCORE", ProgressKind::kReloadGroup, false, L"更新数据库：core", 0},
      {L"A:RELOAD_DBUPDATE", ProgressKind::kReloadGroup, false, L"更新数据库：update", 0},
      {L"A:RELOAD_DBEXTENSION", ProgressKind::kReloadGroup, false, L"更新数据库：extension", 0},
      {L"A:RELOAD_DBOTHER", ProgressKind::kNone, false, L"", 0},
      {L"A:FINISH:", ProgressKind::kFinish, false, L"完成。", 0},
      {L"A:FINISH", ProgressKind::kFinish, false, L"完成。", 0},
      {L"A:FINISH:1", ProgressKind::kFinish, false, L"完成：无需更新", 1},
      {L"A:FINISH:2", ProgressKind::kFinish, false, L"数据库成功更新！可以对系统进行扫描", 2},
      {L"A:FINISH:3", ProgressKind::kFinish, false, L"需要重新启动系统。", 3},
      {L"A:FINISH:4", ProgressKind::kFinish, false, L"完成：数据库没有新的内容", 4},
      // A failed run names its cause.
      {L"A:FINISH:90", ProgressKind::kFinish, false, L"失败：没有配置可用的更新服务器", 90},
      {L"A:FINISH:91", ProgressKind::kFinish, false, L"失败：无法连接更新服务器", 91},
      {L"A:FINISH:92", ProgressKind::kFinish, false, L"失败：更新信息文件无效", 92},
      {L"A:FINISH:93", ProgressKind::kFinish, false, L"失败：无法下载更新包", 93},
      {L"A:FINISH:94", ProgressKind::kFinish, false, L"失败：更新包已损坏", 94},
      {L"A:FINISH:95", ProgressKind::kFinish, false, L"失败：检查新版本时出错", 95},
      {L"A:FINISH:96", ProgressKind::kFinish, false, L"完成：用户取消", 96},
      {L"A:FINISH:97", ProgressKind::kFinish, false, L"失败：无法读取更新信息", 97},
      {L"A:FINISH:98", ProgressKind::kFinish, false, L"失败：更新网站被屏蔽", 98},
      {L"A:FINISH:99", ProgressKind::kFinish, false, L"失败。", 99},
      {L"A:FINISH:42", ProgressKind::kFinish, false, L"完成。", 42},
      {L"A:FINISH:99999999999999", ProgressKind::kFinish, false, L"完成。", 0},
      {L"A:OTHER", ProgressKind::kNone, false, L"", 0},
  };
  for (const Case& c : cases) {
    // The message is converted because the trace takes narrow text; without it a failure would not
    // tell which row it came from.
    SCOPED_TRACE(text::ToUtf8(c.message));
    const frmKorvantaUpdate::ProgressStep step = frmKorvantaUpdate::ParseUpdateProgress(c.message);
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.tray_step, c.tray_step);
    EXPECT_EQ(step.details, c.details);
    EXPECT_EQ(step.finish_code, c.code);
  }
}

TEST(MainUpdateProgress, MenuCaptionAndTrayAnimation) {
  EXPECT_EQ(frmKorvantaUpdate::UpdateMenuCaption(L"46%"), L"智能更新 46%");
  // An empty percentage brings back the idle caption, with its access key.
  EXPECT_EQ(frmKorvantaUpdate::UpdateMenuCaption(L""), L"智能更新(&U)");
  // Phase 0 shows the state's icon (scan, protection, neither), phase 2 the update icon.
  struct Step {
    // Scanning outranks protection: with both true, phase 0 gives 135, not the 110 of protection
    // alone. In phase 2 neither counts and the icon is 147.
    bool scanning, protecting;
    int32_t icon, phase_after;
  } steps[] = {{false, false, 162, 2}, {false, false, 147, 0}, {false, true, 110, 2},
               {true, true, 147, 0},   {true, true, 135, 2},   {true, false, 147, 0}};
  // Declared outside the loop because each call updates it for the next one: the six steps run 0,
  // 2, 0, 2, 0, 2 and end at 0 again.
  int32_t phase = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(frmKorvantaUpdate::NextTrayUpdateIcon(phase, s.scanning, s.protecting), s.icon);
    // Holds only after the call above, which has already moved the phase on.
    EXPECT_EQ(phase, s.phase_after);
  }
}

}  // namespace
