/*
 * Builds the shield server's command line and filters the legacy service from a list; both work
 * only on the values passed in.
 */
#include "startup/shield_control.h"

namespace basDefender {

std::wstring ShieldCommandLine(std::wstring_view serverPath, std::wstring_view serverSwitch) {
  return L"\"" + std::wstring(serverPath) + L"\" " + std::wstring(serverSwitch);
}

std::optional<std::vector<std::wstring>> WithoutLegacyService(
    const std::vector<std::wstring>& list) {
  bool found = false;
  std::vector<std::wstring> kept;
  for (const std::wstring& item : list) {
    if (item == kLegacyServiceName)
      found = true;
    else if (!item.empty())
      kept.push_back(item);
  }
  // Dropping empty items alone is no change: {"", "A"} gives none.
  if (!found) return std::nullopt;
  return kept;
}

}  // namespace basDefender
