// The two automatic-action pages as the options window hosts them (each
// window made a child of the demo page, sized in twips), over stores of their
// own in the temporary folder: "auto_actions" the file-system list with a
// pattern, files and each action; "system_change_actions" the remembered
// decisions on a start-up value, a browser setting and a start-up file.
#include <windows.h>

#include <string>

#include "actions/auto_action_lists.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "windows/auto_actions/auto_action_pages.h"

namespace {

void DemoStores() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + L"korvanta_demo_auto_actions\\");
  FileFuncs().MakePath(ConfigFolder());
}

void Host(DemoPage& page, auto_actions::cAutoActionFrame& frame) {
  HWND window = frame.hwnd();
  if (!window) return;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  SetParent(window, page.form);
  frame.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  frame.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                     static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
}

}  // namespace

void BuildPage_auto_actions(DemoPage& page) {
  DemoStores();
  using namespace basFileSystemAutoActions;
  LoadFileSystemAutoActions();
  if (FileSystemAutoActions().Count() == 0) {
    SetExactFileSystemAutoAction(L"C:\\下载\\*.scr", 3);
    SetExactFileSystemAutoAction(L"C:\\下载\\病毒.exe", 2);
    SetExactFileSystemAutoAction(L"D:\\工具\\注册机.exe", 4);
    SetExactFileSystemAutoAction(L"C:\\Windows\\Temp\\a.dll", 1);
    SetExactFileSystemAutoAction(L"E:\\autorun.inf", 0);
  }
  Host(page, FileSystemAutoActionListPage());
}

void BuildPage_system_change_actions(DemoPage& page) {
  DemoStores();
  using namespace basSystemChangeAutoActions;
  LoadSystemChangeAutoActions();
  if (SystemChangeAutoActions().Count() == 0) {
    AddSystemChangeAutoAction(0, 1, L"ctfmon", L"", 1);
    AddSystemChangeAutoAction(1, 2, L"Start Page", L"", 2);
    AddSystemChangeAutoAction(3, 24, L"更新程序.lnk", L"", 0);
  }
  Host(page, SystemChangeAutoActionListPage());
}
