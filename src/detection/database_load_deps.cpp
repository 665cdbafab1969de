// The pointing of the scan-state settings file.
#include "detection/database_load_deps.h"

#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"

namespace basCoreEngine {

// Built anew on each call, so it follows the configuration folder.
std::wstring ScanStateINIPath() { return ConfigFolder() + L"KorvantaScan.cfg"; }

// The object is shared, so path, section and default are all set here before use.
cINI& PointedScanStateINI() {
  cINI& ini = ScanStateINI();
  ini.SetSystem(false);
  ini.SetPath(ScanStateINIPath());
  ini.SetSection(L"KorvantaScan");
  ini.SetDefault(L"");
  return ini;
}

}  // namespace basCoreEngine
