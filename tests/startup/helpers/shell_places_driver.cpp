// Calls the program's shell-place operations the way its windows will, with
// the settings in <base>\KorvantaConfig\Korvanta.cfg:
//   shell_places_driver <base> shortcut create|delete <place>
//   shell_places_driver <base> autorun ask|add|remove
//   shell_places_driver <base> menu add|remove
//   shell_places_driver <base> paths
// "paths" prints the three shortcut paths, one a line (UTF-8). "autorun ask"
// owns the question with a window of its own, as the main window does.
// Exit code 0 when the operation ran, 2 on a bad command line.
#include <windows.h>

#include <string>

#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "print_line.h"
#include "startup/context_menu.h"
#include "startup/shortcuts.h"

namespace {

HWND OwnerWindow() {
  HWND owner = CreateWindowExW(0, L"STATIC", L"shell places owner", WS_OVERLAPPEDWINDOW, 100, 100,
                               300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(owner, SW_SHOWNORMAL);
  return owner;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  std::wstring base = argv[1];
  if (base.back() != L'\\') base += L'\\';
  SetBaseFolder(base);
  FileFuncs().MakePath(ConfigFolder());
  const std::wstring command = argv[2];
  const std::wstring what = argc > 3 ? argv[3] : L"";
  using namespace basDefender;
  if (command == L"shortcut" && argc == 5) {
    SetShortcut(what == L"create", _wtoi(argv[4]), nullptr);
  } else if (command == L"autorun" && argc == 4) {
    if (what == L"ask") {
      HWND owner = OwnerWindow();
      SetAutoRun(true, false, owner);
      DestroyWindow(owner);
    } else {
      SetAutoRun(false, what == L"remove", nullptr);
    }
  } else if (command == L"menu" && argc == 4) {
    SetExplorerContextMenu(what == L"add");
  } else if (command == L"paths" && argc == 3) {
    for (int32_t place = 0; place < 3; ++place) PrintLine(GetShortcutPath(place));
  } else {
    return 2;
  }
  return 0;
}
