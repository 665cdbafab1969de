// Small system wrappers of basHelper2: opening and deleting files, boot mode and
// the debug privilege.
#pragma once
#include <string>
#include <string_view>

namespace basHelper2 {

// True when the file can be opened for reading while others share it (closed
// again at once); false for a missing file, a folder or an unreadable file.
bool CanOpenFile(std::wstring_view path);
// Deletes the file with the platform's delete function; true on success.
bool DeleteFileApi(std::wstring_view path);

// False in the built program (no development environment runs it). Callers
// pass it as the force flag of their log entries.
constexpr bool IsInIDE() { return false; }

#ifdef _WIN32
// For a ".lnk" path (any case): a path that cannot be opened gets the folder
// put in front; an openable shortcut is resolved without user interface and
// path becomes its target file. True for every ".lnk" path, resolved or not;
// false for other paths and on failure.
bool ResolveShortcutTarget(const std::wstring& folder, std::wstring& path);
// True for a fail-safe boot, with or without network.
bool IsSafeModeBoot();
// Switches the debug privilege of the own process; the outcome is not examined.
void EnableDebugPrivilege(bool enable);
#endif

}  // namespace basHelper2
