// The Explorer scan command in the registry (Win32).
#include <windows.h>

#include "foundation/registry.h"
#include "startup/app_init.h"
#include "startup/context_menu.h"
#include "startup/settings_files.h"

namespace basDefender {
namespace {

void SetDefaultText(cRegistry& reg, const std::wstring& key, const std::wstring& text) {
  reg.SetClassKey(kHkeyClassesRoot);
  reg.SetSectionKey(key);
  if (!reg.KeyExists()) reg.CreateKey();
  reg.SetValueKey(L"");
  reg.SetValueType(REG_SZ);
  reg.SetValue(text);
}

}  // namespace

void SetContextMenuForType(std::wstring_view typeKey, bool add) {
  const std::wstring verb = std::wstring(typeKey) + kContextMenuVerbKey;
  cRegistry reg;
  if (add) {
    SetDefaultText(reg, verb, kContextMenuText);
    SetDefaultText(reg, verb + L"\\Command", ScanCommandLine(basHelper::GetOwnExePath()));
    return;
  }
  reg.SetClassKey(kHkeyClassesRoot);
  reg.SetSectionKey(verb);
  // A verb that was never added is no failure worth a log line.
  if (reg.KeyExists()) reg.DeleteKeys(kHkeyClassesRoot, verb);
}

void SetExplorerContextMenu(bool add) {
  SetContextMenuForType(kAllFilesTypeKey, false);
  for (const std::wstring& key : ContextMenuTypeKeys()) SetContextMenuForType(key, add);
  SettingsINI();
  WriteSwitch(L"SystemAssociations", add);
}

}  // namespace basDefender
