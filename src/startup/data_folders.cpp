#include "startup/data_folders.h"

#include <mutex>

#include "detection/database_load.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"

namespace basDefender {

std::array<std::wstring, 12> LegacyConfigFiles() {
  return {L"KorvantaExcludeList.dat",
          L"KorvantaAutoActionList.dat",
          L"KorvantaHistory.dat",
          L"KorvantaPendingRebootList.dat",
          L"KorvantaPendingThreatList.dat",
          L"KorvantaQuarantines.dat",
          L"KorvantaSchedules.dat",
          L"KorvantaShortcuts.dat",
          L"KorvantaSystemChangeAutoActionList.dat",
          FileFuncs().GetFileName(basCoreEngine::ErrorLogPath()),
          L"KorvantaScan.cfg",
          L"Korvanta.cfg"};
}

void InitDataFolders() {
  try {
    FileFuncs().MakePath(DataFolder());
    FileFuncs().MakePath(ConfigFolder());
    basCoreEngine::MoveDatabaseFiles();
    for (const std::wstring& name : LegacyConfigFiles())
      basCoreEngine::MoveFileToFolder(BaseFolder() + name, ConfigFolder());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Init.MoveFiles)", true);
  }
}

namespace {

SystemFolderTable& Table() {
  static SystemFolderTable table;
  return table;
}

// A folder the system lacks stays empty: a lone "\\" would name the root of the
// current drive and widen the system area to the whole drive.
std::wstring Special(int csidl) {
  std::wstring f = basHelper2::SpecialFolder(csidl);
  return f.empty() ? f : f + L"\\";
}

std::wstring UnderWindows(const std::wstring& windows, const wchar_t* rest) {
  return windows.empty() ? windows : windows + rest;
}

}  // namespace

const SystemFolderTable& SystemFolders() {
  // Built at its first use (a system scan's): a start does not wait for the
  // shell's folder look-ups.
  static std::once_flag built;
  std::call_once(built, BuildSystemFolderTable);
  return Table();
}

void BuildSystemFolderTable() {
  const SystemPathGlobals& p = SystemPaths();
  SystemFolderTable t;
  t[0].Folder = FileFuncs().GetLongPath(p.TempFolder);
  if (!t[0].Folder.empty() && t[0].Folder.back() != L'\\') t[0].Folder += L'\\';
  t[1].Folder = UnderWindows(p.WindowsFolder, L"Temp");
  t[2].Folder = UnderWindows(p.WindowsFolder, L"Downloaded Program Files\\");
  t[3].Folder = UnderWindows(p.WindowsFolder, L"Installer\\");
  t[4].Folder = UnderWindows(p.WindowsFolder, L"Downloaded Installations\\");
  t[5].Folder = Special(32);  // CSIDL_INTERNET_CACHE
  t[6].Folder = Special(22);  // CSIDL_COMMON_STARTMENU
  t[7].Folder = Special(35);  // CSIDL_COMMON_APPDATA
  Table() = std::move(t);
}

}  // namespace basDefender
