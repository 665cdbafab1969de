// The rules of an update check that need no window: the probe's speed and
// server choice, which server's information archive is used after
// extraction, the server-state notices, the information archive's one
// accepted entry, the event log's levels and filter, and the progress texts
// the update window sends to the main window.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/os.h"
#include "update/hosts_file.h"
#include "update/update_servers.h"

// UpdateLogLevel: 0 detail (listed only on request), 1 information, 2 warning
// or error; any other value is listed like 1 and 2.
enum UpdateLogLevel : int32_t { kUpdateLogDetail = 0, kUpdateLogInfo = 1, kUpdateLogWarning = 2 };

// One line of the update window's event log.
struct cUpdateProgress {
  std::wstring strMessage;
  os::LocalTime dteDate;
  int32_t udeLevel = kUpdateLogInfo;
};

// UpdateFinishStatus values the update window sends with "A:FINISH:".
enum UpdateFinishStatus : int32_t {
  kFinishNone = 0,
  kFinishNoVersion = 1,
  kFinishLater = 3,
  // The unpacked files could not be put in place: a file named a place the
  // update may not write, or a file was gone before it was placed.
  kFinishRefusedDestination = 88,
  kFinishUnpackedMissing = 89,
  // A run that failed before anything was applied, by its cause.
  kFinishNoServerConfigured = 90,
  kFinishServerUnreachable = 91,
  kFinishBadInfoFile = 92,
  kFinishDownloadFailed = 93,
  kFinishBadPackage = 94,
  kFinishVersionError = 95,
  // The user closed the window while the run went on.
  kFinishCancelled = 96,
  kFinishNoArchive = 97,
  kFinishHostsKept = 98,
  kFinishCloseError = 99,
  // The servers answered, but with this HTTP status added, not the file.
  kFinishAnsweredWithout = 1000,
};

// Unpacked files wait to be applied: shared by the update window and the main window.
inline bool UpdateApplyPending = false;

namespace update_rules {

inline constexpr const wchar_t* kInfoFileName = L"KorvantaUpdateInfo.cfg";

// The entries of the log a list shows: all, or only those not at level 0.
std::vector<const cUpdateProgress*> VisibleEntries(const std::vector<cUpdateProgress>& entries,
                                                   bool show_detail);
inline bool IsListed(int32_t level, bool show_detail) { return show_detail || level != 0; }

// Probe speed in bytes per millisecond ("k/s"): elapsed milliseconds rounded
// half to even and at least 1, size at least 1; a quotient of 0 counts as 1.
int32_t ProbeSpeed(double elapsed_ms, uint64_t size);

// The access type of a server's probe and the detail line naming it:
// 0 browser settings, 3 own proxy, 1 direct.
struct AccessChoice {
  int32_t type;
  const wchar_t* log;
};
AccessChoice AccessFor(const cUpdateServer& server);

// Whether a check may contact the server at all: one in use, or any when
// "自动尝试其它未启用的服务器" is ticked (try_unselected).
bool MayTryServer(const cUpdateServer& server, bool try_unselected);
// The first server (1-based) whose probe answered and that is in use (or any
// answered one when unselected servers may be tried); -1 when none.
int32_t FirstAvailableServer(const std::vector<cUpdateServer>& servers, bool try_unselected);
// The server a probe chooses from the servers' lngSpeed: with the speed
// setting, the fastest of those it may try (the earlier one on a tie) unless
// none answered; otherwise, or when none answered, FirstAvailableServer.
int32_t ChooseServer(const std::vector<cUpdateServer>& servers, bool check_speed,
                     bool try_unselected);

// After every server's archive was extracted or not (extracted[i] for server
// i + 1): the selected server when its archive extracted, else the first
// whose archive did; the selected one unchanged when none did.
int32_t ServerAfterExtraction(int32_t selected, const std::vector<bool>& extracted);

// The notice of a server state read from an information file: "0" tells the
// title and "暂时不可用。", "9" the title and "停止使用。", others nothing.
std::wstring ServerStateNotice(std::wstring_view title, std::wstring_view state);

// Whether two server lists hold the same stored servers in the same order
// (the fields the settings file keeps; the run's own fields are not looked at).
bool SameStoredServers(const std::vector<cUpdateServer>& a, const std::vector<cUpdateServer>& b);

// Whether an archive entry is the information file at the archive's root.
bool IsInfoFileEntry(std::wstring_view stored_name);

// Extracts only the root information file of a server's archive into
// base_folder. Answers the written file's path, empty when the archive could
// not be read or holds no good information file.
std::wstring ExtractInfoFile(const std::wstring& archive, const std::wstring& base_folder);

// The first of the blocked update host names the hosts file maps, empty when none.
std::wstring FirstBlockedHost(const cHosts& hosts);
// The backup name of the hosts file before it is changed:
// "hosts.<yyyymmdd-hhmmss>.bak".
std::wstring HostsBackupName(const os::LocalTime& t);

// The text of ShowMessage's count-down box: the message, CR LF, and the
// count-down line with "\t" standing for the seconds.
std::wstring CountdownPrompt(std::wstring_view message);
// Seconds below 1 count as 10.
inline int32_t CountdownSeconds(int32_t seconds) { return seconds < 1 ? 10 : seconds; }

// The messages to the main window.
std::wstring ProgressMessage(int32_t percent);  // "P:<0..99>"
std::wstring InfoMessage(std::wstring_view text);  // "I:<text>"
std::wstring FinishMessage(int32_t status);     // "A:FINISH:<status>"
// What failed in a run that ended with the status (empty when the status
// tells no failure): the update window's last line and the main window's
// result say it in these words.
std::wstring FailureText(int32_t status);
inline constexpr const wchar_t* kReloadMessage = L"A:RELOAD_DB";
inline constexpr const wchar_t* kCloseMessage = L"A:CLOSE";

}  // namespace update_rules
