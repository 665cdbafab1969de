/*
 * Collects the version flags, the user and computer names and the system folders in a local table,
 * then publishes it in one step. Folders derived from others, such as the profiles root, are built
 * after the ones they need.
 */
#include "foundation/file_funcs.h"
#include "foundation/program_folders.h"
#include "foundation/special_path.h"
#include "foundation/system_info.h"
#include "foundation/text_helpers.h"
#include "foundation/windows_version.h"

namespace {

std::wstring WithSlash(const std::wstring& folder) {
  if (folder.empty() || folder.back() == L'\\') return folder;
  return folder + L'\\';
}

}  // namespace

namespace basHelper2 {

std::wstring SpecialFolder(int csidl) { return cSpecialPath().SpecialFolderLocation(csidl); }

void InitSystemPaths() {
  SystemPathGlobals g;
  cWindowsVersion version;
  g.IsXP2003Longhorn = version.XP2003Longhorn();
  // 2 is the platform id of the NT family and 1 that of Windows 9x; any other value leaves both
  // flags false.
  g.IsWinNT = version.Platform() == 2;
  g.IsWin9x = version.Platform() == 1;

  cSystem system;
  g.LogonUserName = system.CurrentLogonUser();
  g.LocalComputerName = system.CurrentComputerName();

  cSpecialPath special;
  g.WindowsFolderNoSlash = special.SpecialFolderLocation(CSIDL_WINDOWS);
  g.WindowsFolder = WithSlash(g.WindowsFolderNoSlash);
  g.SystemFolder = WithSlash(special.SpecialFolderLocation(CSIDL_SYSTEM));
  cFileFuncs& ff = FileFuncs();
  // The temporary path can contain short 8.3 names, which would not compare equal to the long form
  // of the same folder.
  g.TempFolder = ff.GetLongPath(ff.GetWindowsTempPath());
  g.ProgramFilesFolder = WithSlash(special.SpecialFolderLocation(CSIDL_PROGRAM_FILES));
  g.MyDocumentsFolder = WithSlash(special.SpecialFolderLocation(CSIDL_PERSONAL));
  if (g.IsWinNT) {
    g.ProfileFolder = WithSlash(special.SpecialFolderLocation(CSIDL_PROFILE));
    g.ProfilesRootFolder = WithSlash(ff.GetParentFolder(g.ProfileFolder));
  } else {
    g.ProfileFolder = g.MyDocumentsFolder;
    g.ProfilesRootFolder.clear();
  }
  // Without this test a missing Windows folder would leave two relative paths in the table instead
  // of empty texts.
  if (!g.WindowsFolder.empty()) {
    g.DownloadedProgramFilesFolder = g.WindowsFolder + L"Downloaded Program Files\\";
    g.DownloadedInstallationsFolder = g.WindowsFolder + L"Downloaded Installations\\";
  }
  // The function registered below reads the table when it is called, so it also follows a later
  // SetSystemPaths.
  SetSystemPaths(g);
  // Command lines from the registry resolve "\SystemRoot\" against this folder.
  SetWindowsFolderSource([] { return SystemPaths().WindowsFolder; });
}

}  // namespace basHelper2
