/*
 * Keeps the program's base, data and config folders and the table of system folders as file-wide
 * state, and expands path placeholders. Start-up has to fill both: SetSystemPaths stores the
 * system folders, and InitBaseFolder probes the program folder for write access and settles the
 * three program folders. Until then the getters give empty texts, and placeholders that read the
 * system table expand to nothing.
 */
#include "foundation/program_folders.h"

#include <functional>

#include "foundation/file_funcs.h"

namespace {

std::wstring g_base, g_data, g_config;
SystemPathGlobals g_paths;

// A folder followed by one backslash; a missing folder stays empty.
std::wstring WithSlash(const std::wstring& folder) {
  if (folder.empty() || folder.back() == L'\\') return folder;
  return folder + L'\\';
}

// The table is built once, but its values are functions, so folders stored by a later
// SetSystemPaths still take effect.
struct Placeholder {
  std::wstring_view token;
  std::function<std::wstring()> value;
};

std::wstring Special(int csidl) { return WithSlash(basHelper2::SpecialFolder(csidl)); }

const Placeholder* PlaceholderTable(size_t& count) {
  static const Placeholder table[] = {
      {L"%AppPath%", [] { return basHelper2::GetAppFolder(); }},
      {L"{SystemDriverRoot}",
       [] {
         const std::wstring& win = SystemPaths().WindowsFolder;
         return win.empty() ? std::wstring() : WithSlash(FileFuncs().GetParentFolder(win));
       }},
      {L"{prg}", [] { return SystemPaths().ProgramFilesFolder; }},
      {L"{win}", [] { return SystemPaths().WindowsFolder; }},
      {L"{sys}", [] { return SystemPaths().SystemFolder; }},
      {L"{sysdrv}", [] { return SystemPaths().WindowsFolder.substr(0, 3); }},
      {L"{tmp}", [] { return SystemPaths().TempFolder; }},
      {L"{iecache}", [] { return Special(32); }},     // CSIDL_INTERNET_CACHE
      {L"{lappdata}", [] { return Special(28); }},    // CSIDL_LOCAL_APPDATA
      {L"{appdata}", [] { return Special(35); }},     // CSIDL_COMMON_APPDATA (all users)
      {L"{cappdata}", [] { return Special(35); }},    // CSIDL_COMMON_APPDATA
      {L"{uappdata}", [] { return Special(26); }},    // CSIDL_APPDATA
      {L"{commdata}", [] { return Special(35); }},    // CSIDL_COMMON_APPDATA
      {L"{cprograms}", [] { return Special(23); }},   // CSIDL_COMMON_PROGRAMS
      {L"{uprograms}", [] { return Special(2); }},    // CSIDL_PROGRAMS
      {L"{cstartup}", [] { return Special(24); }},    // CSIDL_COMMON_STARTUP
      {L"{ustartup}", [] { return Special(7); }},     // CSIDL_STARTUP
      {L"{cstartmenu}", [] { return Special(22); }},  // CSIDL_COMMON_STARTMENU
      {L"{ustartmenu}", [] { return Special(11); }},  // CSIDL_STARTMENU
      {L"{desktop}", [] { return Special(16); }},     // CSIDL_DESKTOPDIRECTORY
      {L"{udesktop}", [] { return Special(16); }},    // CSIDL_DESKTOPDIRECTORY
      {L"{cdesktop}", [] { return Special(25); }},    // CSIDL_COMMON_DESKTOPDIRECTORY
      {L"{downprg}", [] { return SystemPaths().DownloadedProgramFilesFolder; }},
      {L"{profile}", [] { return SystemPaths().ProfileFolder; }},
      {L"{mydoc}", [] { return SystemPaths().MyDocumentsFolder; }},
      {L"%SystemRoot%", [] { return SystemPaths().WindowsFolderNoSlash; }},
      {L"%windir%", [] { return SystemPaths().WindowsFolderNoSlash; }},
  };
  count = std::size(table);
  return table;
}

}  // namespace

// These references stay bound to the globals, so one that a caller holds shows the new text after
// SetBaseFolder.
const std::wstring& BaseFolder() { return g_base; }
const std::wstring& DataFolder() { return g_data; }
const std::wstring& ConfigFolder() { return g_config; }

void SetBaseFolder(const std::wstring& base) {
  g_base = base;
  // A forward slash at the end counts too, so "/tmp/" does not become "/tmp/\".
  if (!g_base.empty() && g_base.back() != L'\\' && g_base.back() != L'/') g_base += L'\\';
  // With an empty base both stay empty; a bare "KorvantaData\" would be a relative path, resolved
  // against the current folder.
  g_data = g_base.empty() ? std::wstring() : g_base + L"KorvantaData\\";
  g_config = g_base.empty() ? std::wstring() : g_base + L"KorvantaConfig\\";
}

const SystemPathGlobals& SystemPaths() { return g_paths; }
void SetSystemPaths(const SystemPathGlobals& paths) { g_paths = paths; }

namespace basHelper2 {

// Unlike DataFolder, this is the program's own folder, whichever base folder was chosen.
std::wstring GetDataFolder() { return FileFuncs().GetAppPath(); }

std::wstring GetAppFolder() { return GetDataFolder() + L'\\'; }

std::wstring GetWriteProbePath() { return GetAppFolder() + L"~tmp.~cfg"; }

std::wstring ChooseBaseFolder(std::wstring_view app_folder) {
  std::wstring folder = WithSlash(std::wstring(app_folder));
  std::wstring probe = folder + L"~tmp.~cfg";
  cFileFuncs& ff = FileFuncs();
  // An empty folder is not probed, since the probe would then be a bare file name in the current
  // folder.
  if (!folder.empty() && ff.SaveTextToFile(probe, L"[Korvanta]", true)) {
    ff.SafeKill(probe);
    return folder;
  }
  // Read-only medium, no write permission, write-protected network folder.
  return ff.GetWindowsTempPath();
}

void InitBaseFolder() { SetBaseFolder(ChooseBaseFolder(GetAppFolder())); }

// With Windows in C:\Windows, both "{win}a.ini" and "%windir%\a.ini" give "C:\Windows\a.ini": the
// value of {win} brings its backslash, that of %windir% does not.
std::wstring ExpandPathPlaceholders(std::wstring_view text) {
  std::wstring r(text);
  size_t count = 0;
  const Placeholder* table = PlaceholderTable(count);
  // One pass in table order: a token inside an inserted value is still expanded when its row comes
  // later, but stays when its row came earlier.
  for (size_t i = 0; i < count; ++i) {
    const auto& row = table[i];
    size_t at = r.find(row.token);
    if (at == std::wstring::npos) continue;  // folders are looked up only when used
    std::wstring value = row.value();
    while (at != std::wstring::npos) {
      r.replace(at, row.token.size(), value);
      // The search goes on behind the inserted value, so a value that contains its own token
      // cannot loop for ever.
      at = r.find(row.token, at + value.size());
    }
  }
  return r;
}

}  // namespace basHelper2
