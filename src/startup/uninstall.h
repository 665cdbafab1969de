// The removal of the program from the computer: its shell places, settings,
// optionally the user's data, the database, logs, the protection server and
// the legacy service, and at last the program file itself, which a hidden
// batch file deletes once the process has ended.
#pragma once
#include <string>
#include <string_view>

namespace basDefender {

// The batch file in the program folder.
inline constexpr wchar_t kUninstallBatchName[] = L"~KorvantaUninstall.bat";
// How often the batch tries to delete the program file, one second apart,
// before it gives up (a file it may not delete would keep it going forever).
inline constexpr int kUninstallBatchTries = 120;

// The batch text (lines ending in CR LF): deletes the program file, tries
// again after a pause while it is still there (up to kUninstallBatchTries),
// then deletes itself. Every path is quoted, and "%" doubled so that cmd
// reads it as a character of the path.
// system_folder (with its trailing backslash) holds the ping it waits with,
// so none of that name where the batch runs is run instead.
std::wstring UninstallBatchText(std::wstring_view programPath, std::wstring_view system_folder);

// A folder named by a user setting that the uninstall may empty of the
// program's own files and remove: not empty and not a drive root (nor a
// share's root). The folder given with or without its trailing backslash.
bool IsClearableDataFolder(std::wstring_view folder);

// The folder with exactly one trailing backslash.
std::wstring WithTrailingBackslash(std::wstring_view folder);

#ifdef _WIN32
// Asks whether the user's data goes too, then removes everything; any
// failure stops the steps with a message. The caller ends the process.
void UninstallProgram();
#endif

}  // namespace basDefender
