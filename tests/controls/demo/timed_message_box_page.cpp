// The message box with a count-down: buttons open boxes of each kind, and the
// page opens a count-down box with captions of its own once it is shown.
#include <string>

#include "controls/dialogs/timed_message_box.h"
#include "demo_button_panel.h"
#include "demo_page.h"

namespace {
constexpr UINT_PTR kBoxTitleTimer = 0x544D;
}  // namespace

void BuildPage_timed_message_box(DemoPage& page) {
  auto& panel = page.Make<DemoButtonPanel>();
  panel.Create(*page.host, L"ucTimedMsgBox", 0, 0, 9000, 6000);
  panel.AddLabel(L"倒计时消息框", 240, 180, true);
  panel.AddLabel(L"倒计时结束时消息框自动关闭，结果为 0；按下按钮时结果为按钮的值。", 240, 660);
  auto& result = panel.AddLabel(L"结果：（尚未关闭）", 240, 5280);
  HWND form = page.form;
  auto show = [form, &result](const std::wstring& prompt, int32_t flags, int32_t seconds,
                              const std::wstring& c1, const std::wstring& c2) {
    const int32_t answer =
        modMsgBox::MsgBoxEx(prompt, form, flags, L"", seconds, L"", L"", c1, c2);
    result.SetCaption(L"结果：" + std::to_wstring(answer));
  };
  panel.AddButton(L"十秒后自动确定", 240, 1200, 2600, 420, [show] {
    show(L"将于 \\t 秒后自动确定。", MB_OK | MB_ICONINFORMATION, 10, L"", L"");
  });
  panel.AddButton(L"自定义按钮文字", 3000, 1200, 2600, 420, [show] {
    show(L"是否立即更新病毒库？", MB_YESNO | MB_ICONQUESTION, 0, L"立即更新", L"以后再说");
  });
  panel.AddButton(L"无倒计时", 5760, 1200, 2600, 420, [show] {
    show(L"扫描已完成，未发现威胁。", MB_OK | MB_ICONINFORMATION, 0, L"", L"");
  });
  // Opened by itself, so the page's picture shows a box counting down; the
  // page takes its title once that box is up and drawn.
  static std::wstring title;
  title = demo_page::OpeningTitle(form);
  SetTimer(form, kBoxTitleTimer, 100, [](HWND owner, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowW(L"#32770", nullptr);
    if (!box || GetWindow(box, GW_OWNER) != GetAncestor(owner, GA_ROOT) || !IsWindowVisible(box)) return;
    KillTimer(owner, id);
    demo_page::TitleWhenDrawn(owner, box, title);
  });
  panel.Post([show] {
    show(L"程序将于 \\t 秒后自动退出。\n是否立即退出？", MB_YESNO | MB_ICONQUESTION, 60,
         L"立即退出", L"稍后");
  });
}
