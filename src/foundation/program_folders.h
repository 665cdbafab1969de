// The program's folders, the system folders it compares paths against, and the
// path placeholders of rule files, lists and registry locations.
#pragma once
#include <string>
#include <string_view>

// The program-wide folder texts, each ending with a backslash once set (empty
// before the start-up choice).
const std::wstring& BaseFolder();
const std::wstring& DataFolder();
const std::wstring& ConfigFolder();
// Sets BaseFolder and derives DataFolder ("KorvantaData\") and ConfigFolder
// ("KorvantaConfig\") below it.
void SetBaseFolder(const std::wstring& base);

// System folders, names and version flags, filled once at start-up. Folder texts
// end with a backslash unless the name says otherwise; a folder the system does
// not have is empty (not a lone backslash), so rules built on it are skipped.
struct SystemPathGlobals {
  std::wstring WindowsFolderNoSlash;
  std::wstring WindowsFolder;
  std::wstring SystemFolder;
  std::wstring TempFolder;
  std::wstring MyDocumentsFolder;
  std::wstring ProgramFilesFolder;
  std::wstring DownloadedProgramFilesFolder;
  std::wstring DownloadedInstallationsFolder;
  std::wstring ProfileFolder;
  std::wstring ProfilesRootFolder;
  bool IsXP2003Longhorn = false;
  bool IsWin9x = false;
  bool IsWinNT = false;
  std::wstring LogonUserName;
  std::wstring LocalComputerName;
};

const SystemPathGlobals& SystemPaths();
// Replaces the globals (start-up; tests that need known folders).
void SetSystemPaths(const SystemPathGlobals& paths);

namespace basHelper2 {

// The program folder without a trailing backslash ("C:" for a program in a drive root).
std::wstring GetDataFolder();
// The program folder with exactly one trailing backslash.
std::wstring GetAppFolder();
// GetAppFolder followed by "~tmp.~cfg".
std::wstring GetWriteProbePath();

// The base folder for a program folder (with its backslash): that folder when a
// probe file can be written there (the probe is removed again), else the
// temporary folder as the platform reports it.
std::wstring ChooseBaseFolder(std::wstring_view app_folder);
// ChooseBaseFolder of the program folder, then SetBaseFolder. Run by the
// program's entry before any data or settings file is touched.
void InitBaseFolder();

// Fills SystemPathGlobals from the platform (once, first step of start-up).
void InitSystemPaths();

// A shell special folder by CSIDL number without trailing backslash (unless a
// drive root); empty when the system has none.
std::wstring SpecialFolder(int csidl);

// Every placeholder token replaced, in table order, each everywhere it occurs
// (exact case). Unknown tokens stay.
std::wstring ExpandPathPlaceholders(std::wstring_view text);

}  // namespace basHelper2
