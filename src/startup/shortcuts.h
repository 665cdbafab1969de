// The program's places in the Windows shell: its shortcut on the desktop, in
// the Quick Launch bar and in the Startup menu (the last one is the autorun),
// the two shortcuts of the program folder written at the first start, and the
// shell's open and explore verbs for the windows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/program_title.h"

namespace basDefender {

// The file name of the program's shortcut in every shell place.
inline constexpr wchar_t kShortcutFileName[] = L"澄岚工坊－卫犀(Korvanta).lnk";
inline constexpr const wchar_t* kShortcutDescription = kProgramTitle;
// The program folder's shortcuts: the safe-mode start and the uninstall.
inline constexpr wchar_t kSafeModeShortcutFileName[] = L"安全模式运行卫犀(Korvanta).lnk";
inline constexpr wchar_t kUninstallShortcutFileName[] = L"!!!卸载卫犀(Korvanta).lnk";
// The plain start shortcut older versions left in the program folder.
inline constexpr wchar_t kRunShortcutFileName[] = L"运行卫犀(Korvanta).lnk";
// The switch the autorun shortcut starts the program with.
inline constexpr wchar_t kAutoStartSwitch[] = L"/AutoStart";

// Shortcut places.
enum ShortcutPlace : int32_t { kPlaceDesktop = 0, kPlaceQuickLaunch = 1, kPlaceStartupMenu = 2 };

// Where a place's folder lies: a shell special folder and the part below it
// (empty or starting with "\").
struct ShortcutFolderRule {
  int csidl;
  std::wstring below;
};
// The rule of a place; places outside 0..2 have none (csidl -1).
ShortcutFolderRule ShortcutFolderOf(int32_t place);
// The word the success message names the place with ("桌面" ...); empty for
// an unknown place.
std::wstring ShortcutPlaceWord(int32_t place);

// Every shortcut file the program may have left in its own folder.
std::vector<std::wstring> ProgramFolderShortcutNames();

#ifdef _WIN32
// The shortcut path of each place: the place's folder + "\" + the shortcut
// name; empty when the system has no such folder.
std::wstring GetShortcutPath(int32_t place);
std::wstring GetDesktopShortcutPath();
std::wstring GetQuickLaunchShortcutPath();
std::wstring GetStartupShortcutPath();

// create: CreateShortcut with the program's description and no arguments;
// otherwise the place's shortcut file is deleted.
void SetShortcut(bool create, int32_t place, void* owner);
// Writes the program's shortcut with these arguments at the place and says so
// in a message box; a failure is logged "(CreateShortcut)" and shows nothing.
// True when written.
bool CreateShortcut(const std::wstring& description, int32_t place, void* owner,
                    const std::wstring& arguments);
// The autorun shortcut in the Startup menu. Present: removed with remove,
// else left alone. Absent: remove writes "AutoRun" 0; adding asks first (once
// per settings file, "ShowAutoRunConfirm") when ask is set, a 10-second
// question whose time-out counts as Yes.
void SetAutoRun(bool ask, bool remove, void* owner);
// The safe-mode and uninstall shortcuts of the program folder; true when both
// were written.
bool CreateProgramFolderShortcuts();

// Opens a folder in an Explorer window.
void ExploreFolder(const std::wstring& folder);
#endif

}  // namespace basDefender
