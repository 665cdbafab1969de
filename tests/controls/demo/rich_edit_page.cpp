// The rich edit box as the scan report shows it: a read-only description pane
// on the button face with a thin border, filled in "宋体" 9 with the found
// words highlighted; beside it an editable letter pane with a link.
#include "controls/edit/rich_edit.h"
#include "controls/frames/flat_border.h"
#include "demo_page.h"
#include "flat_border_page_util.h"

void BuildPage_rich_edit(DemoPage& page) {
  HFONT font = PageFont(page, 9);
  HFONT bold = PageFont(page, 10, true);
  PageChild(page, bold, L"Static", L"扫描报告描述（只读窗格）", 0, 0, 240, 180, 8000, 300);

  auto& report = page.Make<controls::cRichEdit>();
  report.Init(page.form);
  report.SetMaxLength(0x100000);
  report.SetViewMode(1);
  report.SetBorderStyle(0);
  controls::cBorderEx::ThinBorder(report.hwnd(), true);
  report.SetBackColor(0x8000000F);
  report.Move(PageX(240), PageY(540), PageX(8500), PageY(2400));
  // Each insert goes in front of the last, so the lines are given bottom first.
  report.InsertText(L"建议：立即隔离该文件并进行全盘扫描。\r", L"宋体", 9, false);
  report.InsertText(L"位置：C:\\Windows\\Temp\\setup32.exe\r", L"宋体", 9, false);
  report.InsertText(L"威胁名称：Trojan.Downloader（木马下载器）\r", L"宋体", 9, false);
  report.InsertText(L"发现木马程序\r", L"宋体", 12, true);
  report.HiliteText(L"木马");
  report.SetReadOnly(true);

  PageChild(page, bold, L"Static", L"威胁报告信件（可编辑）", 0, 0, 240, 3180, 8000, 300);
  auto& letter = page.Make<controls::cRichEdit>();
  letter.Init(page.form);
  letter.SetMaxLength(0xA00000);
  letter.SetViewMode(1);
  letter.SetBorderStyle(0);
  controls::cBorderEx::ThinBorder(letter.hwnd(), true);
  letter.Move(PageX(240), PageY(3540), PageX(8500), PageY(2200));
  letter.InsertText(L"访问 https://www.korvanta.com/ 查看样本分析。\r", L"宋体", 9, false);
  letter.InsertText(L"您好，我提交一个可疑文件供分析。\r", L"宋体", 9, false);
  letter.SetSelection(20, 45);  // the address on the second line
  letter.Setlink(true);
  letter.SelectNone();
  (void)font;
}
