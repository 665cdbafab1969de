// The one name sanitiser of the archive readers. Stored entry names are
// untrusted: they may climb out with "..", start at a root, name a drive or a
// network share, or hold characters Windows cannot store. Every reader and
// caller turns a stored name into a target path only through here.
#pragma once
#include <string>
#include <string_view>

namespace basEntryName {

// The stored name as a relative path with "\" separators: empty, "." and ".."
// components, leading separators and drive, UNC and device prefixes dropped;
// characters invalid in Win32 names mapped to "_"; trailing dots and blanks
// (which Windows strips) removed; reserved device names ("CON", "NUL", "COM1"
// ...) prefixed with "_". Empty when nothing is left.
std::wstring SanitiseEntryName(std::wstring_view name);

// True when path names something strictly below folder, after folding "." and
// ".." lexically. Both in either separator form; compared without case.
bool IsBelowFolder(std::wstring_view path, std::wstring_view folder);

// folder + separator + the sanitised name; empty when the name is refused
// (nothing left, or the result is not below folder).
std::wstring TargetPath(std::wstring_view folder, std::wstring_view name);

}  // namespace basEntryName
