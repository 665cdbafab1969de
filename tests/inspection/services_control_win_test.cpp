// cServicesControl against Wine's real service control manager, with the test
// service (tests/inspection/test_service) installed under names only these
// tests use. Wine's own "sc.exe" and "reg.exe" are the independent witnesses.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text_codec.h"
#include "inspection/inspection_tools_win.h"
#include "inspection/services_control.h"
#include "support/test_support.h"

namespace {

using inspection_test::RegData;
using inspection_test::RegQuery;
using inspection_test::RunTool;

// Empty when the variable is not set, which SetUp turns into a failure before a test body runs.
std::wstring TestServiceExe() {
  const char* build = std::getenv("KORVANTA_BUILD");
  if (!build) return {};
  return testing_support::FromHostPath(std::string(build) +
                                       "/tests/inspection_service/korvanta_test_service.exe");
}

std::string Narrow(const std::wstring& s) { return text::ToAnsi(s); }

// The state number "sc query" shows for a service; -1 when it shows none.
int ScState(const std::wstring& name) {
  std::string out = RunTool(L"sc.exe query " + name);
  // The tool's output is searched for the service's own name first, so an error message is not
  // taken for a state.
  if (out.find("SERVICE_NAME: " + Narrow(name)) == std::string::npos) return -1;
  size_t at = out.find("STATE");
  if (at == std::string::npos) return -1;
  at = out.find(':', at);
  // atoi skips the blanks after the colon and stops at the state's name: ": 4  RUNNING" gives 4.
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 1);
}

std::wstring ServiceKey(const std::wstring& name) {
  return L"HKLM\\System\\CurrentControlSet\\Services\\" + name;
}

bool RegKeyShown(const std::wstring& key) {
  // The key is asked for by its short root, HKLM, so the long root name appears when reg.exe
  // prints a key it has found.
  return RegQuery(key).find("HKEY_LOCAL_MACHINE") != std::string::npos;
}

// The raw state, read without the class under test.
DWORD RawState(const std::wstring& name) {
  SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!m) return 0;
  SC_HANDLE s = OpenServiceW(m, name.c_str(), SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  // Real states start at 1 (stopped), which leaves 0 free to mean that the service could not be
  // opened or queried. The deletion test waits for that 0.
  DWORD state = (s && QueryServiceStatus(s, &status)) ? status.dwCurrentState : 0;
  if (s) CloseServiceHandle(s);
  CloseServiceHandle(m);
  return state;
}

// Waits (on the state, up to 20 s) until check holds.
template <typename Check>
bool WaitFor(Check check) {
  ULONGLONG until = GetTickCount64() + 20000;
  // The check comes before the deadline test, so it runs at least once and gets one more try after
  // the last pause.
  while (!check()) {
    if (GetTickCount64() > until) return false;
    // With no handles to wait for, this is a pause of up to 50 ms that ends early when a window
    // message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

// Tries to open the file while sharing reading and writing. A sharing violation means another
// process has it open in a way that shuts this open out. A missing file fails with a different
// error and counts as not held.
bool FileHeld(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// Shared ground for the service tests. Install and CommandLine note each service name and gate
// file they hand out, and TearDown works through those notes, so a test that stops halfway still
// leaves no service behind. The class under test, control_, holds the last listing, which Listed
// refreshes.
class ServicesControlWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test body, but TearDown still runs.
    ASSERT_FALSE(TestServiceExe().empty()) << "KORVANTA_BUILD not set";
    ASSERT_NE(GetFileAttributesW(TestServiceExe().c_str()), INVALID_FILE_ATTRIBUTES);
  }

  // Stops and deletes every service the test made, whatever happened.
  void TearDown() override {
    // The gates go first: a service started with a gate stays in "stop pending" while the file
    // exists, and the wait below would run to its full 20 seconds.
    for (const auto& gate : gates_) DeleteFileW(gate.c_str());
    SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    for (const auto& name : made_) {
      SC_HANDLE s = m ? OpenServiceW(m, name.c_str(), SERVICE_ALL_ACCESS) : nullptr;
      // The test may have deleted the service itself, or its installation may have failed.
      if (!s) continue;
      SERVICE_STATUS status{};
      // The result is not looked at, since a service that is already stopped refuses the request.
      ControlService(s, SERVICE_CONTROL_STOP, &status);
      WaitFor([&] {
        DWORD st = RawState(name);
        return st == 0 || st == SERVICE_STOPPED;
      });
      // Windows marks the service for deletion here and removes it once it has stopped and the
      // open handles to it are closed, hence the wait before and the close after.
      DeleteService(s);
      CloseServiceHandle(s);
    }
    if (m) CloseServiceHandle(m);
  }

  // A fresh name only this run uses.
  std::wstring NewName() {
    // The counter separates names within one run and the process id separates runs: process 1234
    // gets KvtTestSvc1234x1, then KvtTestSvc1234x2.
    static int counter = 0;
    return L"KvtTestSvc" + std::to_wstring(GetCurrentProcessId()) + L"x" +
           std::to_wstring(++counter);
  }

  // Builds the service's command line, with the program and file paths quoted because they may
  // contain spaces. The hint is passed along with a gate and otherwise ignored. A gate is also
  // recorded for TearDown, though creating the file is left to the test.
  std::wstring CommandLine(const std::wstring& held, const std::wstring& gate = L"", int hint = 0) {
    std::wstring cmd = L"\"" + TestServiceExe() + L"\" --hold \"" + held + L"\"";
    if (!gate.empty()) {
      cmd += L" --gate \"" + gate + L"\" --hint " + std::to_wstring(hint);
      gates_.push_back(gate);
    }
    return cmd;
  }

  // Installs the test service through the class under test.
  std::wstring Install(const std::wstring& command_line,
                       const std::wstring& account = L"LocalSystem",
                       const std::wstring& description = L"Korvanta test service") {
    std::wstring name = NewName();
    // Recorded before the installation, so that a service created by a call that then reports
    // failure is cleaned up too.
    made_.push_back(name);
    EXPECT_EQ(control_.ServiceInstall(L"", name, L"卫犀测试服务 " + name, description, command_line,
                                      SERVICE_DEMAND_START, account, L""),
              0);
    return name;
  }

  void StartAndWaitRunning(const std::wstring& name) {
    // kDone says the start request was accepted. The service may still be starting, so the running
    // state (4) is waited for separately.
    ASSERT_EQ(control_.ServiceStart(L"", name), cServicesControl::kDone);
    ASSERT_TRUE(WaitFor([&] { return control_.GetServiceStatus(L"", name) == 4; })) << name;
  }

  // Takes a fresh listing and returns a pointer into it, or null when the name is not there. The
  // next listing replaces the records, so callers fetch the pointer again or copy the record
  // before listing once more.
  const cServiceInfo* Listed(const std::wstring& name) {
    EXPECT_TRUE(control_.EnumerateServices(L"", 3, 0x30));
    return control_.Services().Find(name);
  }

  cServicesControl control_;
  // Members are destroyed after TearDown, so the services have been told to stop and let go of
  // their files before this folder goes.
  testing_support::TempFolder folder_;
  std::vector<std::wstring> made_;
  std::vector<std::wstring> gates_;
};

TEST_F(ServicesControlWinTest, InstalledServiceIsListedWithItsConfiguration) {
  std::wstring cmd = CommandLine(folder_ / L"held.txt");
  std::wstring name = Install(cmd, L"LocalSystem", L"Holds a file for the inspection tests");
  // A service DLL of the kind shared-process services name.
  HKEY params = nullptr;
  std::wstring params_key = L"SYSTEM\\CurrentControlSet\\Services\\" + name + L"\\Parameters";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, params_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &params, nullptr),
            ERROR_SUCCESS);
  // Stored with the variable unexpanded. The listing has to give the expanded path, which is
  // compared with what Windows itself makes of the text.
  const wchar_t dll[] = L"%SystemRoot%\\system32\\kvtestsvc.dll";
  // sizeof counts bytes and includes the closing null, as a registry string needs.
  RegSetValueExW(params, L"ServiceDll", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(dll),
                 sizeof(dll));
  RegCloseKey(params);
  wchar_t expanded[MAX_PATH] = {};
  ExpandEnvironmentStringsW(dll, expanded, MAX_PATH);

  const cServiceInfo* info = Listed(name);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ServiceName, name);
  EXPECT_EQ(info->DisplayName, L"卫犀测试服务 " + name);
  // The command line must come back whole, with its quotes and arguments.
  EXPECT_EQ(info->PathName, cmd);
  EXPECT_EQ(info->Description, L"Holds a file for the inspection tests");
  EXPECT_EQ(info->StartName, L"LocalSystem");
  EXPECT_EQ(info->ServiceDll, expanded);
  EXPECT_EQ(info->ServiceType, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(info->StartType, SERVICE_DEMAND_START);
  EXPECT_EQ(info->ErrorControl, SERVICE_ERROR_NORMAL);
  EXPECT_TRUE(info->Stopped());
  EXPECT_TRUE(info->DependencyItems().empty());
  // The answer is a number, positive when the display name is found.
  EXPECT_GT(control_.IsServiceDisplayName(L"卫犀测试服务 " + name), 0);

  // Wine's own tools see the same service.
  EXPECT_EQ(ScState(name), 1);
  std::string shown = RegQuery(ServiceKey(name));
  EXPECT_EQ(RegData(shown, "ImagePath"), Narrow(cmd));
  // reg.exe prints the number in hexadecimal; 3 is the demand start chosen in Install.
  EXPECT_EQ(RegData(shown, "Start"), "0x3");
  EXPECT_EQ(RegData(shown, "Description"), "Holds a file for the inspection tests");
  EXPECT_EQ(RegData(shown, "ObjectName"), "LocalSystem");
}

TEST_F(ServicesControlWinTest, StopStopsTheDependentServiceFirst) {
  std::wstring base_file = folder_ / L"base.txt";
  std::wstring dependent_file = folder_ / L"dependent.txt";
  std::wstring base = Install(CommandLine(base_file));
  std::wstring dependent = Install(CommandLine(dependent_file));

  // The dependency is written through ModifyServiceConfig from the listed record.
  const cServiceInfo* listed = Listed(dependent);
  ASSERT_NE(listed, nullptr);
  // A copy, because the record is changed here and the listing it came from is replaced further
  // down.
  cServiceInfo record = *listed;
  record.SetDependencies(base);
  record.Description = L"Depends on " + base;
  EXPECT_EQ(control_.ModifyServiceConfig(L"", record), cServicesControl::kDone);
  std::string shown = RegQuery(ServiceKey(dependent));
  EXPECT_EQ(RegData(shown, "DependOnService"), Narrow(base));
  EXPECT_EQ(RegData(shown, "Description"), Narrow(L"Depends on " + base));
  // Read again through the class, to show that the dependency survives the way back from the
  // service manager as well as the way in.
  listed = Listed(dependent);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->DependencyItems(), std::vector<std::wstring>{base});

  StartAndWaitRunning(base);
  StartAndWaitRunning(dependent);
  EXPECT_TRUE(FileHeld(base_file));
  EXPECT_TRUE(FileHeld(dependent_file));

  ASSERT_TRUE(control_.GetDependentInfo(L"", base));
  // Looked up in upper case here and as written below, so the keys must ignore case.
  ASSERT_NE(control_.DepServices().Find(text::Upper(dependent)), nullptr);
  EXPECT_EQ(control_.DepServices().Find(dependent)->ServiceName, dependent);
  std::vector<std::wstring> reverse;
  EXPECT_TRUE(control_.GetReverseDependencies(L"", base, reverse));
  EXPECT_EQ(reverse, std::vector<std::wstring>{dependent});
  // Nothing depends on this service, and that is reported as false.
  EXPECT_FALSE(control_.GetDependentInfo(L"", dependent));

  // The service manager refuses to stop a service while a running one depends on it, so kDone here
  // means the dependent was dealt with first.
  EXPECT_EQ(control_.ServiceStop(L"", base), cServicesControl::kDone);
  ASSERT_TRUE(WaitFor([&] { return RawState(base) == 1 && RawState(dependent) == 1; }));
  EXPECT_EQ(ScState(base), 1);
  EXPECT_EQ(ScState(dependent), 1);
  // The files being free shows that the service processes really let go, beyond what the manager's
  // state says.
  EXPECT_FALSE(FileHeld(base_file));
  EXPECT_FALSE(FileHeld(dependent_file));
}

TEST_F(ServicesControlWinTest, DeletingARunningServiceStopsItAndItLeavesTheList) {
  std::wstring held = folder_ / L"held.txt";
  std::wstring name = Install(CommandLine(held));
  StartAndWaitRunning(name);
  EXPECT_TRUE(FileHeld(held));
  EXPECT_EQ(control_.ServiceDelete(L"", name), 0);
  // Removal finishes after the delete call has returned, so the test waits until the service can
  // no longer be opened.
  ASSERT_TRUE(WaitFor([&] { return RawState(name) == 0; }));
  EXPECT_FALSE(FileHeld(held));
  EXPECT_TRUE(control_.EnumerateServices(L"", 3, 0x30));
  // Checked against the listing just taken, since IsService answers from the list held by
  // control_.
  EXPECT_FALSE(control_.IsService(name));
  EXPECT_EQ(ScState(name), -1);
  EXPECT_FALSE(RegKeyShown(ServiceKey(name)));
}

TEST_F(ServicesControlWinTest, PauseAndContinue) {
  std::wstring name = Install(CommandLine(folder_ / L"held.txt"));
  StartAndWaitRunning(name);
  const cServiceInfo* info = Listed(name);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->Running());
  EXPECT_TRUE(info->AcceptStop());
  EXPECT_TRUE(info->AcceptPause());

  EXPECT_EQ(control_.ServicePause(L"", name), cServicesControl::kDone);
  // 7 is the paused state and 4, further down, the running one. Both are reached some time after
  // the request is accepted, so each is waited for.
  ASSERT_TRUE(WaitFor([&] { return control_.GetServiceStatus(L"", name) == 7; }));
  info = Listed(name);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->Paused());
  EXPECT_FALSE(info->Running());
  EXPECT_EQ(ScState(name), 7);

  EXPECT_EQ(control_.ServiceContinue(L"", name), cServicesControl::kDone);
  ASSERT_TRUE(WaitFor([&] { return control_.GetServiceStatus(L"", name) == 4; }));
}

TEST_F(ServicesControlWinTest, ControlResultsForMissingServiceAndUnreachableManager) {
  std::wstring missing = NewName();
  // Failing to open the service or the manager has its own result code, while a refusal from
  // Windows comes through as the Windows error number, as the last check of this test shows.
  EXPECT_EQ(control_.ServiceStop(L"", missing), cServicesControl::kServiceNotOpened);
  EXPECT_EQ(control_.ServiceStart(L"", missing), cServicesControl::kServiceNotOpened);
  // No service state has the number 0, so it can stand for "no such service".
  EXPECT_EQ(control_.GetServiceStatus(L"", missing), 0);
  EXPECT_EQ(control_.ServiceDelete(L"", missing), ERROR_SERVICE_DOES_NOT_EXIST);
  // Names ending in .invalid are reserved and do not resolve, so this manager cannot be reached on
  // any network.
  const std::wstring nowhere = L"\\\\korvanta-no-such-host.invalid";
  EXPECT_EQ(control_.ServiceStop(nowhere, L"BITS"), cServicesControl::kManagerNotOpened);
  EXPECT_FALSE(control_.EnumerateServices(nowhere, 3, 0x30));

  // A stopped service refuses the stop request with the platform's error.
  std::wstring name = Install(CommandLine(folder_ / L"held.txt"));
  EXPECT_EQ(control_.ServiceStop(L"", name), ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServicesControlWinTest, DriverListingReplacesTheServices) {
  ASSERT_TRUE(control_.EnumerateServices(L"", 3, 0x30));
  ASSERT_TRUE(control_.IsService(L"BITS"));
  // The two type masks share no bit (0x0B is 001011 and 0x30 is 110000 in binary), so nothing from
  // the first listing may remain.
  ASSERT_TRUE(control_.EnumerateServices(L"", 3, 0x0B));
  EXPECT_FALSE(control_.IsService(L"BITS"));
  ASSERT_GT(control_.Services().Count(), 0);
  for (const auto& [key, info] : control_.Services()) {
    EXPECT_NE(info.ServiceType & 0x0B, 0) << Narrow(key);
    EXPECT_EQ(info.ServiceType & 0x30, 0) << Narrow(key);
    EXPECT_EQ(info.CurrentStatus, info.ServiceStatus);
  }
  // An unreachable manager leaves the last list as it was.
  int32_t before = control_.Services().Count();
  // A failed listing must not empty or half fill the list, so callers can go on using the previous
  // one.
  EXPECT_FALSE(control_.EnumerateServices(L"\\\\korvanta-no-such-host.invalid", 3, 0x30));
  EXPECT_EQ(control_.Services().Count(), before);
}

TEST_F(ServicesControlWinTest, AccountsWithTheLocalPrefixAreListedWithTheComputerName) {
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // Counts characters with room for the closing null, and receives the length of the name.
  DWORD len = MAX_COMPUTERNAME_LENGTH + 1;
  GetComputerNameW(computer, &len);
  std::wstring local = Install(CommandLine(folder_ / L"a.txt"), L".\\kvtuser");
  std::wstring bare = Install(CommandLine(folder_ / L"b.txt"), L"kvtuser");
  EXPECT_EQ(RegData(RegQuery(ServiceKey(local)), "ObjectName"), ".\\kvtuser");
  std::wstring domain = control_.GetDomainName();
  // A bare account name is stored with the domain in front, or with a dot when there is none:
  // "kvtuser" becomes ".\kvtuser" on a machine without a domain.
  std::wstring bare_stored = (domain.empty() ? L"." : domain) + L"\\kvtuser";
  EXPECT_EQ(RegData(RegQuery(ServiceKey(bare)), "ObjectName"), Narrow(bare_stored));

  ASSERT_TRUE(control_.EnumerateServices(L"", 3, 0x30));
  ASSERT_NE(control_.Services().Find(local), nullptr);
  // The stored dot means this computer, and the listing puts the computer's name in its place.
  EXPECT_EQ(control_.Services().Find(local)->StartName, std::wstring(computer) + L"\\kvtuser");
  // What was stored depends on the machine's domain, so the expected text is worked out from it
  // instead of being fixed.
  EXPECT_EQ(control_.Services().Find(bare)->StartName,
            services::ListedStartName(bare_stored, computer));
}

TEST_F(ServicesControlWinTest, StartTypeChangeIsWritten) {
  std::wstring name = Install(CommandLine(folder_ / L"held.txt"));
  const cServiceInfo* listed = Listed(name);
  ASSERT_NE(listed, nullptr);
  cServiceInfo record = *listed;
  // Changes the service and the record passed in, so the caller's copy agrees with the registry
  // without a new listing.
  EXPECT_EQ(control_.ChangeServiceStartUp(L"", record, SERVICE_DISABLED), 0);
  EXPECT_EQ(record.StartType, SERVICE_DISABLED);
  std::string shown = RegQuery(ServiceKey(name));
  EXPECT_EQ(RegData(shown, "Start"), "0x4");
  // Changing the start type must leave the command line as it was.
  EXPECT_EQ(RegData(shown, "ImagePath"), Narrow(record.PathName));
  EXPECT_EQ(control_.ServiceStart(L"", name), ERROR_SERVICE_DISABLED);
}

TEST_F(ServicesControlWinTest, WaitWhileStopPendingIsBoundedAndSeesTheStop) {
  std::wstring gate = folder_ / L"gate";
  // The gate has to exist before the stop request, otherwise the service could stop at once and
  // the pending state would not be seen.
  testing_support::WriteAll(gate, std::string("closed"));
  std::wstring name = Install(CommandLine(folder_ / L"held.txt", gate, 300));
  StartAndWaitRunning(name);
  // kDone means the stop request was accepted; the service is still pending at this point.
  EXPECT_EQ(control_.ServiceStop(L"", name), cServicesControl::kDone);
  // The service stays "stop pending" while the gate exists, making no progress:
  // the wait gives up after the hint and answers the pending state.
  EXPECT_EQ(control_.GetServiceStatus(L"", name), 3);
  EXPECT_EQ(control_.WaitWhileStopPending(L"", name), 3);
  DeleteFileW(gate.c_str());
  // With the gate gone the service can finish, and the same wait now answers 1, stopped.
  EXPECT_EQ(control_.WaitWhileStopPending(L"", name), 1);
}

TEST_F(ServicesControlWinTest, ServiceGroupsAndLoadOrderComeFromTheRegistry) {
  control_.LoadServiceGroups();
  ASSERT_TRUE(control_.IsGroup(L"netsvcs"));
  std::wstring joined;
  for (const auto& s : control_.ServiceGroups().Find(L"NETSVCS")->Services)
    joined += (joined.empty() ? L"" : L"\\0") + s;
  EXPECT_EQ(Narrow(joined),
            RegData(RegQuery(L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SvcHost"),
                    "netsvcs"));
  const auto& netsvcs = control_.ServiceGroups().Find(L"netsvcs")->Services;
  // Find compares exactly, so these names must be spelled as the registry has them.
  for (const wchar_t* s : {L"BITS", L"fontcache", L"Schedule"})
    EXPECT_NE(std::find(netsvcs.begin(), netsvcs.end(), s), netsvcs.end()) << Narrow(s);

  control_.LoadServiceGroupOrders();
  ASSERT_FALSE(control_.ServiceOrders().empty());
  joined.clear();
  for (const auto& s : control_.ServiceOrders()) joined += (joined.empty() ? L"" : L"\\0") + s;
  // Comparing the whole joined text checks the order as well as the names, and the order is the
  // point of this list.
  EXPECT_EQ(
      Narrow(joined),
      RegData(RegQuery(L"HKLM\\SYSTEM\\CurrentControlSet\\Control\\ServiceGroupOrder"), "List"));
}

}  // namespace
