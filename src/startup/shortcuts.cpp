/*
 * Two fixed tables turn a place number into a shell folder rule and into the word shown to the
 * user. GetShortcutPath joins a rule with the shortcut's file name.
 */
#include "startup/shortcuts.h"

namespace basDefender {

ShortcutFolderRule ShortcutFolderOf(int32_t place) {
  switch (place) {
    case kPlaceDesktop:
      return {0x0000, L""};  // CSIDL_DESKTOP
    case kPlaceQuickLaunch:
      return {0x001A, L"\\Microsoft\\Internet Explorer\\Quick Launch"};  // CSIDL_APPDATA
    case kPlaceStartupMenu:
      return {0x0007, L""};  // CSIDL_STARTUP
  }
  // The marker is negative because 0 is already the desktop's number.
  return {-1, L""};
}

std::wstring ShortcutPlaceWord(int32_t place) {
  switch (place) {
    case kPlaceDesktop:
      return L"桌面";
    case kPlaceQuickLaunch:
      return L"快捷启动栏";
    case kPlaceStartupMenu:
      return L"启动菜单";
  }
  return L"";
}

std::vector<std::wstring> ProgramFolderShortcutNames() {
  return {kShortcutFileName, kRunShortcutFileName, kSafeModeShortcutFileName,
          kUninstallShortcutFileName};
}

}  // namespace basDefender
