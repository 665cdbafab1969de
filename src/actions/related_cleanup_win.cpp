// The related-object clean-up on Windows: autostart entries, services and
// drivers, browser and shell extensions that still name a cleaned threat
// file, each saved into the clean-up's ".reg" backup before it goes. Within a
// batch of actions the lists are read once (actions/action_batch_win.h).
#include <windows.h>

#include <optional>
#include <vector>

#include "actions/action_batch_win.h"
#include "actions/quarantines.h"
#include "actions/related_cleanup.h"
#include "actions/threat_action.h"
#include "detection/scan_presets.h"
#include "detection/system_files.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/process.h"

namespace basCoreEngine {
namespace {

// The file a registry entry names, as the clean-up compares it.
std::wstring EntryFile(const std::wstring& value) {
  return basHelper2::ExpandPathPlaceholders(basHelper2::CommandLineToFilePath(value, true));
}

// Never a program the system itself needs.
bool IsSystemImage(const std::wstring& file) {
  const std::wstring name = text::Lower(file.substr(file.find_last_of(L'\\') + 1));
  return name == L"svchost.exe" || basSystemFileList::IsSystemFile(file) ||
         cProcess::IsSystemProcess(file);
}

bool IsRunKind(int32_t kind) {
  return (kind >= 0 && kind <= 4) || (kind >= 6 && kind <= 10) || kind == 18 || kind == 19;
}
bool IsCommaKind(int32_t kind) { return kind == 11 || (kind >= 15 && kind <= 17); }

// A start-menu entry is a file (a shortcut), which the registry backup does
// not hold: it is kept in quarantine before it goes, and stays without that
// copy. A registry entry needs nothing here.
bool KeptIfAFile(const cSystemAutoStartupInfo& e) {
  if (e.udeAutoStartupType != kStartupCurrentUserFolder &&
      e.udeAutoStartupType != kStartupAllUsersFolder)
    return true;
  const std::wstring file = e.strSection + L"\\" + e.strKey;
  if (e.strKey.empty() || !os::FileExists(file)) return true;
  if (!basQuarantines::BackupIntoQuarantine(file, nullptr, L"", L"", 0,
                                            basQuarantines::kDeleteBackupText)
           .empty())
    return true;
  errors::SetError(errors::kPathNotFound, L"the start-menu entry could not be backed up: " + file);
  WriteErrorLog(L"(Clean.Registry)", true);
  return false;
}

// One extension list: compared on its file field, removed with the backup;
// the batch's copy loses what was removed.
template <typename T, typename Load, typename Field, typename Remove>
void CleanList(std::optional<std::vector<T>> BatchLists::*member, Load load, Field field,
               Remove remove, const ThreatPathForms& forms) {
  std::optional<std::vector<T>> fresh;
  std::vector<T>& list = Listed(member, fresh, load);
  for (auto it = list.begin(); it != list.end();) {
    const std::wstring file = Exporer().MakeFullPath(EntryFile(field(*it)));
    if (!field(*it).empty() && TextRefersToForms(file, forms)) {
      remove(*it);
      cpu_platform::PumpMessages();
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

void CleanAutostarts(const ThreatPathForms& forms, const std::wstring& backup) {
  std::optional<AutoStartupList> fresh;
  AutoStartupList& list =
      Listed(&BatchLists::autostarts, fresh, [](AutoStartupList& l) {
        SystemAutoStartup().LoadAutoStartups(l);
      });
  const std::wstring lower = text::Lower(forms.Plain);
  for (auto it = list.begin(); it != list.end();) {
    const std::shared_ptr<cSystemAutoStartupInfo>& e = *it;
    bool gone = false;
    if (e && IsRunKind(e->udeAutoStartupType)) {
      const std::wstring file = basHelper2::CommandLineToFilePath(e->strValue, true);
      if ((text::Lower(file) == lower || IsOneOfForms(file, forms)) && KeptIfAFile(*e)) {
        SystemAutoStartup().RemoveAutoStartupAndBackup(e->udeAutoStartupType, e->strKey, backup,
                                                       L"");
        gone = true;
      }
    } else if (e && IsCommaKind(e->udeAutoStartupType)) {
      // One item of the list: completed to a full path, and never one of the
      // system's own programs (Userinit, for one, must stay).
      const std::wstring file = CompleteSystemFilePath(EntryFile(e->strValue));
      if (!IsSystemImage(file) && TextRefersToForms(file, forms)) {
        SystemAutoStartup().RemoveAutoStartupAndBackup(e->udeAutoStartupType, e->strKey, backup,
                                                       e->strValue);
        gone = true;
      }
    }
    it = gone ? list.erase(it) : it + 1;
  }
}

void CleanServices(const ThreatPathForms& forms, const std::wstring& backup, int32_t type) {
  std::vector<ActionServiceEntry> list;
  if (!ActionSystem().ListServices(type, list)) return;
  for (const ActionServiceEntry& s : list) {
    const std::wstring file = EntryFile(s.PathName);
    if (!IsOneOfForms(file, forms) || IsSystemImage(file)) continue;
    ActionSystem().DeleteService(s.ServiceName, backup);
  }
}

}  // namespace

std::wstring ShortPathOf(const std::wstring& path) {
  std::wstring s = FileFuncs().GetShortPath(path);
  return s.empty() ? path : s;
}

void CleanThreatRegistryForms(const ThreatPathForms& forms) {
  try {
    if (forms.Plain.empty()) return;
    const std::wstring backup = GetRegistryBackupFileName();
    // Nothing goes that could not be put back.
    if (backup.empty()) {
      errors::SetError(errors::kPathNotFound, L"no registry backup folder; nothing removed");
      WriteErrorLog(L"(Clean.Registry)");
      return;
    }
    CleanAutostarts(forms, backup);
    cpu_platform::PumpMessages();
    if (ActionSystem().IsNTFamily()) {
      CleanServices(forms, backup, 0x30);
      CleanServices(forms, backup, 0x0B);
      cpu_platform::PumpMessages();
    }
    cExporer& ex = Exporer();
    auto file = [](const auto& e) { return e.strFile; };
    CleanList(&BatchLists::toolbars, [&](auto& l) { ex.LoadIEToolbars(l); }, file,
              [&](const cIEToolBar& e) { ex.RemoveIEToolbar(e.strCLSID, backup); }, forms);
    CleanList(&BatchLists::bhos, [&](auto& l) { ex.LoadIEBHOs(l); }, file,
              [&](const cIEBHO& e) { ex.RemoveIEBHO(e.strCLSID, backup); }, forms);
    CleanList(&BatchLists::activexs, [&](auto& l) { ex.LoadIEActiveXs(l); }, file,
              [&](const cIEActiveX& e) { ex.RemoveIEActiveX(e.strCLSID, true, backup); }, forms);
    CleanList(&BatchLists::extensions, [&](auto& l) { ex.LoadIEExtensions(l); },
              [](const cIEExtension& e) { return e.strExec; },
              [&](const cIEExtension& e) { ex.RemoveIEExtension(e.strCLSID, backup); }, forms);
    CleanList(&BatchLists::menus, [&](auto& l) { ex.LoadIEPopupMenus(l); }, file,
              [&](const cIEPopupMenu& e) { ex.RemoveIEPopupMenu(e.strName, backup); }, forms);
    CleanList(&BatchLists::hooks, [&](auto& l) { ex.LoadShellExecuteHooks(l); }, file,
              [&](const cShellExecuteHook& e) { ex.RemoveShellExecuteHook(e.strCLSID, backup); },
              forms);
    CleanList(&BatchLists::shell_extensions, [&](auto& l) { ex.LoadShellExtensions(l); }, file,
              [&](const cShellExtension& e) { ex.RemoveShellExtension(e.strCLSID, backup); },
              forms);
  } catch (...) {
    LogCaught(L"(Clean.Registry)");
  }
}

}  // namespace basCoreEngine
