// The action routine's system on Windows: the program-wide process object
// and handle snapshot, the service control manager, the timed question box,
// the clipboard and the related-object clean-up.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "actions/held_files.h"
#include "actions/related_cleanup.h"
#include "actions/threat_action.h"
#include "controls/dialogs/timed_message_box.h"
#include "detection/scan_presets.h"
#include "detection/system_files.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "inspection/autostart.h"
#include "inspection/explorer_settings.h"
#include "inspection/process.h"
#include "inspection/services_control.h"
#include "inspection/system_object.h"

namespace basCoreEngine {
namespace {

// What one batch lists once: kept while the batch is open, and kept true by
// taking out what the batch itself removes.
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

std::unique_ptr<BatchLists>& Batch() {
  static std::unique_ptr<BatchLists> batch;
  return batch;
}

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

std::wstring ServicePath(const cServiceInfo& s) {
  return s.ServiceDll.empty() ? s.PathName : s.ServiceDll;
}

bool ReadServices(int32_t type, std::vector<ActionServiceEntry>& list) {
  cServicesControl& control = ServicesControl();
  if (!control.EnumerateServices(L"", 3, type)) return false;
  list.clear();
  for (const auto& [name, s] : control.Services())
    list.push_back({s.ServiceName, s.DisplayName, s.PathName, s.ServiceDll});
  return true;
}

// The running process of a service, opened to wait for its end; nullptr.
HANDLE ServiceProcess(const std::wstring& name) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return nullptr;
  HANDLE process = nullptr;
  if (SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                             sizeof status, &needed) &&
        status.dwProcessId != 0)
      process = OpenProcess(SYNCHRONIZE, FALSE, status.dwProcessId);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return process;
}

// The platform's message-only window that owns what the routine puts on the clipboard.
HWND ClipboardWindow() {
  static HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
  return window;
}

class WindowsActionSystem : public IActionSystem {
 public:
  bool IsNTFamily() override { return GetVersion() < 0x80000000u; }

  void KillProcesses(const std::wstring& path) override { ProgramProcess().KillProcessEx(path); }

  // With the batch's snapshot, taken when the file is held.
  int32_t CloseHandles(const std::wstring& path) override {
    return basHeldFiles::FreeHeldFile(path);
  }

  bool ListServices(int32_t type, std::vector<ActionServiceEntry>& list) override {
    std::optional<std::vector<ActionServiceEntry>> fresh;
    bool read = true;
    auto& listed = Listed(type == 0x0B ? &BatchLists::drivers : &BatchLists::services, fresh,
                          [&](std::vector<ActionServiceEntry>& l) { read = ReadServices(type, l); });
    if (!read) {
      if (Batch()) ((*Batch()).*(type == 0x0B ? &BatchLists::drivers : &BatchLists::services)).reset();
      return false;
    }
    list = listed;
    return true;
  }

  // The program of a stopped service still holds its file until its process
  // has ended: that end is awaited too (bounded, messages running).
  void StopService(const std::wstring& name) override {
    HANDLE process = ServiceProcess(name);
    ServicesControl().ServiceStop(L"", name);
    ServicesControl().WaitWhileStopPending(L"", name);
    if (!process) return;
    const ULONGLONG until = GetTickCount64() + 5000;
    while (GetTickCount64() < until &&
           MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0)
      cpu_platform::PumpMessages();
    CloseHandle(process);
  }

  bool DeleteService(const std::wstring& name, const std::wstring& backup_file) override {
    if (backup_file.empty()) {
      errors::SetError(errors::kPermissionDenied, L"no backup file; the service stays: " + name);
      WriteErrorLog(L"(DeleteService)", true);
      return false;
    }
    cRegistry r;
    r.SetClassKey(kHkeyLocalMachine);
    r.SetSectionKey(L"System\\CurrentControlSet\\Services\\" + name);
    if (!r.BackupCurrentKey(backup_file, true, true)) {
      errors::SetError(errors::kPermissionDenied, L"the backup failed; the service stays: " + name);
      WriteErrorLog(L"(DeleteService)", true);
      return false;
    }
    if (ServicesControl().ServiceDelete(L"", name) != 0) return false;
    if (Batch()) {
      for (auto* l : {&Batch()->services, &Batch()->drivers})
        if (*l)
          std::erase_if(**l, [&](const ActionServiceEntry& e) {
            return text::EqualsNoCase(e.ServiceName, name);
          });
    }
    return true;
  }

  int32_t Ask(const std::wstring& question, const std::wstring& title, int32_t style,
              uintptr_t owner, int32_t seconds) override {
    if (owner) {
      const int32_t answer =
          modMsgBox::MsgBoxEx(question + L"\r\n\r\n将于 \\t 秒后自动确定。",
                              reinterpret_cast<HWND>(owner), style, title, seconds);
      return answer == 0 ? IDYES : answer;
    }
    return MessageBoxW(nullptr, question.c_str(), title.c_str(), static_cast<UINT>(style));
  }

  bool EmptyClipboard() override {
    if (!OpenClipboard(ClipboardWindow())) return false;
    const bool ok = ::EmptyClipboard() != 0;
    CloseClipboard();
    return ok;
  }

  bool PutTextOnClipboard(const std::wstring& text) override {
    if (!OpenClipboard(ClipboardWindow())) return false;
    bool ok = false;
    if (::EmptyClipboard()) {
      const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
      if (void* p = block ? GlobalLock(block) : nullptr) {
        memcpy(p, text.c_str(), bytes);
        GlobalUnlock(block);
        ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!ok) GlobalFree(block);
      }
    }
    CloseClipboard();
    return ok;
  }

  void CleanRelated(const ThreatPathForms& forms) override { CleanThreatRegistryForms(forms); }
};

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
      if (text::Lower(file) == lower || IsOneOfForms(file, forms)) {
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

IActionSystem& PlatformActionSystem() {
  static WindowsActionSystem system;
  return system;
}

void BeginPlatformBatch() {
  Batch() = std::make_unique<BatchLists>();
  // The snapshot of other processes' file handles waits for a file that is
  // held (basHeldFiles::FreeHeldFile): most actions never need it.
  basHeldFiles::ForgetHandleSnapshot();
}

void EndPlatformBatch() {
  Batch().reset();
  basHeldFiles::ForgetHandleSnapshot();
}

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
