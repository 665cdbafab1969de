// Stand-ins for the program entry's parts of database_load_deps.h: the
// command-line switches and the pointing of the scan-state settings file.
#include "detection/database_load_deps.h"

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basDefender {

ProgramSwitches& Switches() {
  static ProgramSwitches switches;
  return switches;
}

void ParseCommandLine(std::wstring_view command_line) {
  auto has = [&](std::wstring_view s) {
    return text::FindNoCase(command_line, s) != std::wstring_view::npos;
  };
  basCoreEngine::SetDebugMode(has(L"/DebugMode"));
  ProgramSwitches& w = Switches();
  w.DetailLog = has(L"/DetailLog");
  w.NoRecoverInfectedFiles = has(L"/NoRecoverInfectedFiles");
  w.ForcePHOnly = has(L"/ForcePHOnly");
  w.ForceNoCache = has(L"/ForceNoCache");
  w.NoDavazezDetect = has(L"/NoDavazezDetect");
  w.NoPEStreams = has(L"/NoPEStreams");
  basCoreEngine::SetDetailLogEnabled(w.DetailLog);
  basCoreEngine::ScanSwitchFlags& f = basCoreEngine::CommandLineScanSwitches();
  f.NoPEResources = has(L"/NoPEResources");
  f.NoPEStreams = w.NoPEStreams;
  f.NoNTFSStreams = has(L"/NoNTFSStreams");
  f.NoHiddenObject = has(L"/NoHiddenObject");
}

}  // namespace basDefender

namespace basCoreEngine {

std::wstring ScanStateINIPath() { return ConfigFolder() + L"KorvantaScan.cfg"; }

cINI& PointedScanStateINI() {
  cINI& ini = ScanStateINI();
  ini.SetSystem(false);
  ini.SetPath(ScanStateINIPath());
  ini.SetSection(L"KorvantaScan");
  ini.SetDefault(L"");
  return ini;
}

}  // namespace basCoreEngine
