#include <windows.h>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/shell_wait.h"
#include "inspection/activex_register.h"
#include "inspection/process.h"
#include "inspection/services_control.h"
#include "startup/shield_control.h"

namespace basDefender {
namespace {

constexpr wchar_t kSvchostKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Svchost";

}  // namespace

std::wstring ShieldServerPath() { return basHelper2::GetDataFolder() + L"\\" + kShieldFileName; }

bool RegisterShieldServer() {
  const std::wstring server = ShieldServerPath();
  if (!os::FileExists(server)) return false;
  return StartCommandLine(ShieldCommandLine(server, L"/REGSERVER"), SW_HIDE, L"(RegisterShieldServer)");
}

bool UnregisterShieldServer() {
  const std::wstring server = ShieldServerPath();
  if (!os::FileExists(server)) return false;
  return StartCommandLine(ShieldCommandLine(server, L"/UNREGSERVER"), SW_HIDE,
                          L"(UnregisterShieldServer)");
}

bool StartShieldServerAt(const std::wstring& serverPath) {
  if (ProgramProcess().GetProcessIDEx(serverPath) != 0) return true;
  return StartCommandLine(ShieldCommandLine(serverPath, L"-Embedding"), SW_SHOWMINIMIZED,
                          L"(StartShieldServer)");
}

bool StartShieldServer() { return StartShieldServerAt(ShieldServerPath()); }

void KillShieldProcess() { ProgramProcess().KillProcess(kShieldFileName); }

void EnsureTypeLibInfoRegistered(const std::wstring& systemFolder,
                                 const std::wstring& programFolder) {
  // The library is not part of Windows: a copy beside the program is
  // registered when the system has none.
  if (os::FileExists(systemFolder + L"TLBINF32.DLL")) return;
  const std::wstring local = programFolder + L"TLBINF32.DLL";
  if (!os::FileExists(local)) return;
  basHelper::RegisterActiveXFile(local);
}

void EnsureTypeLibInfoRegistered() {
  EnsureTypeLibInfoRegistered(SystemPaths().SystemFolder, basHelper2::GetAppFolder());
}

void UpdateSvchostServiceList(bool add) {
  if (add) return;  // the program never adds the legacy service
  try {
    cRegistry reg;
    reg.SetClassKey(kHkeyLocalMachine);
    reg.SetSectionKey(kSvchostKey);
    reg.SetValueKey(L"netsvcs");
    const RegValue value = reg.Value();
    const auto* list = std::get_if<std::vector<std::wstring>>(&value);
    if (!list) return;  // absent, or not a list: nothing of ours in it
    std::optional<std::vector<std::wstring>> kept = WithoutLegacyService(*list);
    if (!kept) return;
    // The value's own type stays (Value() set it).
    reg.SetHonorType(true);
    reg.SetValue(*kept);
    reg.SetHonorType(false);
  } catch (...) {
    basCoreEngine::LogCaught(L"ConfigKorvantaService");
  }
}

void RemoveLegacyService() {
  cServicesControl services;
  services.ServiceDelete(L"", kLegacyServiceName);
  UpdateSvchostServiceList(false);
}

}  // namespace basDefender
