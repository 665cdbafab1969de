// Small system wrappers of basHelper2: opening and deleting files, boot mode and
// the debug privilege.
#pragma once
#include <string_view>

namespace basHelper2 {

// True when the file can be opened for reading while others share it (closed
// again at once); false for a missing file, a folder or an unreadable file.
bool CanOpenFile(std::wstring_view path);
// Deletes the file with the platform's delete function; true on success.
bool DeleteFileApi(std::wstring_view path);

#ifdef _WIN32
// True for a fail-safe boot, with or without network.
bool IsSafeModeBoot();
// Switches the debug privilege of the own process; the outcome is not examined.
void EnableDebugPrivilege(bool enable);
#endif

}  // namespace basHelper2
