// The files the program writes as it works: those that come and go with one
// task (a download's temporary file, an update's unpacked files, its batch
// and the batch's log) and the registry backups it writes before a change.
// Each is named here by its exact path while it is the program's, so
// real-time protection takes its writes for the program's own and not for a
// user's. Never a folder: anybody may write another file beside them.
#pragma once
#include <string>

namespace working_files {

// Adds or removes an exact path (compared without regard to case).
void Add(const std::wstring& path);
void Remove(const std::wstring& path);
// True when the path is one added and not removed since.
bool Contains(const std::wstring& path);

// What the program itself writes where real-time protection looks for
// changes of the system: its shortcut in a Startup folder (the autorun the
// set-up wizard and the options make), an update's run at the next sign-in.
// Each is kept with what was written (a file by its stamp, a registry value
// by its snapshot line), so protection does not report the program's own
// write as a change of the system, while anything written there later by
// another hand (another file under the name, another value) still is.
//
// Keeps the file as it is now (called once the write is complete).
void KeepAsWritten(const std::wstring& path);
// True while the file at the path is still the very file kept (same stamp).
bool StillAsWritten(const std::wstring& path);
// Keeps a value line in the form the registry snapshot reads it
// ("[HKEY_...\key]" followed by the value's text).
void KeepValueLine(const std::wstring& line);
// True when the line is one kept (the key's case and trailing separators aside).
bool IsKeptValueLine(const std::wstring& line);

}  // namespace working_files
