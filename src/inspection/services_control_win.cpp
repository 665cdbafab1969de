// The service control manager side of cServicesControl.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <lm.h>
#include <winsvc.h>
// clang-format on

#include <memory>
#include <variant>

#include "foundation/cpu.h"
#include "foundation/error_log.h"
#include "foundation/registry.h"
#include "foundation/system_info.h"
#include "foundation/win_handles.h"
#include "inspection/services_control.h"

namespace {

// Manager and service handles are both closed by CloseServiceHandle, so one owner type serves for
// the two. The opening calls report failure as null, which is why null is the invalid value.
struct ScHandleTraits {
  using Type = SC_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { CloseServiceHandle(h); }
};
using ScHandle = win::Owned<ScHandleTraits>;

// The lock on the service database is undone by its own call, not by CloseServiceHandle, so it
// needs separate traits.
struct ScLockTraits {
  using Type = SC_LOCK;
  static Type Invalid() { return nullptr; }
  static void Close(Type l) { UnlockServiceDatabase(l); }
};
using ScLock = win::Owned<ScLockTraits>;

constexpr DWORD kManagerAllAccess = SC_MANAGER_ALL_ACCESS;  // 0xF003F
constexpr DWORD kServiceAllAccess = SERVICE_ALL_ACCESS;     // 0xF01FF

// Whether a named computer can be reached by its name. Asked before the
// manager is opened because some managers (Wine's) ignore the name and answer
// for this computer, so a request meant for another one would act here.
bool ComputerNameResolves(std::wstring_view machine) {
  // Leading backslashes are dropped because the resolver wants a bare host name: \\HOST is looked
  // up as HOST. A name made of nothing but backslashes becomes empty and counts as this computer.
  size_t skip = machine.find_first_not_of(L'\\');
  std::wstring host(skip == std::wstring_view::npos ? std::wstring_view() : machine.substr(skip));
  if (host.empty() || host == L"." || text::EqualsNoCase(host, L"localhost") ||
      text::EqualsNoCase(host, cSystem().CurrentComputerName()))
    return true;
  WSADATA wsa{};
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return true;  // no resolver: let the platform judge
  ADDRINFOW* found = nullptr;
  // Only the success of the look-up matters, not the addresses. The list is freed before
  // WSACleanup, which pairs with the successful WSAStartup above.
  bool resolves = GetAddrInfoW(host.c_str(), nullptr, nullptr, &found) == 0;
  if (found) FreeAddrInfoW(found);
  WSACleanup();
  return resolves;
}

// An empty handle means failure, with the reason left in GetLastError. The unresolved-name branch
// sets that error itself, so callers can treat it like a refusal from the platform. The copy of
// the name supplies the terminating NUL that a string view does not promise.
ScHandle OpenManager(std::wstring_view machine, DWORD access) {
  std::wstring name(machine);
  if (!name.empty() && !ComputerNameResolves(name)) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return ScHandle();
  }
  return ScHandle(
      OpenSCManagerW(name.empty() ? nullptr : name.c_str(), SERVICES_ACTIVE_DATABASEW, access));
}

ScHandle OpenNamedService(const ScHandle& manager, std::wstring_view service, DWORD access) {
  std::wstring name(service);
  return ScHandle(OpenServiceW(manager.get(), name.c_str(), access));
}

// A buffer aligned for the platform's records (which hold pointers).
class RecordBuffer {
 public:
  // Rounds up to whole 8-byte words and adds a spare one, so the storage is never empty: 10 bytes
  // take 3 words, and Bytes() then answers 16. The old contents are zeroed and the storage may
  // move, so pointers taken from As() before a resize must not be used after it.
  void Resize(DWORD bytes) { words_.assign((bytes + 7) / 8 + 1, 0); }
  // Leaves the spare word out, so the answer is 0 before the first Resize and afterwards at least
  // the size asked for.
  DWORD Bytes() const { return static_cast<DWORD>((words_.size() - 1) * 8); }
  template <typename T>
  T* As() {
    return reinterpret_cast<T*>(words_.data());
  }

 private:
  std::vector<uint64_t> words_ = std::vector<uint64_t>(1);
};

std::wstring Text(const wchar_t* s) { return s ? std::wstring(s) : std::wstring(); }

// The error number comes in as an argument because the calls made here could change GetLastError.
// The error is set before the log is written under the tag.
void LogPlatformError(DWORD error, std::wstring_view tag) {
  errors::SetErrorFromHResult(HRESULT_FROM_WIN32(error), mUtility::GetSystemMessageText(error));
  basCoreEngine::WriteErrorLog(tag);
}

constexpr wchar_t kServicesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\";

// Class, section and value are all set on each call, so one registry object can be reused for
// different keys. A value of another type than plain text gives an empty string.
std::wstring RegistryText(cRegistry& reg, const std::wstring& key, const wchar_t* value) {
  reg.SetClassKey(kHkeyLocalMachine);
  reg.SetSectionKey(key);
  reg.SetValueKey(value);
  RegValue v = reg.Value();
  if (const auto* s = std::get_if<std::wstring>(&v)) return *s;
  return {};
}

// The configuration of one service; left empty when it cannot be read.
void ReadServiceConfig(const ScHandle& manager, cServiceInfo& info,
                       const std::wstring& computer_name) {
  const std::wstring tag = L"(GetServiceConfig):" + info.ServiceName;
  ScHandle service = OpenNamedService(manager, info.ServiceName, SERVICE_QUERY_CONFIG);
  if (!service) return LogPlatformError(GetLastError(), tag);
  RecordBuffer buffer;
  DWORD needed = 0;
  // The first call offers no room and is expected to fail; its purpose is to learn the size in
  // needed.
  if (QueryServiceConfigW(service.get(), buffer.As<QUERY_SERVICE_CONFIGW>(), 0, &needed) ||
      needed == 0)
    return;  // nothing to read
  bool read = false;
  // The configuration can grow between two calls: a few more tries.
  for (int attempt = 0; attempt < 3 && !read; ++attempt) {
    // This reads the error of the query before it, either the sizing call or the previous attempt,
    // so nothing may be put between that query and this line. Any error other than a short buffer
    // ends the reading. When the third attempt fails too, its error is logged below the loop.
    DWORD error = GetLastError();
    if (error != ERROR_INSUFFICIENT_BUFFER) return LogPlatformError(error, tag);
    buffer.Resize(needed);
    read = QueryServiceConfigW(service.get(), buffer.As<QUERY_SERVICE_CONFIGW>(), buffer.Bytes(),
                               &needed);
  }
  if (!read) return LogPlatformError(GetLastError(), tag);
  const auto* config = buffer.As<QUERY_SERVICE_CONFIGW>();
  info.StartType = static_cast<int32_t>(config->dwStartType);
  info.ErrorControl = static_cast<int32_t>(config->dwErrorControl);
  info.PathName = Text(config->lpBinaryPathName);
  info.LoadOrderGroup = Text(config->lpLoadOrderGroup);
  info.TagID = static_cast<int32_t>(config->dwTagId);
  if (config->lpDependencies) {
    // The list lies inside the buffer; it cannot run past its end.
    const auto* base = reinterpret_cast<const wchar_t*>(buffer.As<uint8_t>());
    // Characters from the start of the list to the end of the buffer. With a 400-byte buffer,
    // which is 200 characters, a list starting at character 150 leaves 50.
    size_t left =
        buffer.Bytes() / sizeof(wchar_t) - static_cast<size_t>(config->lpDependencies - base);
    info.SetDependencies(services::JoinLines(services::SplitNulList(config->lpDependencies, left)));
  }
  info.StartName = services::ListedStartName(Text(config->lpServiceStartName), computer_name);
}

// Takes a multi-string value entry by entry, or a plain string as a list of one, and drops empty
// entries. Other value types give an empty list.
std::vector<std::wstring> RegistryList(cRegistry& reg, const std::wstring& key,
                                       const wchar_t* value) {
  reg.SetClassKey(kHkeyLocalMachine);
  reg.SetSectionKey(key);
  reg.SetValueKey(value);
  RegValue v = reg.Value();
  std::vector<std::wstring> out;
  if (const auto* list = std::get_if<std::vector<std::wstring>>(&v)) {
    for (const auto& s : *list)
      if (!s.empty()) out.push_back(s);
  } else if (const auto* s = std::get_if<std::wstring>(&v)) {
    if (!s->empty()) out.push_back(*s);
  }
  return out;
}

// The dependencies as the service's key holds them: some managers (Wine's)
// leave the configuration's list empty. Groups carry their "+" mark as in the
// platform's list.
std::vector<std::wstring> RegistryDependencies(cRegistry& reg, const std::wstring& key) {
  std::vector<std::wstring> names = RegistryList(reg, key, L"DependOnService");
  for (const auto& group : RegistryList(reg, key, L"DependOnGroup")) names.push_back(L"+" + group);
  return names;
}

// The texts are copied because the entry's pointers lead into the page buffer, which the next
// fetch overwrites. The current state goes into both CurrentStatus and ServiceStatus.
cServiceInfo RecordOf(const ENUM_SERVICE_STATUSW& entry) {
  cServiceInfo info;
  info.ServiceName = Text(entry.lpServiceName);
  info.DisplayName = Text(entry.lpDisplayName);
  const SERVICE_STATUS& s = entry.ServiceStatus;
  info.ServiceType = static_cast<int32_t>(s.dwServiceType);
  info.CurrentStatus = static_cast<int32_t>(s.dwCurrentState);
  info.ControlsAccepted = static_cast<int32_t>(s.dwControlsAccepted);
  info.Win32ExitCode = static_cast<int32_t>(s.dwWin32ExitCode);
  info.ServiceSpecificExitCode = static_cast<int32_t>(s.dwServiceSpecificExitCode);
  info.CheckPoint = static_cast<int32_t>(s.dwCheckPoint);
  info.WaitHint = static_cast<int32_t>(s.dwWaitHint);
  info.ServiceStatus = info.CurrentStatus;
  return info;
}

// Opens the manager and the service with all access, as the control requests
// do: 0, or the control result of the one that could not be opened.
int32_t OpenForControl(std::wstring_view machine, std::wstring_view name, ScHandle& manager,
                       ScHandle& service) {
  // Both handles go into the caller's variables so that they stay open after the return. When only
  // the service fails to open, the manager handle remains with the caller and closes with its
  // variable.
  manager = OpenManager(machine, kManagerAllAccess);
  if (!manager) return cServicesControl::kManagerNotOpened;
  service = OpenNamedService(manager, name, kServiceAllAccess);
  if (!service) return cServicesControl::kServiceNotOpened;
  return 0;
}

// Opens the manager and the service anew for each reading. A failure to open either one and a
// failed query look the same to the caller: false.
bool ReadStatus(std::wstring_view machine, std::wstring_view name, SERVICE_STATUS& status) {
  ScHandle manager, service;
  return OpenForControl(machine, name, manager, service) == 0 &&
         QueryServiceStatus(service.get(), &status);
}

}  // namespace

// Works in two stages: page through the basic records, then add configuration and registry values
// to each. The result is moved into the caller's collection at the very end, so a failed listing
// leaves that collection untouched. A service whose configuration cannot be read is still listed,
// just without those fields.
bool cServicesControl::ListServices(std::wstring_view machine, int32_t states, int32_t types,
                                    ServiceCollection<cServiceInfo>& into) {
  ScHandle manager = OpenManager(machine, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
  if (!manager) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(GetLastError()));
    return false;
  }
  // Records in the platform's own layout; the resume handle keeps the place
  // between calls, so a list that grows meanwhile loses nothing.
  std::vector<cServiceInfo> listed;
  // Zero starts the listing at its beginning. The variable lives outside the callback because the
  // platform updates it on each call and needs it back to continue.
  DWORD resume = 0;
  RecordBuffer buffer;
  uint32_t error = services::ReadAllPages(
      [&](uint32_t bytes) {
        buffer.Resize(bytes);
        DWORD needed = 0, returned = 0;
        BOOL ok = EnumServicesStatusW(manager.get(), static_cast<DWORD>(types),
                                      static_cast<DWORD>(states), buffer.As<ENUM_SERVICE_STATUSW>(),
                                      bytes, &needed, &returned, &resume);
        services::PageResult r;
        r.error = ok ? 0 : GetLastError();
        r.done = ok != FALSE;
        r.needed = needed;
        // A call that ends with "more data" has still delivered the entries that fitted. They must
        // be taken now, because the resume handle has moved past them and the next call will not
        // repeat them.
        if (ok || r.error == ERROR_MORE_DATA) {
          const auto* entries = buffer.As<ENUM_SERVICE_STATUSW>();
          // Caps the count by what the offered bytes can hold. An entry takes 48 bytes in a 64-bit
          // build, so 4096 bytes allow at most 85. The opening call offers 0 bytes and so takes
          // none.
          size_t fit = bytes / sizeof(ENUM_SERVICE_STATUSW);
          for (DWORD i = 0; i < returned && i < fit; ++i) listed.push_back(RecordOf(entries[i]));
        }
        return r;
      },
      0);
  if (error != 0) {
    errors::SetErrorFromHResult(HRESULT_FROM_WIN32(error), mUtility::GetSystemMessageText(error));
    return false;
  }
  std::wstring computer = cSystem().CurrentComputerName();
  cRegistry reg;
  ServiceCollection<cServiceInfo> fresh;
  for (auto& info : listed) {
    ReadServiceConfig(manager, info, computer);
    // Read on this computer even when another one is named.
    std::wstring key = kServicesKey + info.ServiceName;
    info.Description = RegistryText(reg, key, L"Description");
    info.ServiceDll = RegistryText(reg, key + L"\\Parameters", L"ServiceDll");
    // The registry stands in only when no machine was named, since the key read is this computer's
    // and would give another machine's service the wrong dependencies.
    if (info.DependencyItems().empty() && machine.empty())
      info.SetDependencies(services::JoinLines(RegistryDependencies(reg, key)));
    // The key is a separate copy, so moving the record cannot empty it.
    std::wstring name = info.ServiceName;
    fresh.Add(name, std::move(info));  // a name met twice across pages counts once
  }
  into = std::move(fresh);
  return true;
}

bool cServicesControl::EnumerateServices(std::wstring_view strMachineName, int32_t lServiceType,
                                         int32_t lType) {
  try {
    // Listing into a local collection keeps the stored one intact if reading fails or throws.
    // Exceptions are logged and end here as false.
    ServiceCollection<cServiceInfo> listed;
    if (!ListServices(strMachineName, lServiceType, lType, listed)) {
      basCoreEngine::WriteErrorLog(L"(EnumerateServices)");
      return false;
    }
    services_ = std::move(listed);
    return true;
  } catch (...) {
    basCoreEngine::LogCaught(L"(EnumerateServices)");
    return false;
  }
}

int32_t cServicesControl::GetServiceStatus(std::wstring_view ComputerName,
                                           std::wstring_view ServiceName) {
  SERVICE_STATUS status{};
  if (!ReadStatus(ComputerName, ServiceName, status)) return 0;
  return static_cast<int32_t>(status.dwCurrentState);
}

int32_t cServicesControl::WaitWhileStopPending(std::wstring_view ComputerName,
                                               std::wstring_view ServiceName) {
  // The clock starts before the first reading, so time spent opening the manager counts towards
  // the limit.
  services::StopPendingBound bound(GetTickCount64());
  for (;;) {
    SERVICE_STATUS status{};
    if (!ReadStatus(ComputerName, ServiceName, status)) return 0;
    int32_t state = static_cast<int32_t>(status.dwCurrentState);
    // With a wait hint of 5000 ms, readings come about every 500 ms or sooner when messages
    // arrive, and waiting ends once the checkpoint has stood still for more than 5000 ms. The
    // state returned may therefore still be 3.
    if (!bound.KeepWaiting(state, status.dwCheckPoint, status.dwWaitHint, GetTickCount64()))
      return state;
    // Sleep until a message comes or the next reading is due, then run them.
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              services::StopPendingBound::PollInterval(status.dwWaitHint),
                              QS_ALLINPUT);
    // Message handlers can run inside this call, so the text behind the two name views must stay
    // alive and unchanged until the wait returns.
    cpu_platform::PumpMessages();
  }
}

// Shared by stop, pause and continue. ControlService requires the status structure, but its
// contents are not used: kDone says that the request was accepted, not that the new state was
// reached.
int32_t cServicesControl::SendControl(std::wstring_view machine, std::wstring_view name,
                                      uint32_t control) {
  ScHandle manager, service;
  if (int32_t failed = OpenForControl(machine, name, manager, service)) return failed;
  SERVICE_STATUS status{};
  if (ControlService(service.get(), control, &status)) return kDone;
  return static_cast<int32_t>(GetLastError());
}

int32_t cServicesControl::ServiceStart(std::wstring_view ComputerName,
                                       std::wstring_view ServiceName) {
  ScHandle manager, service;
  if (int32_t failed = OpenForControl(ComputerName, ServiceName, manager, service)) return failed;
  // The service gets no start arguments. One that is already running makes the call fail, and the
  // caller receives that error, 1056.
  if (StartServiceW(service.get(), 0, nullptr)) return kDone;
  return static_cast<int32_t>(GetLastError());
}

int32_t cServicesControl::ServiceStop(std::wstring_view ComputerName,
                                      std::wstring_view ServiceName) {
  // Each stop request begins with an empty list, which the whole recursion then shares.
  std::vector<std::wstring> stopping;
  return StopWithDependents(ComputerName, ServiceName, stopping);
}

int32_t cServicesControl::StopWithDependents(std::wstring_view machine, std::wstring_view name,
                                             std::vector<std::wstring>& stopping) {
  // A dependency loop written into the registry must not recurse forever.
  for (const auto& s : stopping)
    if (text::EqualsNoCase(s, name)) return static_cast<int32_t>(ERROR_CIRCULAR_DEPENDENCY);
  // The name is entered before its dependents are visited. If A and B depend on each other,
  // stopping A visits B, which meets A again and gets 1059 back instead of descending. Names are
  // not removed afterwards, so a service reached along two paths is sent its stop once.
  stopping.emplace_back(name);
  if (GetDependentInfo(machine, name)) {
    std::vector<std::wstring> dependents;
    // The names are copied out first because each recursive call can replace dep_services_ through
    // GetDependentInfo. Looping over the member itself would leave the loop on a collection that
    // no longer exists.
    for (const auto& [key, info] : dep_services_) dependents.push_back(info.ServiceName);
    for (const auto& dependent : dependents) StopWithDependents(machine, dependent, stopping);
  }
  // Sent after the dependents' requests, without waiting for them to finish. While one is still
  // running the platform refuses with 1051, and that number goes back to the caller.
  return SendControl(machine, name, SERVICE_CONTROL_STOP);
}

int32_t cServicesControl::ServicePause(std::wstring_view ComputerName,
                                       std::wstring_view ServiceName) {
  return SendControl(ComputerName, ServiceName, SERVICE_CONTROL_PAUSE);
}

int32_t cServicesControl::ServiceContinue(std::wstring_view ComputerName,
                                          std::wstring_view ServiceName) {
  return SendControl(ComputerName, ServiceName, SERVICE_CONTROL_CONTINUE);
}

int32_t cServicesControl::ServiceInstall(
    std::wstring_view ComputerName, std::wstring_view strServiceName,
    std::wstring_view strDisplayName, std::wstring_view strDescription, std::wstring_view strPath,
    int32_t udeStartupType, std::wstring_view strAccount, std::wstring_view strPassword) {
  // The account is settled before the manager is opened, so no other call comes between a failed
  // open and the reading of its error. The logon domain of the current user is passed along to
  // complete the account name.
  std::wstring account = services::InstallAccount(strAccount, GetDomainName());
  ScHandle manager = OpenManager(ComputerName, SC_MANAGER_CREATE_SERVICE);
  if (!manager) return static_cast<int32_t>(GetLastError());
  std::wstring name(strServiceName), display(strDisplayName), path(strPath);
  std::wstring password(strPassword);
  // The three nulls stand for no load order group, no tag and no dependencies. The handle is asked
  // for with full access because the description is changed through it next.
  ScHandle service(CreateServiceW(manager.get(), name.c_str(), display.c_str(), kServiceAllAccess,
                                  SERVICE_WIN32_OWN_PROCESS, static_cast<DWORD>(udeStartupType),
                                  SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                  account.c_str(), password.c_str()));
  if (!service) return static_cast<int32_t>(GetLastError());
  // The platform structure takes a pointer to writable text, hence the local copy, which must
  // outlive the call below.
  std::wstring description(strDescription);
  SERVICE_DESCRIPTIONW d{description.data()};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &d);  // failure ignored
  return 0;
}

int32_t cServicesControl::ServiceDelete(std::wstring_view ComputerName,
                                        std::wstring_view strServiceName) {
  // The result is ignored on purpose of order: a service that is not running cannot be stopped but
  // can still be deleted. Dependent services are asked to stop as well, though they are not
  // deleted.
  ServiceStop(ComputerName, strServiceName);
  ScHandle manager = OpenManager(ComputerName, kManagerAllAccess);
  if (!manager) return static_cast<int32_t>(GetLastError());
  ScHandle service = OpenNamedService(manager, strServiceName, kServiceAllAccess);
  if (!service) return static_cast<int32_t>(GetLastError());
  // This marks the service for deletion. Its entry goes away once it has stopped and the open
  // handles to it, here and in other programs, are closed.
  if (!DeleteService(service.get())) return static_cast<int32_t>(GetLastError());
  return 0;
}

int32_t cServicesControl::ModifyServiceConfig(std::wstring_view strMachineName,
                                              const cServiceInfo& ucmServiceInfo) {
  ScHandle manager, service;
  if (int32_t failed = OpenForControl(strMachineName, ucmServiceInfo.ServiceName, manager, service))
    return failed;
  // Declared after the manager handle, so it is destroyed first and the database is unlocked while
  // that handle is still open.
  ScLock lock(LockServiceDatabase(manager.get()));
  if (!lock) return 0;
  const cServiceInfo& r = ucmServiceInfo;
  std::wstring dependencies = services::DependencyList(r.DependencyItems());
  // An empty password means "keep the one set": an empty text would clear
  // the password of a service that runs under a user account.
  const wchar_t* password = r.Password.empty() ? nullptr : r.Password.c_str();
  // Texts passed here replace the stored settings, while a null pointer leaves a setting alone;
  // that is how the tag and an empty password are kept. The record must therefore be complete: a
  // field left blank because its configuration could not be read is written as blank.
  if (!ChangeServiceConfigW(
          service.get(), static_cast<DWORD>(r.ServiceType), static_cast<DWORD>(r.StartType),
          static_cast<DWORD>(r.ErrorControl), r.PathName.c_str(), r.LoadOrderGroup.c_str(), nullptr,
          dependencies.c_str(), r.StartName.c_str(), password, r.DisplayName.c_str()))
    return static_cast<int32_t>(GetLastError());
  std::wstring description = r.Description;
  SERVICE_DESCRIPTIONW d{description.data()};
  // By now the main configuration has been written, so an error returned here means that the
  // description alone failed.
  if (!ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &d))
    return static_cast<int32_t>(GetLastError());
  return kDone;
}

int32_t cServicesControl::ChangeServiceStartUp(std::wstring_view strMachineName,
                                               cServiceInfo& ucmServiceInfo, int32_t udeStartType) {
  // The caller's record takes the new start type before the write and keeps it whatever the write
  // answers. The write covers the whole record, so its other fields must be current too.
  ucmServiceInfo.StartType = udeStartType;
  ModifyServiceConfig(strMachineName, ucmServiceInfo);
  return 0;
}

bool cServicesControl::GetDependentInfo(std::wstring_view strMachineName,
                                        std::wstring_view ServiceName) {
  ScHandle manager = OpenManager(strMachineName, kManagerAllAccess);
  if (!manager) return false;
  ScHandle service = OpenNamedService(manager, ServiceName, SERVICE_ENUMERATE_DEPENDENTS);
  if (!service) return false;
  std::vector<std::wstring> names;
  RecordBuffer buffer;
  DWORD needed = 0, returned = 0;
  // The first round offers 0 bytes and succeeds only for a service without dependents; otherwise
  // it learns the size. Three rounds with a buffer follow. If the list outgrows all of them, names
  // stays empty and the full listing below takes over.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD offered = attempt == 0 ? 0 : buffer.Bytes();
    if (EnumDependentServicesW(service.get(), SERVICE_STATE_ALL, buffer.As<ENUM_SERVICE_STATUSW>(),
                               offered, &needed, &returned)) {
      const auto* entries = buffer.As<ENUM_SERVICE_STATUSW>();
      size_t fit = offered / sizeof(ENUM_SERVICE_STATUSW);
      for (DWORD i = 0; i < returned && i < fit; ++i)
        names.push_back(Text(entries[i].lpServiceName));
      break;
    }
    if (GetLastError() != ERROR_MORE_DATA) return false;
    buffer.Resize(needed);  // a dependent added meanwhile asks again
  }
  // Both handles can go now: the names are copies, and the full listing opens a manager handle of
  // its own.
  manager.reset();
  service.reset();
  if (names.empty()) {
    // Some managers (Wine's) list no dependents at all: the services whose
    // configured dependencies name this one are its dependents.
    ServiceCollection<cServiceInfo> all;
    // ListServices fills a local collection, so this search does not replace the records behind
    // Services(). Drivers are included because they can depend on services too.
    if (ListServices(strMachineName, SERVICE_STATE_ALL, SERVICE_WIN32 | SERVICE_DRIVER, all))
      names = services::ServicesDependingOn(all, ServiceName, true);
  }
  // The stored dependents are left as they were on this and the earlier false returns, so they
  // belong to this service only when the answer is true.
  if (names.empty()) return false;
  ServiceCollection<cServiceInfo> dependents;
  for (const auto& name : names) {
    cServiceInfo info;
    info.ServiceName = name;
    // The key is upper-cased while the record keeps the spelling it came with: Spooler is stored
    // under SPOOLER.
    dependents.Add(text::Upper(name), std::move(info));
  }
  dep_services_ = std::move(dependents);
  return true;
}

void cServicesControl::LoadServiceGroups() {
  // Cleared before reading, unlike the service list, so a failure does not bring the old groups
  // back. Groups added before an exception stay.
  service_groups_.Clear();
  try {
    cRegistry reg;
    reg.SetClassKey(kHkeyLocalMachine);
    reg.SetSectionKey(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SvcHost");
    std::vector<std::wstring> names;
    int32_t count = 0;
    // Each value name under this key is a group, and the value's data names its services. The
    // count is required by the call but not used, since the vector carries its own size.
    reg.EnumerateValues(names, count);
    for (const auto& name : names) {
      cServiceGroup group;
      group.GroupName = name;
      reg.SetValueKey(group.GroupName);
      RegValue v = reg.Value();
      if (const auto* list = std::get_if<std::vector<std::wstring>>(&v)) {
        // Entries that are empty or made of spaces are dropped; others are kept exactly as
        // written, without trimming. A group with no usable entries is still added.
        for (const auto& s : *list)
          if (s.find_first_not_of(L' ') != std::wstring::npos) group.Services.push_back(s);
      } else if (const auto* s = std::get_if<std::wstring>(&v)) {
        if (s->find_first_not_of(L' ') != std::wstring::npos) group.Services.push_back(*s);
      }
      std::wstring key = group.GroupName;
      service_groups_.Add(key, std::move(group));
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Services.Groups.Load)");
  }
}

void cServicesControl::LoadServiceGroupOrders() {
  service_orders_.clear();
  try {
    cRegistry reg;
    reg.SetClassKey(kHkeyLocalMachine);
    reg.SetSectionKey(L"SYSTEM\\CurrentControlSet\\Control\\ServiceGroupOrder");
    reg.SetValueKey(L"List");
    RegValue v = reg.Value();
    if (const auto* list = std::get_if<std::vector<std::wstring>>(&v)) {
      // The entries are appended in the order of the registry value, because their position is the
      // load order. Blank ones are skipped, and a value that is not a multi-string leaves the list
      // empty.
      for (const auto& s : *list)
        if (s.find_first_not_of(L' ') != std::wstring::npos) service_orders_.push_back(s);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Services.Orders.Load)");
  }
}

std::wstring cServicesControl::GetDomainName() {
  LPBYTE buffer = nullptr;
  if (NetWkstaUserGetInfo(nullptr, 1, &buffer) != NERR_Success || !buffer) {
    if (buffer) NetApiBufferFree(buffer);
    return {};
  }
  // The domain is copied before the buffer is freed, since the pointer leads into that buffer. The
  // buffer is allocated by the network call and must be released with NetApiBufferFree.
  std::wstring domain = Text(reinterpret_cast<WKSTA_USER_INFO_1*>(buffer)->wkui1_logon_domain);
  NetApiBufferFree(buffer);
  return domain;
}
