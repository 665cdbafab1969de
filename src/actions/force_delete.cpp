#include "actions/force_delete.h"

#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/threat_action.h"
#include "foundation/os.h"

namespace basCoreEngine {

ServiceSearchTexts ForceDeleteTexts(bool drivers, int32_t style, bool confirm) {
  ServiceSearchTexts t;
  t.StopLog = drivers ? L"(KillFileEx)Stop Driver=" : L"(KillFileEx) Stop Service=";
  t.DeleteLog = drivers ? L"(KillFileEx)Delete Driver=" : L"(KillFileEx)Delete Service=";
  t.FileInLog = true;
  t.Remove = true;
  t.Style = style;
  t.Confirm = confirm;
  return t;
}

FileOperationResult KillFileEx(std::wstring& path, std::wstring& result_text, uintptr_t owner,
                               const std::wstring& threat_name, int32_t scan_method) {
  std::wstring backup;
  if (os::FileExists(path)) {
    backup = basQuarantines::BackupIntoQuarantine(path, nullptr, L"", threat_name, 0,
                                                  basQuarantines::kDeleteBackupText, scan_method);
    if (backup.empty()) {
      result_text += basQuarantines::kBackupFailedText;
      return kFileOpFailed;
    }
  }
  // Each try reports into its own text; the result text gets the last one.
  std::wstring attempt;
  FileOperationResult r = DeleteFileOrStream(path, L"", attempt);
  if (r == kFileOpFailed) {
    if (FreeServices(path, false, ForceDeleteTexts(false, 36, true), owner).Listed) {
      attempt.clear();
      r = DeleteFileOrStream(path, L"", attempt);
    }
    if (r == kFileOpFailed) {
      FreeServices(path, true, ForceDeleteTexts(true, 36, true), owner);
      attempt.clear();
      r = DeleteFileOrStream(path, L"", attempt);
    }
  }
  result_text += attempt;
  if (r != kFileOpFailed) return r;
  if (ScheduleDeleteAtReboot(path, result_text)) {
    // On the program's own list like every deletion it leaves to the restart,
    // so a restore or trust of the file takes it back and the exit renews it.
    basPendingRebootFiles::AddPendingRebootFile(path);
    return kFileOpDone;
  }
  // The file stays and nothing will remove it: its copy is not needed.
  if (!backup.empty()) basQuarantines::DropBackup(backup);
  return kFileOpFailed;
}

}  // namespace basCoreEngine
