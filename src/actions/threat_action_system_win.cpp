// The action routine's system on Windows: the program-wide process object
// and handle snapshot, the service control manager, the timed question box,
// the clipboard, and the batch whose lists the related-object clean-up
// (related_cleanup_win.cpp) reads once.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "actions/action_batch_win.h"
#include "actions/held_files.h"
#include "actions/related_cleanup.h"
#include "actions/threat_action.h"
#include "controls/dialogs/timed_message_box.h"
#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/registry.h"
#include "foundation/text_codec.h"
#include "inspection/process.h"
#include "inspection/services_control.h"

namespace basCoreEngine {

// Carries out the process, handle, service, question and clipboard steps of a threat action
// through Win32 and the program-wide objects. The state shared between calls is the batch pointer
// held here: BeginPlatformBatch fills it, EndPlatformBatch empties it, and it is null in between,
// so code must test it before use. Service lists enter the batch when ListServices first asks for
// them, and DeleteService takes a deleted entry out again, so later steps of the same batch work
// on a current list.
std::unique_ptr<BatchLists>& Batch() {
  static std::unique_ptr<BatchLists> batch;
  return batch;
}

namespace {

// The list is cleared only after the enumeration has succeeded, so a failed read leaves the
// caller's entries as they were.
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
  // The caller owns the returned handle and must close it. A process id of 0 means that nothing
  // runs for the service, which gives nullptr just as a failed open does.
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
  // The clipboard needs a real owner window: after opening it with a null window, emptying it
  // leaves no owner and SetClipboardData fails. The window is created once and reused.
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
    // Type 0x0B selects the driver list and any other value the service list, so a third type
    // would share the services' cache.
    auto& listed = Listed(type == 0x0B ? &BatchLists::drivers : &BatchLists::services, fresh,
                          [&](std::vector<ActionServiceEntry>& l) { read = ReadServices(type, l); });
    if (!read) {
      // A failed read must not stay in the batch as an empty list; after the reset the next call
      // reads again.
      if (Batch()) ((*Batch()).*(type == 0x0B ? &BatchLists::drivers : &BatchLists::services)).reset();
      return false;
    }
    list = listed;
    return true;
  }

  // The program of a stopped service still holds its file until its process
  // has ended: that end is awaited too (bounded, messages running).
  void StopService(const std::wstring& name) override {
    // Opened before the stop, because a stopped service no longer reports its process id.
    HANDLE process = ServiceProcess(name);
    ServicesControl().ServiceStop(L"", name);
    ServicesControl().WaitWhileStopPending(L"", name);
    if (!process) return;
    // The bound matters when the process outlives the service, as a host shared with other
    // services does. Each wait lasts at most 100 ms and also ends on a window message, which is
    // then pumped; a process ending after 230 ms leaves the loop at once, not after 5000.
    const ULONGLONG until = GetTickCount64() + 5000;
    while (GetTickCount64() < until &&
           MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0)
      cpu_platform::PumpMessages();
    CloseHandle(process);
  }

  bool DeleteService(const std::wstring& name, const std::wstring& backup_file) override {
    // Without a backup file name nothing is deleted.
    if (backup_file.empty()) {
      errors::SetError(errors::kPermissionDenied, L"no backup file; the service stays: " + name);
      WriteErrorLog(L"(DeleteService)", true);
      return false;
    }
    cRegistry r;
    r.SetClassKey(kHkeyLocalMachine);
    r.SetSectionKey(L"System\\CurrentControlSet\\Services\\" + name);
    // The backup has to come first, since deleting the service takes its registry key away.
    if (!r.BackupCurrentKey(backup_file, true, true)) {
      errors::SetError(errors::kPermissionDenied, L"the backup failed; the service stays: " + name);
      WriteErrorLog(L"(DeleteService)", true);
      return false;
    }
    if (ServicesControl().ServiceDelete(L"", name) != 0) return false;
    if (Batch()) {
      // The name does not tell which list holds the entry, so both are searched; a list not yet
      // read is skipped.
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
    // Only the owned box counts down, and its answer 0 becomes Yes. Without an owner the seconds
    // are ignored and the box waits for the user.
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
    // The leading :: reaches the Win32 function; without it the method would call itself.
    const bool ok = ::EmptyClipboard() != 0;
    CloseClipboard();
    return ok;
  }

  bool PutTextOnClipboard(const std::wstring& text) override {
    if (!OpenClipboard(ClipboardWindow())) return false;
    bool ok = false;
    if (::EmptyClipboard()) {
      // The size includes the terminating null: three UTF-16 units take (3 + 1) * 2 = 8 bytes.
      const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
      if (void* p = block ? GlobalLock(block) : nullptr) {
        memcpy(p, text.c_str(), bytes);
        GlobalUnlock(block);
        ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        // Once SetClipboardData succeeds the system owns the block, so it is freed here only on
        // failure.
        if (!ok) GlobalFree(block);
      }
    }
    CloseClipboard();
    return ok;
  }

  void CleanRelated(const ThreatPathForms& forms) override { CleanThreatRegistryForms(forms); }
};

}  // namespace

IActionSystem& PlatformActionSystem() {
  static WindowsActionSystem system;
  return system;
}

void BeginPlatformBatch() {
  // Starts with new lists, dropping whatever an earlier batch had read.
  Batch() = std::make_unique<BatchLists>();
  // The snapshot of other processes' file handles waits for a file that is
  // held (basHeldFiles::FreeHeldFile): most actions never need it.
  basHeldFiles::ForgetHandleSnapshot();
}

void EndPlatformBatch() {
  Batch().reset();
  basHeldFiles::ForgetHandleSnapshot();
}

}  // namespace basCoreEngine
