// The scan-target picker as the scan pages set it up: the drives with check
// boxes and the three pseudo-target nodes, a targets text ticked into it (a
// deep folder and the memory), the text read back beside it, and the
// flat-border rules over the page's standard windows: combo boxes and
// buttons tagged "S" get the flat look, untagged buttons keep the system's.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/frames/flat_border.h"
#include "controls/tree/folder_tree.h"
#include "demo_page.h"
#include "flat_border_page_util.h"
#include "windows/scan_names.h"
#include "windows/targets/scan_target_tree.h"

// The folder the page ticks besides the memory.
inline const wchar_t kScanTargetsPageFolder[] = L"C:\\users\\Public\\Music\\";

void BuildPage_scan_targets(DemoPage& page) {
  HFONT font = PageFont(page, 9);
  auto& tree = page.Make<controls::ucFolderView>();
  tree.Create(*page.host, L"fvTargets", 240, 240, 4800, 5500);
  basDefender::InitTargetTree(tree);
  basDefender::SetTargets(tree, std::wstring(kScanTargetsPageFolder) + L"|/Memory", false, false,
                          false);

  PageChild(page, font, L"Static", L"扫描目标", 0, 0, 5300, 240, 3400, 300);
  HWND targets = PageChild(page, font, L"Edit", basDefender::GetTargets(tree, true).c_str(),
                           ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, WS_EX_CLIENTEDGE, 5300, 600,
                           3400, 360);
  controls::SetControlName(targets, L"txtTargets");

  PageChild(page, font, L"Static", L"扫描速度", 0, 0, 5300, 1200, 3400, 300);
  HWND speed = PageChild(page, font, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                         0, 5300, 1560, 3400, 2400);
  controls::SetControlName(speed, L"cboSpeed");
  for (int mode = 0; mode < 3; ++mode)
    SendMessageW(speed, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(basDefender::GetScanSpeedDescription(mode).c_str()));
  SendMessageW(speed, CB_SETCURSEL, 1, 0);

  HWND ok = PageChild(page, font, L"Button", L"确定", BS_PUSHBUTTON | WS_TABSTOP, 0, 5300, 2400,
                      1500, 420);
  controls::SetControlName(ok, L"cmdOK");
  controls::SetControlTag(ok, L"S");
  HWND cancel = PageChild(page, font, L"Button", L"取消", BS_PUSHBUTTON | WS_TABSTOP, 0, 7200,
                          2400, 1500, 420);
  controls::SetControlName(cancel, L"cmdCancel");
  PageChild(page, font, L"Static", L"“确定”平面边框；“取消”保持系统外观。", 0, 0, 5300, 3100,
            3600, 700);

  // The page keeps the borders while it lives; they let go when it closes.
  auto& borders = page.Make<std::vector<std::unique_ptr<controls::cBorderEx>>>();
  basHelper::ApplyFlatBorders(page.form, borders, true);
}
