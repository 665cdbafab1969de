// The file information panel's page: this program's own command line, with
// its icon and version lines, above a panel showing a missing file.
#include <windows.h>

#include <string>

#include "controls/base/standard_controls.h"
#include "controls/images/file_info.h"
#include "demo_page.h"

void BuildPage_fileInfo(DemoPage& page) {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  auto& own = page.Make<controls::ucFileInfo>();
  own.Create(*page.host, L"ucFileInfo", 120, 120, 8400, 1080);
  own.SetPath(std::wstring(program) + L" /x");
  auto& missing = page.Make<controls::ucFileInfo>();
  missing.Create(*page.host, L"ucFileInfoMissing", 120, 1440, 8400, 1080);
  missing.SetPath(L"C:\\没有这个文件.exe");
}
