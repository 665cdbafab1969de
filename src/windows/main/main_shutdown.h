// The close decision of the main window and the portable rules of its
// shut-down: whether the exit question is asked, what its answer means,
// whether the close is refused (window to the tray), which report files go
// at exit, how the update batch is started and the exit entry of the history.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actions/history_store.h"

namespace MainShutdown {

// Unload modes: 0 the close box, 1 an unload the program orders, 2 or more a
// Windows log-off or shut-down, the task manager and the like.
constexpr int32_t kModeCloseBox = 0;
constexpr int32_t kModeProgram = 1;
constexpr int32_t kModeSession = 2;

struct CloseFacts {
  int32_t unload_mode = kModeCloseBox;
  bool exit_requested = false;
  bool update_pending = false;
  bool uninstall = false;
};

// The exit question is asked only when an exit was asked for and no program
// update waits (an update's close is confirmed without a question).
bool AsksExitQuestion(const CloseFacts& facts);

// The close confirmed without a question (false when the question decides).
bool ConfirmedWithoutQuestion(const CloseFacts& facts);

// The question's answer: Yes (6) and the count-down running out (0) confirm;
// anything else does not.
bool ConfirmedByAnswer(int32_t answer);

struct CloseDecision {
  bool refused = false;  // the cancel flag is set; the exit request is cleared
  bool to_tray = false;  // the refused close sends the window to the tray
};
// Refused: a close-box or program close that was not confirmed, with no
// update waiting and no uninstall; to the tray only when no exit was asked.
CloseDecision DecideClose(const CloseFacts& facts, bool confirmed);

// The exit question: its text (with the count-down placeholder) and title.
std::wstring ExitQuestionTitle();
constexpr int32_t kExitQuestionSeconds = 10;

// True for "X:\..." and "\\server\..." paths (either slash).
bool IsAbsoluteFolder(std::wstring_view path);
// The report files removed at exit: "<folder>\*.krf" and
// "<folder>\~KorvantaRpt.eml", only when the submission folder is an absolute
// folder that exists; otherwise none (an empty setting would make the
// patterns relative to the current folder).
std::vector<std::wstring> ReportFilePatterns(std::wstring_view submit_path, bool folder_exists);

// The update batch in the program folder (with or without its trailing
// backslash), and the same quoted for a command line.
std::wstring UpdateBatchPath(std::wstring_view program_folder);
std::wstring QuotedUpdateBatch(std::wstring_view program_folder);
// The box text when the batch is missing.
std::wstring MissingBatchText(std::wstring_view program_folder);
// The box text when the batch could not be checked, or is not the one the
// update wrote, and was not run.
std::wstring UncheckedBatchText(std::wstring_view program_folder);

// The history entry of the program's exit.
HistoryEntryRecord ExitHistoryEntry(int32_t scan_runs, const std::wstring& end_time,
                                    const std::wstring& user);

// The uninstall question's title and text.
std::wstring UninstallTitle();
std::wstring UninstallText();

}  // namespace MainShutdown
