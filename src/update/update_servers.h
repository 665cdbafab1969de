// The update server list (section "DavazezUpdate" of the settings file), the
// built-in servers and blocked host names, and the small routines the update
// window and its steps share: version comparison, cache file names, the folder
// that receives updated files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One update server. The first eleven fields are stored; the rest live only
// while an update runs.
struct cUpdateServer {
  std::wstring strTitle;
  std::wstring strServer;  // host name, no scheme
  int32_t lngPort = 80;
  std::wstring strDescription;
  std::wstring strURL;  // path of the update information archive on the server
  bool blnInUse = false;
  bool blnDefault = false;  // built in: cannot be removed, host/path/port fixed
  bool blnUseIEConfigs = false;
  std::wstring strUserName;
  std::wstring strPassword;  // plain in memory; enciphered for the user in the file
  std::wstring strProxy;     // "host:port", empty for none

  int32_t lngSpeed = 0;       // k/s of the information download; -1 no answer
  std::wstring strLocalFile;  // downloaded information archive
  std::wstring strConfig;     // unpacking folder, then the unpacked information file
  int32_t lngPackageCount = 0;
  int32_t lngLogoCount = 0;
  bool blnRebuildDB = false;
};

// The project's own update hosts: the two built-in servers and the host names
// whose redirection in the hosts file blocks an update.
namespace update_hosts {

inline constexpr const wchar_t* kFileHost = L"files.korvanta.net";  // first built-in server
inline constexpr const wchar_t* kSiteHost = L"www.korvanta.com";    // second built-in server
inline constexpr const wchar_t* kFileHostInfoPath = L"/Files/brindlecap/KorvantaUpdateInfo.zip";
inline constexpr const wchar_t* kSiteHostInfoPath = L"/zh/files/KorvantaUpdateInfo.zip";

// Looked up in this order.
inline constexpr std::array<const wchar_t*, 7> kBlockedHostNames = {
    L"files.korvanta.net", L"korvanta.net", L"www.korvanta.com", L"korvanta.com",
    L"brindlecap.korvanta.net", L"korvanta.cn", L"www.korvanta.cn",
};

}  // namespace update_hosts

namespace basUpdate {

// The program-wide list, 1-based through UpdateServer(i); replaced at every load.
std::vector<cUpdateServer>& UpdateServers();
// The server at a 1-based index; error 9 outside the list.
cUpdateServer& UpdateServer(int32_t index);

// Shared with the update window.
extern bool UpdateRunning;
extern bool UpdateSilent;
extern bool UpdateShownAfterSilent;
extern std::wstring PendingMainVersion;

bool IsUpdateServerReady();
// Rebuilds UpdateServers from the settings file: blank names skipped, ports
// outside 1..65535 read as 80, an older list migrated once; an empty list (or
// a failure) writes the built-in servers to the file, taken at the next load.
void LoadUpdateServers();
// Appends the built-in servers to the stored list when it is empty; reset
// empties it first. Settings file only.
void AddDefaultUpdateServers(bool reset);
// Writes one entry at index, or appends it at index -1. Settings file only.
void SaveUpdateServer(int32_t index, std::wstring_view title, std::wstring_view host,
                      int32_t port, std::wstring_view info_path, bool in_use, bool is_default,
                      bool use_ie_configs, std::wstring_view description,
                      std::wstring_view user_name, std::wstring_view password,
                      std::wstring_view proxy);
// Writes UpdateServers as entries 1..n and removes the keys of older entries
// beyond n.
void SaveUpdateServers();
// Memory only; the servers after it move up.
void RemoveUpdateServer(int32_t index);

// The program folder with its trailing backslash.
std::wstring GetUpdateAppFolder();
// "KorvantaCache__#<index>#.update".
std::wstring GetServerCacheFileName(int32_t index);

// Version texts compared part by part at the dots: as numbers when both parts
// are digits, else by character code; a text with more parts after equal ones
// is the newer. Answers whether offered is strictly newer than stored.
bool VersionTextIsNewer(std::wstring_view offered, std::wstring_view stored);
// Whether the offered version of a package is newer than the installed one
// (section "Korvanta": "<tag>Version", or "MainVersion" for the main program,
// which also remembers the offer in PendingMainVersion).
bool IsNewerVersion(std::wstring_view tag, std::wstring_view offered);

// The per-server key of a field: "UpdateServer<index><field>".
std::wstring ServerKey(int32_t index, std::wstring_view field);

}  // namespace basUpdate
