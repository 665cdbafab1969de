// Turns a cabinet's stored file names into target paths below an extraction
// folder. Stored names are untrusted: they may climb out with "..", start at a
// root, name a drive or a network share, or hold characters Windows cannot
// store.
//
// A private copy of the rules of the readers' shared entry-name sanitiser
// (basEntryName in readers/archive), kept until that one is on main; the
// cabinet reader then calls basEntryName::TargetPath instead.
#pragma once
#include <string>
#include <string_view>

namespace basCabEntryName {

// The stored name as a relative path with "\" separators: empty, "." and ".."
// components, leading separators, drive, UNC and device prefixes dropped;
// characters invalid in Win32 names mapped to "_"; trailing dots and blanks
// removed; reserved device names ("CON", "NUL", "COM1" ...) prefixed with "_".
// Empty when nothing is left.
std::wstring SanitiseEntryName(std::wstring_view name);

// True when path names something strictly below folder, after folding "." and
// ".." lexically. "\" or "/" separators; compared without case.
bool IsBelowFolder(std::wstring_view path, std::wstring_view folder);

// folder + separator + the sanitised name; empty when the name is refused
// (nothing left, or the result is not below folder).
std::wstring TargetPath(std::wstring_view folder, std::wstring_view name);

}  // namespace basCabEntryName
