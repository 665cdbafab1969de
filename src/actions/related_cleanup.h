// The related-object clean-up (CleanThreatRegistry): after a threat file has
// been cleaned, what still points at it goes (autostart entries, services and
// drivers, browser and shell extensions), each registry entry saved first
// into one dated ".reg" backup file of the clean-up.
//
// A removal whose backup cannot be written removes nothing, and without a
// backup folder nothing is removed at all. Services are deleted only when
// their program is exactly the threat file, never a system file.
#pragma once
#include <string>
#include <string_view>

#include "actions/threat_action.h"
#include "foundation/os.h"

namespace basCoreEngine {

// The short 8.3 form of an existing path; the path itself otherwise (and
// wherever the platform has no short names).
std::wstring ShortPathOf(const std::wstring& path);

// True when the text holds, case ignored, the path's short form, long form or
// the path itself.
bool TextRefersToFile(std::wstring_view text, const std::wstring& path);
bool TextRefersToForms(std::wstring_view text, const ThreatPathForms& forms);
// True when the path equals one of the forms (case ignored).
bool IsOneOfForms(std::wstring_view path, const ThreatPathForms& forms);

// Every character a file name cannot hold ("/ \ : * ? " < > |") as "-".
std::wstring FileNameSafe(std::wstring_view text);
// The backup file of one clean-up: <folder><short date>\卫犀清理@<date and
// time>.reg, ":" in the time as "_" and every other character that a file
// name cannot hold as "-". Empty when the folder is empty.
std::wstring RegistryBackupFileName(const std::wstring& folder, const os::LocalTime& now);
// The same form with another label than "卫犀清理" and text (made file-name
// safe by the caller) after the date and time.
std::wstring DatedBackupFileName(const std::wstring& folder, const os::LocalTime& now,
                                 std::wstring_view label, std::wstring_view suffix);
// The same for the configured folder and now; the day's folder is made.
// Empty when there is no folder or it cannot be made.
std::wstring GetRegistryBackupFileName();

// The clean-up for one threat path (its forms taken now) or for forms taken
// before the file was deleted. Catches its own errors.
void CleanThreatRegistry(const std::wstring& path);
void CleanThreatRegistryForms(const ThreatPathForms& forms);

}  // namespace basCoreEngine
