// What one batch of threat actions lists once (services, autostart entries,
// browser and shell extensions), shared by the routine's Windows system and
// the related-object clean-up: kept while the batch is open, and kept true by
// taking out what the batch itself removes.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "actions/threat_action.h"
#include "inspection/autostart.h"
#include "inspection/browser_extensions.h"

namespace basCoreEngine {

struct BatchLists {
  std::optional<std::vector<ActionServiceEntry>> services, drivers;
  std::optional<AutoStartupList> autostarts;
  std::optional<std::vector<cIEToolBar>> toolbars;
  std::optional<std::vector<cIEBHO>> bhos;
  std::optional<std::vector<cIEActiveX>> activexs;
  std::optional<std::vector<cIEExtension>> extensions;
  std::optional<std::vector<cIEPopupMenu>> menus;
  std::optional<std::vector<cShellExecuteHook>> hooks;
  std::optional<std::vector<cShellExtension>> shell_extensions;
};

// The open batch's lists; empty outside a batch.
std::unique_ptr<BatchLists>& Batch();

// A list read through the batch when one is open, else fresh.
template <typename List, typename Load>
List& Listed(std::optional<List> BatchLists::*member, std::optional<List>& fresh, Load load) {
  std::optional<List>& slot = Batch() ? (*Batch()).*member : fresh;
  if (!slot) {
    slot.emplace();
    load(*slot);
  }
  return *slot;
}

}  // namespace basCoreEngine
