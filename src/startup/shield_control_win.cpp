#include <windows.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/registry.h"
#include "foundation/shell_wait.h"
#include "inspection/activex_register.h"
#include "inspection/process.h"
#include "inspection/services_control.h"
#include "foundation/text_helpers.h"
#include "shield_server/shield_interfaces.h"
#include "startup/shield_control.h"

namespace basDefender {
namespace {

constexpr wchar_t kSvchostKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Svchost";

// The default value of a key below the root; none when the key or its
// value is missing or no text.
std::optional<std::wstring> DefaultText(HKEY root, const std::wstring& path) {
  DWORD bytes = 0;
  if (RegGetValueW(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(root, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

bool DefaultIs(HKEY root, const std::wstring& path, const std::wstring& expected) {
  const std::optional<std::wstring> value = DefaultText(root, path);
  return value && text::EqualsNoCase(*value, expected);
}

// The platform's automation marshallers, one of which the type library's
// registration names for each interface (which one is the platform's choice).
constexpr const wchar_t* kAutomationMarshallers[] = {
    L"{00020424-0000-0000-C000-000000000046}", L"{00020420-0000-0000-C000-000000000046}"};

}  // namespace

bool ShieldRegistrationCurrent(HKEY classesRoot, const std::wstring& serverPath) {
  const std::wstring libid = shield::GuidText(shield::LIBID_KorvantaShield);
  const std::wstring platform = sizeof(void*) == 8 ? L"win64" : L"win32";
  if (!DefaultIs(classesRoot, L"TypeLib\\" + libid + L"\\1.0\\0\\" + platform, serverPath))
    return false;
  const std::pair<const GUID*, const wchar_t*> classes[] = {
      {&shield::CLSID_AsyncClass, L"AsyncClass"},
      {&shield::CLSID_cSystemMonitor, L"cSystemMonitor"},
      {&shield::CLSID_ICallBackInterface, L"ICallBackInterface"}};
  for (const auto& [clsid, name] : classes) {
    const std::wstring id = shield::GuidText(*clsid);
    const std::wstring progId = std::wstring(shield::kLibraryName) + L"." + name;
    if (!DefaultIs(classesRoot, L"CLSID\\" + id + L"\\LocalServer32", L"\"" + serverPath + L"\""))
      return false;
    // Creation by name goes from the ProgID to the class, and back.
    if (!DefaultIs(classesRoot, progId + L"\\CLSID", id) ||
        !DefaultIs(classesRoot, L"CLSID\\" + id + L"\\ProgID", progId))
      return false;
  }
  // A server of a later version may bring an interface of its own: it is
  // registered at the first start that finds its key missing.
  for (const GUID* iid : {&shield::IID__AsyncClass, &shield::DIID___AsyncClass,
                          &shield::IID__cSystemMonitor, &shield::DIID___cSystemMonitor,
                          &shield::IID__ICallBackInterface}) {
    const std::wstring key = L"Interface\\" + shield::GuidText(*iid);
    if (!DefaultIs(classesRoot, key + L"\\TypeLib", libid)) return false;
    // Without its marshaller an interface cannot reach the server's process.
    if (std::none_of(std::begin(kAutomationMarshallers), std::end(kAutomationMarshallers),
                     [&](const wchar_t* marshaller) {
                       return DefaultIs(classesRoot, key + L"\\ProxyStubClsid32", marshaller);
                     }))
      return false;
  }
  return true;
}

bool ShieldRegistrationCurrent(const std::wstring& serverPath) {
  return ShieldRegistrationCurrent(HKEY_CLASSES_ROOT, serverPath);
}

std::wstring ShieldServerPath() { return basHelper2::GetDataFolder() + L"\\" + kShieldFileName; }

bool RegisterShieldServer() {
  const std::wstring server = ShieldServerPath();
  if (!os::FileExists(server)) return false;
  // A process start costs a good part of a second under Wine (and runs
  // beside the start's own work): a registration that is already this
  // server's is not made again.
  if (ShieldRegistrationCurrent(server)) return true;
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
