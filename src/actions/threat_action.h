// The threat action routine (basCoreEngine.DefendThreatActionEx): clean,
// delete, quarantine, ignore or restore one found threat, freeing a held file
// by ending processes, closing other processes' handles and stopping services
// and drivers, falling back to delete-at-restart or quarantine as the scan
// settings say. Every step appends a short Chinese text to one result text.
//
// The system around the routine (processes, handles, services, questions, the
// clipboard, the related-object clean-up) is reached through IActionSystem;
// the program's is threat_action_system_win.cpp, tests put their own in place.
//
// Nothing is lost: a file is removed whole (now or at the next start) only
// after its copy is kept in quarantine, a scheduled deletion is reported only
// when the scheduling worked, a restore keeps the quarantine copy and its
// record until the destination is complete and no deletion of it waits for
// the next start (ours or the system's, taken back and read back), a
// quarantined item is cleaned by deleting its
// copy, never by repairing scrambled bytes, and a stored quarantine record is
// acted on only when it names its own copy (basQuarantines::CheckQuarantineRecord).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "actions/threat_collection.h"
#include "detection/scan_presets.h"
#include "foundation/file_funcs.h"

namespace basCoreEngine {

// ThreatActionCode.
inline constexpr int32_t kActionClean = 1;
inline constexpr int32_t kActionDelete = 2;
inline constexpr int32_t kActionQuarantine = 3;
inline constexpr int32_t kActionIgnore = 4;
inline constexpr int32_t kActionRestore = 5;

// One service or driver as the searches compare it.
struct ActionServiceEntry {
  std::wstring ServiceName;
  std::wstring DisplayName;
  std::wstring PathName;
  std::wstring ServiceDll;
};

// The three forms of a threat path, taken while the file still exists, so
// the clean-up after its deletion still knows its short name.
struct ThreatPathForms {
  std::wstring Plain, Long, Short;
};
ThreatPathForms TakePathForms(const std::wstring& path);

class IActionSystem {
 public:
  virtual ~IActionSystem() = default;
  virtual bool IsNTFamily() { return true; }
  // Ends every process running the file (never a system process nor the program).
  virtual void KillProcesses(const std::wstring& path) = 0;
  // Closes other processes' handles to the file with the batch's handle
  // snapshot: 2 freed, 1 some stay, 0 nothing to close (the quarantine's
  // backup and deletion free a held file through it too).
  virtual int32_t CloseHandles(const std::wstring& path) = 0;
  // The file steps, the foundation's on every platform: deleting a whole
  // file, scheduling its deletion for the next start, and taking every such
  // deletion of the path back (false when one stays).
  virtual FileOperationResult RemoveFile(const std::wstring& path);
  virtual bool DeleteAtRestart(const std::wstring& path);
  virtual bool CancelDeleteAtRestart(const std::wstring& path);
  // Win32 services (0x30) or drivers (0x0B) in every state; false when the
  // list cannot be read.
  virtual bool ListServices(int32_t type, std::vector<ActionServiceEntry>& list) = 0;
  // Stops the service and waits (bounded) while it is stop-pending.
  virtual void StopService(const std::wstring& name) = 0;
  // Backs the service's registration up into the file (when named) and
  // deletes the service; false when either failed.
  virtual bool DeleteService(const std::wstring& name, const std::wstring& backup_file) = 0;
  // A Yes/No question: 6 Yes, 7 No. With an owner window it closes itself
  // after the seconds (0 none), which counts as Yes.
  virtual int32_t Ask(const std::wstring& question, const std::wstring& title, int32_t style,
                      uintptr_t owner, int32_t seconds) = 0;
  virtual bool EmptyClipboard() = 0;
  virtual bool PutTextOnClipboard(const std::wstring& text) = 0;
  // The related-object clean-up after a clean (CleanThreatRegistry).
  virtual void CleanRelated(const ThreatPathForms& forms) = 0;
};

// The program's system (the platform's; nullptr restores it).
IActionSystem& ActionSystem();
IActionSystem& PlatformActionSystem();
void SetActionSystem(IActionSystem* system);

// A batch of actions (one result view command, one quarantine window command):
// while one is open, the platform's system takes the snapshot of other
// processes' file handles at most once (when the first held file needs it)
// and lists services, drivers, autostart entries and extensions once,
// instead of once per file. Batches nest; an action
// outside any batch opens its own.
class ActionBatch {
 public:
  ActionBatch();
  ~ActionBatch();
  ActionBatch(const ActionBatch&) = delete;
  ActionBatch& operator=(const ActionBatch&) = delete;
  static bool Open();
};
// The platform's side of a batch (threat_action_system_*.cpp).
void BeginPlatformBatch();
void EndPlatformBatch();

// Questions go to the system's Ask (6 Yes, 7 No); a run without anybody to
// answer (headless) takes Yes without showing anything.
void SetHeadlessQuestions(bool headless);
int32_t AskQuestion(const std::wstring& question, const std::wstring& title, int32_t style,
                    uintptr_t owner, int32_t seconds);

// The settings the routine reads besides the scan settings record.
struct ActionEnvironment {
  bool RememberLastFile = true;  // write "LastDefendFile" while acting
  bool NoRecoverInfectedFiles = false;
  std::wstring RegistryBackupPath;  // the clean-up's backup folder; empty: none
};
// Start-up points this at the general settings and the command line; until
// then the backup folder is the program folder's "RegistryBackup\".
void SetActionEnvironmentSource(std::function<ActionEnvironment()> source);
ActionEnvironment CurrentActionEnvironment();

// "LastDefendFile" of the scan-state file.
std::wstring LastDefendFile();
void SetLastDefendFile(const std::wstring& path);

// Schedules the deletion at the next start and appends
// "，Windows重启后自动删除"; when the scheduling fails it appends
// "，删除失败(访问拒绝)" instead and answers false.
bool ScheduleDeleteAtReboot(const std::wstring& path, std::wstring& result_text);
// The text DeleteFileOrStream appends once the file or stream is gone.
inline constexpr wchar_t kRemovedText[] = L"已清除";
// 0 absent, 2 failed, 3 done; appends "文件不存在(可能已被删除)",
// "删除失败(访问拒绝)" or kRemovedText.
FileOperationResult DeleteFileOrStream(const std::wstring& path, const std::wstring& stream_suffix,
                                       std::wstring& result_text);
// Repairs (clean of a stream, repair allowed) or deletes the file.
FileOperationResult RepairOrDeleteFile(const std::wstring& path, int32_t action,
                                       bool clean_infected, const std::wstring& threat_name,
                                       int32_t file_type, int32_t stream_index,
                                       int32_t stream_type, std::wstring& result_text,
                                       std::wstring& stream_suffix);

// The service search of the action routine and the forced deletion: every
// service (type 0x30) or driver (0x0B) whose ServiceDll, or PathName when that
// is empty, is the path is stopped; when asked it is deleted on Yes.
struct ServiceSearchTexts {
  std::wstring StopLog;    // log before the name
  std::wstring DeleteLog;  // log before the name
  bool FileInLog = false;  // ",File=" and the image path after the name
  bool Remove = false;     // removal form: ask, and delete on Yes
  int32_t Style = 36;      // 36 question icon, 4 none
  bool Confirm = true;     // false: the answer counts as Yes
};
struct ServiceSearchOutcome {
  bool Listed = false;
  int32_t Matched = 0;
  int32_t Deleted = 0;
};
ServiceSearchOutcome FreeServices(const std::wstring& path, bool drivers,
                                  const ServiceSearchTexts& texts, uintptr_t owner);
// "Windows服务“" (or "Windows驱动“") + display + "(" + name + ")" + "”已经被停止" ...
std::wstring UninstallQuestion(const ActionServiceEntry& s, bool driver);

// Without repair data (no "KorvantaCore.kri" records) a clean that would
// repair the file quarantines it whole instead; true when a clean of the
// item goes that way. The clean command says so once, with the note.
bool CleanQuarantinesForLackOfRepairData(const cThreatItem& item);
inline constexpr wchar_t kNoRepairDataNote[] = L"没有修复数据：需要修复的文件将被隔离";

// A restore whose destination the system would still delete at its next
// start (the deletion could not be taken back): the scrambled copy was written
// back but the copy and its record stay; a plain copy is not moved at all.
inline constexpr wchar_t kRestoredButStillDeletedAtRestart[] =
    L"文件已写回，但无法取消系统重新启动后对它的删除，隔离文件保留";
inline constexpr wchar_t kRefusedForDeletionAtRestart[] =
    L"被拒绝，无法取消系统重新启动后对目标文件的删除";

// Answers the item's new ThreatStatusCode: a file removed by a clean is
// cleaned (1), by a delete deleted (2); a threat already cleaned or deleted
// keeps its status whatever is asked of it.
int32_t DefendThreatActionEx(cThreatItem& item, int32_t action, std::wstring& result_text,
                             const ScanSettingsRecord& settings, bool& done, bool& success,
                             uintptr_t owner);

// scan_method: where the threat was found (ThreatScanMethodCode), kept by a
// quarantine record the action makes.
int32_t DefendThreatAction(const std::wstring& file, const std::wstring& custom_destination,
                           const std::wstring& threat_name, int32_t threat_index,
                           int32_t status, int32_t action, bool is_memory, std::wstring& id,
                           std::wstring& result_text, const ScanSettingsRecord& settings,
                           bool& success, bool& done, uintptr_t owner,
                           int32_t scan_method = kScanMethodSystem);

}  // namespace basCoreEngine
