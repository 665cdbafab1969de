// cServicesControl: the program's access to the service control manager. It
// lists services or drivers with their status and configuration, reads the
// service-host groups and the group load order, finds dependent services, and
// starts, stops, pauses, continues, installs, reconfigures and deletes services.
//
// Control results: -1 the manager could not be opened, -2 the service could
// not be opened, -3 done; any other value is the platform's error number.
// A machine name names the computer whose services are meant; empty: this one.
//
// The members that reach the service control manager or the registry are
// Windows-only (services_control_win.cpp); the lists, look-ups and text
// helpers are portable.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/service_info.h"

class cServicesControl {
 public:
  static constexpr int32_t kManagerNotOpened = -1;
  static constexpr int32_t kServiceNotOpened = -2;
  static constexpr int32_t kDone = -3;

  // Records of the last successful listing, keyed by service name.
  const ServiceCollection<cServiceInfo>& Services() const { return services_; }
  void SetServices(ServiceCollection<cServiceInfo> v) { services_ = std::move(v); }
  // Names only, of the last successful GetDependentInfo, keyed by upper-cased name.
  const ServiceCollection<cServiceInfo>& DepServices() const { return dep_services_; }
  void SetDepServices(ServiceCollection<cServiceInfo> v) { dep_services_ = std::move(v); }
  const ServiceCollection<cServiceGroup>& ServiceGroups() const { return service_groups_; }
  void SetServiceGroups(ServiceCollection<cServiceGroup> v) { service_groups_ = std::move(v); }
  // Group names in load order.
  const std::vector<std::wstring>& ServiceOrders() const { return service_orders_; }
  void SetServiceOrders(std::vector<std::wstring> v) { service_orders_ = std::move(v); }

  // lServiceType is the state filter (1 active, 2 inactive, 3 all), lType the
  // type mask (0x30 Win32 services, 0x0B drivers). True when the list was read;
  // Services then holds it, else Services stays as it was.
  bool EnumerateServices(std::wstring_view strMachineName, int32_t lServiceType, int32_t lType);
  // The current state (1 to 7); 0 when it cannot be read.
  int32_t GetServiceStatus(std::wstring_view ComputerName, std::wstring_view ServiceName);
  // Waits while the service's state reads 3 (stop pending), letting the
  // thread's messages run: until the state changes, the service makes no
  // progress for longer than its wait hint, or 30 seconds have passed.
  // Answers the last state read (0 when it cannot be read).
  int32_t WaitWhileStopPending(std::wstring_view ComputerName, std::wstring_view ServiceName);
  // The control requests; none waits for the new state.
  int32_t ServiceStart(std::wstring_view ComputerName, std::wstring_view ServiceName);
  // Stops the dependent services first (their results unused), then this one.
  int32_t ServiceStop(std::wstring_view ComputerName, std::wstring_view ServiceName);
  int32_t ServicePause(std::wstring_view ComputerName, std::wstring_view ServiceName);
  int32_t ServiceContinue(std::wstring_view ComputerName, std::wstring_view ServiceName);
  // An own-process service with normal error control; the description is set
  // afterwards (a failure there is ignored). 0 when made, else the platform's error.
  int32_t ServiceInstall(std::wstring_view ComputerName, std::wstring_view strServiceName,
                         std::wstring_view strDisplayName, std::wstring_view strDescription,
                         std::wstring_view strPath, int32_t udeStartupType,
                         std::wstring_view strAccount, std::wstring_view strPassword);
  // ServiceStop, then the deletion: 0 on success, else the platform's error.
  int32_t ServiceDelete(std::wstring_view ComputerName, std::wstring_view strServiceName);
  // Writes the record's configuration and description under the database
  // lock; 0 when the lock cannot be had. An empty Password leaves the
  // service's password as it is.
  int32_t ModifyServiceConfig(std::wstring_view strMachineName, const cServiceInfo& ucmServiceInfo);
  // Sets the record's StartType and writes the record; answers 0.
  int32_t ChangeServiceStartUp(std::wstring_view strMachineName, cServiceInfo& ucmServiceInfo,
                               int32_t udeStartType);
  // True when the service has dependents; DepServices then holds their names.
  // When the platform lists none, the services whose configured dependencies
  // name this one count.
  bool GetDependentInfo(std::wstring_view strMachineName, std::wstring_view ServiceName);
  // The services in Services whose DependencyItems hold strServiceName
  // (exact case); true when there is any.
  bool GetReverseDependencies(std::wstring_view strMachineName, std::wstring_view strServiceName,
                              std::vector<std::wstring>& colReverseDependencies);
  void LoadServiceGroups();
  void LoadServiceGroupOrders();
  bool IsGroup(std::wstring_view strGroupName) const;
  bool IsService(std::wstring_view strServiceName) const;
  // 1-based position of the first service with that display name (any case); -1 when none.
  int32_t IsServiceDisplayName(std::wstring_view strServiceDisplayName) const;
  // The current user's logon domain; empty on failure.
  std::wstring GetDomainName();
  // The ANSI (code page 936) text at the address, up to its first NUL.
  static std::wstring LPSTRtoSTRING(const char* lStringPointer);
  // The text up to its first NUL.
  static std::wstring TrimStr(std::wstring_view sName);

 private:
  bool ListServices(std::wstring_view machine, int32_t states, int32_t types,
                    ServiceCollection<cServiceInfo>& into);
  int32_t StopWithDependents(std::wstring_view machine, std::wstring_view name,
                             std::vector<std::wstring>& stopping);
  int32_t SendControl(std::wstring_view machine, std::wstring_view name, uint32_t control);

  ServiceCollection<cServiceInfo> services_;
  ServiceCollection<cServiceInfo> dep_services_;
  ServiceCollection<cServiceGroup> service_groups_;
  std::vector<std::wstring> service_orders_;
};

// The program-wide instance, made on first use.
cServicesControl& ServicesControl();

namespace services {

// Services in `listed` whose DependencyItems name `service`; with
// ignore_case the names compare as the service control manager compares them.
std::vector<std::wstring> ServicesDependingOn(const ServiceCollection<cServiceInfo>& listed,
                                              std::wstring_view service, bool ignore_case);

// One call of a paged platform listing.
struct PageResult {
  bool done = false;    // the platform gave the rest of the list
  uint32_t error = 0;   // when not done: 234 asks for more, anything else failed
  uint32_t needed = 0;  // bytes the platform asked for when it wants more
};
// Calls fetch with a buffer size until the platform stops asking for more
// (error 234); the fetcher keeps the resume position and takes what each call
// returned. Bounded: a list that keeps growing gives up with 234. Answers 0
// when the list was read, else the platform's error.
uint32_t ReadAllPages(const std::function<PageResult(uint32_t buffer_bytes)>& fetch,
                      uint32_t first_bytes);

// The bound of WaitWhileStopPending, fed one status reading at a time.
class StopPendingBound {
 public:
  static constexpr uint32_t kLimitMs = 30000;
  static constexpr uint32_t kLeastHintMs = 1000;
  explicit StopPendingBound(uint64_t start_ms) : start_(start_ms), progress_(start_ms) {}
  // True while the caller should read the state again.
  bool KeepWaiting(int32_t state, uint32_t checkpoint, uint32_t wait_hint_ms, uint64_t now_ms);
  // How long messages run between two readings.
  static uint32_t PollInterval(uint32_t wait_hint_ms);

 private:
  uint64_t start_;
  uint64_t progress_;
  bool seen_ = false;
  uint32_t checkpoint_ = 0;
};

}  // namespace services
