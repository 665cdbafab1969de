// Services the load pass, the option transfer and the scanner use: the
// detection data's known-clean caches, scan settings record (with the
// command-line switches the engine obeys), threat-type file and harmful-site
// cache, and the pointing of the scan-state settings file.
#pragma once
#include <string>
#include <string_view>

#include "detection/harm_sites.h"
#include "detection/known_clean.h"
#include "detection/scan_presets.h"
#include "detection/threat_types_config.h"
#include "foundation/ini.h"


namespace basCoreEngine {
// The scan-state settings file "KorvantaScan.cfg" (configuration folder).
std::wstring ScanStateINIPath();
// Points the program-wide ScanStateINI() at that file, section "KorvantaScan",
// and answers it. The configuration folder can move (tests), so every use
// points it again.
cINI& PointedScanStateINI();
}  // namespace basCoreEngine
