/*
 * Picks the panel the alert shows for a kind of change and words the caption over a browser value;
 * a kind not listed gives kNothing, for which the alert hides both panels.
 */
#include "windows/system_change_alert/system_change_alert_view.h"

#include "protection/registry_snapshot.h"
#include "startup/entry_services.h"

namespace basSystemChangeAlert {

ShownPart PartOfKind(int32_t kind) {
  switch (kind) {
    case kChangeAutoStartup:
    case kChangeStartupFile:
      return ShownPart::kFileInfo;
    case kChangeBrowserUser:
    case kChangeBrowserMachine:
      return ShownPart::kNewValue;
    default:
      return ShownPart::kNothing;
  }
}

std::wstring NewValueCaption(int32_t kind, std::wstring_view name) {
  return basDefender::GetRegistryValueDisplayName(kind, name) + L"被修改为：";
}

}  // namespace basSystemChangeAlert
