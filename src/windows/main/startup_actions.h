// The portable rules of the main window's deferred start-up actions: the two
// recovery questions about a file the last run was working on when it ended,
// and the start-up rule of the donation dialog.
#pragma once
#include <cstdint>
#include <string>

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

}  // namespace StartupActions
