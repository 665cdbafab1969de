// Services the load pass, the option transfer and the scanner use: the
// detection data's known-clean caches, scan settings record, threat-type file
// and harmful-site cache, and from the program's entry (not landed yet) the
// program-wide command-line switches and the pointing of the scan-state
// settings file. database_load_deps.cpp holds small stand-ins for the entry's
// parts only.
#pragma once
#include <string>
#include <string_view>

#include "detection/harm_sites.h"
#include "detection/known_clean.h"
#include "detection/scan_presets.h"
#include "detection/threat_types_config.h"
#include "foundation/ini.h"

namespace basDefender {
// Program-wide switches of the command line ("/DetailLog" ...), letter case
// ignored. DebugMode itself lives with the error log.
struct ProgramSwitches {
  bool DetailLog = false;
  bool NoRecoverInfectedFiles = false;
  bool ForcePHOnly = false;
  bool ForceNoCache = false;
  bool NoDavazezDetect = false;
  bool NoPEStreams = false;
};
ProgramSwitches& Switches();
// Sets every switch (the debug flag, the detail-log flag and the scan-field
// switches of the presets too) from a command line.
void ParseCommandLine(std::wstring_view command_line);
}  // namespace basDefender

namespace basCoreEngine {
// The scan-state settings file "KorvantaScan.cfg" (configuration folder).
std::wstring ScanStateINIPath();
// Points the program-wide ScanStateINI() at that file, section "KorvantaScan",
// and answers it. The configuration folder can move (tests), so every use
// points it again.
cINI& PointedScanStateINI();
}  // namespace basCoreEngine
