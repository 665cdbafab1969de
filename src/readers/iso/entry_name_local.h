// Entry names taken from images and mail files become file names below the
// extraction folder. Until the readers' shared sanitiser is in the tree, the ISO
// and mail readers call this one; it follows the same rules so the switch is a
// one-line change.
#pragma once
#include <string>
#include <string_view>

namespace readers_local {

// A relative Windows path that cannot leave the folder it is joined to: empty,
// "." and ".." components, leading separators and drive or UNC prefixes are
// dropped; "/" becomes "\"; characters Win32 names cannot hold become "_".
std::wstring SanitizeEntryName(std::wstring_view name);

}  // namespace readers_local
