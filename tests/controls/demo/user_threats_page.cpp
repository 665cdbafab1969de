// The user threat list page as the options window hosts it (its window made
// a child of the demo page, sized in twips), over a list of its own in the
// temporary folder with a suspicious file and an infected one.
#include <windows.h>

#include <string>

#include "windows/user_threats/user_threats_page.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "detection/user_threat_list.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"

void BuildPage_user_threats(DemoPage& page) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + L"korvanta_demo_user_threats\\");
  FileFuncs().MakePath(ConfigFolder());
  basUserThreatDB::UserThreats.Entries = {
      {L"C:\\下载\\可疑程序.exe", 1, L"5ba9e7e20c1c414a65333d3a8a9248e6"},
      {L"D:\\工具\\被感染的文件.exe", 2, L"0f1e2d3c4b5a69788796a5b4c3d2e1f0"}};
  basUserThreatDB::UserThreats.EntryCount = 2;

  frmThreatUserDB& threats = ThreatUserDBPage();
  HWND window = threats.hwnd();
  if (!window) return;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  SetParent(window, page.form);
  threats.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  threats.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                       static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
}
