// A form with flat-bordered controls: text boxes (one with margins and the
// shell's path completion), combo boxes, a tagged command button, a
// horizontal scroll bar, and one of each left in the system's look.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "controls/base/control_host.h"
#include "controls/frames/flat_border.h"
#include "demo_page.h"
#include "flat_border_page_util.h"

// Places plain Win32 controls on the form itself, then lays flat borders over them. PageChild
// creates each from a rectangle in twips and gives it a font the page owns. The border calls come
// last because they work on windows that must already exist: ApplyFlatBorders is given the form,
// while the scroll bar gets a border object of its own. The list and that object are made through
// the page, so they outlive this function.
void BuildPage_flat_border(DemoPage& page) {
  HFONT font = PageFont(page, 9);
  HFONT bold = PageFont(page, 10, true);
  PageChild(page, bold, L"Static", L"平面边框：鼠标移上或获得焦点时下沉", 0, 0, 240, 180, 8000,
            300);

  PageChild(page, font, L"Static", L"扫描路径", 0, 0, 240, 720, 1400, 300);
  HWND path = PageChild(page, font, L"Edit", L"C:\\Program Files\\Korvanta",
                        ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 1700, 660, 4600, 360);
  PageChild(page, font, L"Static", L"排除的扩展名", 0, 0, 240, 1260, 1400, 300);
  PageChild(page, font, L"Edit", L"*.log; *.tmp", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
            1700, 1200, 4600, 360);

  PageChild(page, font, L"Static", L"扫描方式", 0, 0, 240, 1800, 1400, 300);
  // A combo box's height includes its dropped list, so 3000 twips leaves room for the items and is
  // not the height of the closed field.
  HWND mode = PageChild(page, font, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                        0, 1700, 1740, 2400, 3000);
  for (const wchar_t* item : {L"快速扫描", L"全盘扫描", L"自定义扫描"})
    SendMessageW(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(mode, CB_SETCURSEL, 0, 0);
  PageChild(page, font, L"Static", L"处理方式", 0, 0, 240, 2340, 1400, 300);
  HWND action = PageChild(page, font, L"ComboBox", L"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP,
                          0, 1700, 2280, 2400, 3000);
  for (const wchar_t* item : {L"隔离", L"删除", L"仅报告"})
    SendMessageW(action, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(action, CB_SETCURSEL, 0, 0);

  PageChild(page, font, L"Static", L"扫描深度", 0, 0, 240, 2940, 1400, 300);
  HWND depth = PageChild(page, font, L"ScrollBar", L"", SBS_HORZ, 0, 1700, 2900, 4600, 255);
  // Range 0 to 100 with a page of 10: the thumb can be moved to 91 at most (100 - 10 + 1), and
  // starts at 40.
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 40, 0};
  SetScrollInfo(depth, SB_CTL, &si, TRUE);

  HWND start = PageChild(page, font, L"Button", L"开始扫描", BS_PUSHBUTTON | WS_TABSTOP, 0, 1700,
                         3600, 1500, 420);
  // Tagged before ApplyFlatBorders goes over the form; the next button stays untagged and keeps
  // the system's look.
  controls::SetControlTag(start, L"s");
  PageChild(page, font, L"Button", L"取消（系统外观）", BS_PUSHBUTTON | WS_TABSTOP, 0, 3400, 3600,
            2200, 420);

  PageChild(page, font, L"Static",
            L"边框为一像素平面线；文本框缩小四像素，边框画在父窗口上。", 0, 0, 240, 4400, 8500,
            300);

  // Held by pointer, so a border object keeps its address when the list grows.
  auto& borders = page.Make<std::vector<std::unique_ptr<controls::cBorderEx>>>();
  basHelper::ApplyFlatBorders(page.form, borders, true);
  auto& bar = page.Make<controls::cBorderEx>();
  bar.Attach(depth);
  controls::cBorderEx::SetMarginEx(path, 4, 4);
  basAutoComplete::EnableAutoComplete(path, 0);
}
