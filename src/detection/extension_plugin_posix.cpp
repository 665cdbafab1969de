// No COM on POSIX: a plug-in entry never holds an object to call.
#include "detection/extension_plugin.h"
#include "foundation/error_log.h"

namespace basCoreEngine {

bool CallScanExtension(const cExtension&, ExtensionScanArgs&, bool& found) {
  found = false;
  errors::SetError(errors::kObjectMissing, L"the plug-in has no object");
  return false;
}

}  // namespace basCoreEngine
