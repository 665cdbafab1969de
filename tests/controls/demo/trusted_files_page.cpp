// The trusted files page as the options window hosts it (its window made a
// child of the demo page, sized in twips), over a user exclusion list of its
// own in the temporary folder with a folder mask, a file and a pattern.
#include <windows.h>

#include <string>

#include "actions/exclusions.h"
#include "controls/base/screen_units.h"
#include "demo_page.h"
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "windows/exclude_files/exclude_files_page.h"

void BuildPage_trusted_files(DemoPage& page) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetBaseFolder(std::wstring(temp) + L"korvanta_demo_trusted_files\\");
  FileFuncs().MakePath(ConfigFolder());
  basExcludeFiles::LoadUserExcludeList();
  if (basExcludeFiles::UserExcludeList().Count() == 0) {
    basExcludeFiles::UserExcludeList().Assign(
        {L"C:\\工具\\*", L"D:\\软件\\编辑器.exe", L"C:\\Program Files\\Korvanta\\*.dll"});
    basExcludeFiles::SaveUserExcludeList();
  }
  basExcludeFiles::RebuildWorkingExcludeList();

  frmExcludeFileList& trusted = ExcludeFileListPage();
  HWND window = trusted.hwnd();
  if (!window) return;
  SetWindowLongPtrW(window, GWL_STYLE,
                    (GetWindowLongPtrW(window, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
  SetParent(window, page.form);
  trusted.SetIsInitialized(true);
  RECT rc;
  GetClientRect(page.form, &rc);
  SetWindowPos(window, nullptr, 0, 0, rc.right, rc.bottom, SWP_NOZORDER);
  trusted.ResizeFormEx(static_cast<float>(rc.right * controls::TwipsPerPixelX()),
                       static_cast<float>(rc.bottom * controls::TwipsPerPixelY()));
  ShowWindow(window, SW_SHOW);
}
