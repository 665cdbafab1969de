// The protection server KorvantaShield.exe from the program's side: its COM
// classes registered and unregistered by running it with the standard
// switches, a start when no process of it runs, the end of its processes; the
// type-library information library the by-name COM calls need; and the
// removal of the legacy protection service and its service-host entry.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace basDefender {

// The server's file name and the legacy service's name.
inline constexpr wchar_t kShieldFileName[] = L"KorvantaShield.exe";
inline constexpr wchar_t kLegacyServiceName[] = L"KorvantaService";

// The server's command line for a switch: the path quoted (a program folder
// with blanks stays one argument), a blank, the switch.
std::wstring ShieldCommandLine(std::wstring_view serverPath, std::wstring_view serverSwitch);

// The service-host list without the legacy service's name (exact case), in
// the old order, empty items dropped; none when the name is not in it (the
// value then stays as it is).
std::optional<std::vector<std::wstring>> WithoutLegacyService(
    const std::vector<std::wstring>& list);

#ifdef _WIN32
// Program folder + "\KorvantaShield.exe".
std::wstring ShieldServerPath();

// Start the server with "/REGSERVER" or "/UNREGSERVER", hidden, not awaited.
// False when it could not be started (a missing file is not reported).
// The registration is not run when the registry already names this server
// (ShieldRegistrationCurrent).
bool RegisterShieldServer();
// True when the classes root names this server as the registration writes
// it: the type library's path for the neutral locale, each class's local
// server (the path quoted, any case), ProgID and the ProgID's class, and each
// interface's type library and marshaller (ProxyStubClsid32).
bool ShieldRegistrationCurrent(const std::wstring& serverPath);
bool ShieldRegistrationCurrent(HKEY classesRoot, const std::wstring& serverPath);
bool UnregisterShieldServer();
// Starts the server with "-Embedding" (minimized) unless a process of that
// very path runs; true when one runs or was started.
bool StartShieldServer();
bool StartShieldServerAt(const std::wstring& serverPath);
// Ends every process named KorvantaShield.exe, whatever its folder.
void KillShieldProcess();
// Registers the program folder's "TLBINF32.DLL" when the system folder lacks
// one; the outcome is not needed.
void EnsureTypeLibInfoRegistered();
void EnsureTypeLibInfoRegistered(const std::wstring& systemFolder, const std::wstring& programFolder);
// With add false: the legacy service's name leaves the "netsvcs" list
// (written back only when it was in it, with the value's type kept). The
// program never adds it.
void UpdateSvchostServiceList(bool add);
// The legacy service deleted, then its service-host entry.
void RemoveLegacyService();
#endif

}  // namespace basDefender
