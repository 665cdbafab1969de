// The portable rules of the main window's deferred start-up actions: the two
// recovery questions about a file the last run was working on when it ended,
// and the start-up rule of the donation dialog.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace StartupActions {

// Which remembered file: the last threat action's or the last scanned one.
enum class LastFileKind { Defend, Scan };

struct RecoveryTexts {
  std::wstring balloon;  // shown when the file is excluded automatically
  std::wstring title;
  std::wstring text;
};
RecoveryTexts RecoveryQuestion(LastFileKind kind, const std::wstring& file);

// What an answer (Yes 6, No 7, Cancel 2 or anything else) does.
struct RecoveryEffect {
  bool delete_at_restart = false;  // the file goes to the restart deletions
  bool scanner_fallback = false;   // PE streams and the heuristic off for the run
  bool report = false;             // the file goes to the threat-report page
};
RecoveryEffect RecoveryAnswer(LastFileKind kind, int32_t answer);

// The donation dialog at start-up. It acts only from the second start on
// with ShowDonate 1; NextDonate 0 is first replaced by UsageTimes + 6, and
// the dialog shows only at the start whose count equals NextDonate.
struct DonateAtStart {
  bool write_next = false;
  int32_t next = 0;  // the NextDonate written (when write_next)
  bool show = false;
};
DonateAtStart DonateAtStartup(int32_t usage_times, int32_t show_donate, int32_t next_donate);

// NextDonate written when the donation dialog unloads.
int32_t NextDonateAfter(int32_t usage_times);

// The whole calendar days from a date text ("2026-12-14", "2026/12/14",
// "2026.12.14", a time may follow) to today; nothing when it is no date.
std::optional<int64_t> DaysSince(const std::wstring& date_text, int32_t year, int32_t month,
                                 int32_t day);
// The database-age question at start-up: asked when UpdateExpireDays is 1 or
// more, no update runs, the databases were not reloaded after an update in
// this run and are loaded, and an update database's date is at least that
// many days old.
struct DatabaseAgeFacts {
  int32_t expire_days = 0;
  bool update_running = false, reloaded = false, loaded = false;
  std::vector<std::wstring> update_dates;
  int32_t year = 0, month = 0, day = 0;  // today
};
bool AsksDatabaseAge(const DatabaseAgeFacts& facts);
// Asks it when the facts say so (8 s in the main window while it is visible,
// else a plain box); Yes shows the update. Win32.
void AskDatabaseAge(const DatabaseAgeFacts& facts);
inline constexpr wchar_t kDatabaseAgeTitle[] = L"升级数据库";
inline constexpr wchar_t kDatabaseAgeText[] =
    L"澄岚工坊－卫犀(Korvanta)检测到您的数据库过时。是否马上升级？";
inline constexpr int32_t kDatabaseAgeSeconds = 8;

}  // namespace StartupActions
