/*
 * Carries out one action (clean, delete, quarantine, ignore or restore) on one found threat.
 * DefendThreatAction builds an item from loose values for DefendThreatActionEx, which hands a copy
 * of it to ThreatAction, or to TextThreat when there is no file, and writes the copy back if no
 * exception came. Processes, services and the clipboard are reached through a replaceable
 * IActionSystem. What cannot be removed at once is freed by force, quarantined or listed for the
 * next start, as the settings' FailedAction says. CleanOrDelete makes a quarantine copy before it
 * removes a file whole.
 */
#include "actions/threat_action.h"

#include "actions/exclusions.h"
#include "actions/held_files.h"
#include "actions/pending_reboot.h"
#include "actions/quarantines.h"
#include "actions/recover_infected.h"
#include "actions/related_cleanup.h"
#include "actions/store_environment.h"
#include "actions/swap_crypt.h"
#include "detection/database_load_deps.h"
#include "detection/threat_names.h"
#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/guid.h"
#include "foundation/ntfs_stream.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/text_helpers.h"
#include "readers/archive/disk_io.h"

namespace basCoreEngine {
namespace {

IActionSystem*& InstalledSystem() {
  static IActionSystem* system = nullptr;
  return system;
}

std::function<ActionEnvironment()>& EnvironmentSource() {
  static std::function<ActionEnvironment()> source;
  return source;
}

// Puts the separator only between parts, so a first part gets no leading comma.
void Join(std::wstring& text, const std::wstring& part) {
  if (!text.empty()) text += L"，";
  text += part;
}

std::wstring Lower(const std::wstring& s) { return text::Lower(s); }

// A clean of the item repairs it (rather than removing it whole).
bool AsksForRepair(const cThreatItem& item) {
  // Must stay the same test as in RepairOrDeleteFile. If this said repair where that function
  // deletes, the file would be removed whole without a copy in quarantine.
  return !CurrentActionEnvironment().NoRecoverInfectedFiles && item.StreamIndex >= 1;
}

// A service with a ServiceDll runs inside a shared host process, and PathName then names only the
// host; the DLL is therefore compared when there is one. The caller passes the path already in
// lower case.
bool ServiceImageIs(const ActionServiceEntry& s, const std::wstring& lower_path) {
  const std::wstring& image = s.ServiceDll.empty() ? s.PathName : s.ServiceDll;
  return Lower(basHelper2::CommandLineToFilePath(image, true)) == lower_path;
}

// The item's quarantine identifier in its registry form without braces.
std::wstring NewItemId() { return basGUID::NewGUIDString(L"{}"); }

// Works for a single call on references that belong to the caller and so must not outlive them.
// Each action returns the item's new ThreatStatus: 0 unhandled, 1 cleaned, 2 deleted, 3
// quarantined as a plain copy, 4 ignored, 5 restored, 6 quarantined scrambled. done_ tells that
// the action was carried out, success_ that it reached its aim, and item_.Pending that something
// waits for the next start.
class ThreatAction {
 public:
  ThreatAction(cThreatItem& item, std::wstring& text, const ScanSettingsRecord& settings,
               bool& done, bool& success, uintptr_t owner)
      : item_(item), text_(text), settings_(settings), done_(done), success_(success),
        owner_(owner), sys_(ActionSystem()) {}

  int32_t Quarantine() {
    switch (item_.ThreatStatus) {
      case 1:
      case 2:
        // Cleaned or deleted already: nothing is left to quarantine.
        text_ = L"已经删除";
        item_.Pending = false;
        success_ = true;
        return item_.ThreatStatus;
      case 3:
      case 6:
        text_ = L"已经隔离";
        item_.Pending = false;
        success_ = true;
        return 6;
      case 0:
        break;
      // Ignored (4) and restored (5) threats end here with done_ still false; only status 0 goes
      // on.
      default:
        return 0;
    }
    const std::wstring& path = item_.File;
    // Set before the first attempt, so that every retry uses the same identifier and the item can
    // find its record later.
    item_.guid = NewItemId();
    const int32_t type = GetThreatTypeCode(item_.ThreatName, item_.Index);
    // The copy made, but the source can be deleted neither now nor at the next start.
    bool stays = false;
    // Both lambdas write to the same stays, so the check after the switch covers the retries and
    // the forced attempts too.
    auto attempt = [&] {
      return basQuarantines::QuarantineFile(path, item_.ThreatName, item_.Index, item_.StreamIndex,
                                            item_.guid, item_.FileType, item_.FileSize, type,
                                            item_.FullFileInfo, item_.ThreatStatus,
                                            item_.ThreatScanMethod, false, text_, &stays);
    };
    auto forced = [&] {
      return basQuarantines::QuarantineFileForced(
          path, item_.ThreatName, item_.Index, item_.StreamIndex, item_.guid, item_.FileType,
          item_.FileSize, type, item_.FullFileInfo, item_.ThreatStatus, item_.ThreatScanMethod,
          text_, &stays);
    };
    int32_t status = 0;
    done_ = true;
    if (attempt()) {
      if (stays) return SourceStays(path);
      item_.Pending = false;
      success_ = true;
      return 6;
    }
    Join(text_, L"隔离失败");
    // For use once the file has been released: an ordinary attempt first, then the forced one.
    // Pending set here puts the file on the restart list below even when the forced attempt
    // returns 6.
    auto retry_or_force = [&] {
      if (attempt()) {
        item_.Pending = false;
        success_ = true;
        return 6;
      }
      item_.Pending = true;
      return forced();
    };
    // 1 tries to release the file before quarantining it again, 2 forces the quarantine straight
    // away, and any other value leaves the file for the next start.
    switch (settings_.FailedAction) {
      case 1: {
        // 1 means that the holding processes could not be closed, 2 that they were. Any other
        // result leads on to the services, which are searched on the NT family only.
        const int32_t closed = sys_.CloseHandles(path);
        if (closed == 1) {
          text_ += L"，进程关闭失败";
          status = forced();
          item_.Pending = true;
        } else if (closed == 2) {
          text_ += L"，进程关闭成功";
          status = retry_or_force();
        } else if (!sys_.IsNTFamily()) {
          status = forced();
          item_.Pending = true;
        } else {
          ServiceSearchTexts t;
          t.StopLog = L"(DefendThreat.Quarantine)停止服务：";
          // Drivers are searched only when no service runs from this file.
          ServiceSearchOutcome found = FreeServices(path, false, t, owner_);
          if (found.Matched == 0) {
            t.StopLog = L"(DefendThreat.Quarantine)停止驱动：";
            found = FreeServices(path, true, t, owner_);
          }
          if (found.Matched == 0) {
            status = forced();
            item_.Pending = true;
          } else {
            text_ += L"，停止服务成功";
            status = retry_or_force();
          }
        }
        break;
      }
      case 2:
        status = forced();
        item_.Pending = true;
        break;
      default:
        item_.Pending = true;
        status = 0;
        break;
    }
    if (stays) return SourceStays(path);
    if (status == 6 && !item_.Pending) success_ = true;
    // Without a quarantine copy the file is not left for deletion at the
    // next start unless a backup of it is kept first.
    if (item_.Pending && status != 6) {
      std::wstring backup;
      if (!KeepCopy(path, backup)) {
        item_.Pending = false;
        Join(text_, basQuarantines::kBackupFailedText);
      }
    }
    if (item_.Pending) basPendingRebootFiles::AddPendingRebootFile(path);
    return status;
  }

  // A quarantine whose source stays where it is (its copy and record are
  // kept) is not done: the threat is still there, unhandled and waiting, and
  // no summary counts it; the result text says so.
  int32_t SourceStays(const std::wstring& path) {
    item_.Pending = true;
    success_ = false;
    done_ = false;
    basPendingRebootFiles::AddPendingRebootFile(path);
    return 0;
  }

  // True when the action asks for a repair rather than the file's removal.
  bool WantsRepair(int32_t act) const { return act == kActionClean && AsksForRepair(item_); }

  // The whole file's copy in quarantine before the file may go, now or at the
  // next start (kept in backup; a file already gone needs none). False when it
  // could not be made.
  bool KeepCopy(const std::wstring& path, std::wstring& backup) const {
    // A backup already made is not repeated, so the call before the removal and the one after a
    // failed repair make at most one copy between them.
    if (!backup.empty() || !os::FileExists(path)) return true;
    backup = basQuarantines::BackupIntoQuarantine(path, nullptr, L"", item_.ThreatName,
                                                  item_.FileType, basQuarantines::kDeleteBackupText,
                                                  item_.ThreatScanMethod);
    return !backup.empty();
  }

  // Works on the quarantine copy when the item is quarantined (3 or 6), otherwise on the threat's
  // own file. It removes or repairs, turns to FailedAction if that fails, and then tidies up the
  // record and the backup. When the record is refused or no backup can be made, the old status is
  // returned and the file stays.
  int32_t CleanOrDelete(int32_t action) {
    switch (item_.ThreatStatus) {
      case 1:
      case 2:
        text_ = L"已经删除";
        item_.Pending = false;
        success_ = true;
        return item_.ThreatStatus;
      case 0:
      case 3:
      case 6:
        break;
      default:
        return 0;
    }
    const bool was_quarantined = item_.ThreatStatus == 3 || item_.ThreatStatus == 6;
    if (was_quarantined && !RecordMayBeUsed()) return item_.ThreatStatus;
    // Without repair data nothing can be repaired: the file is quarantined
    // whole instead (the clean command says so once).
    if (action == kActionClean && CleanQuarantinesForLackOfRepairData(item_) &&
        (os::FileExists(item_.File) || FileFuncs().DoesFolderExist(item_.File))) {
      const ThreatPathForms forms = TakePathForms(item_.File);
      const int32_t status = Quarantine();
      if (action == kActionClean && settings_.CleanRelated != 0) sys_.CleanRelated(forms);
      return status;
    }
    const std::wstring path =
        was_quarantined ? basQuarantines::GetQuarantinedPath(item_.guid) : item_.File;
    // The forms of the threat's own path, before it goes, for the clean-up.
    const ThreatPathForms forms = TakePathForms(item_.File);
    done_ = true;
    // Passed by reference to the repair, which may name a stream of the file in it. Then path +
    // suffix, not the whole file, is what gets forced or listed for the restart, and no copy of
    // the whole file is needed for that.
    std::wstring suffix;
    // A quarantine copy is scrambled: it is deleted, never repaired.
    const int32_t act = was_quarantined ? kActionDelete : action;
    // Takes the text to report into, so that Force can retry without adding the same failure
    // message again.
    auto remove_into = [&](std::wstring& into) {
      return RepairOrDeleteFile(path, act, settings_.CleanInfected != 0, item_.ThreatName,
                                item_.FileType, item_.StreamIndex, item_.StreamType, into,
                                suffix);
    };
    auto remove = [&] { return remove_into(text_); };
    int32_t status = 0;
    bool kept_by_quarantine = false;
    // A file about to be removed whole is kept in quarantine first; without
    // that copy nothing is removed. (A repair keeps its own copy.)
    std::wstring backup;
    if (!was_quarantined && !WantsRepair(act) && !KeepCopy(path, backup)) {
      text_ += basQuarantines::kBackupFailedText;
      item_.Pending = false;
      success_ = false;
      return item_.ThreatStatus;
    }
    // A quarantined item whose copy has no path is treated as already gone. No removal is tried on
    // the empty path; the status becomes 1 or 2 and the record is dropped below.
    const FileOperationResult first = was_quarantined && path.empty() ? kFileMissing : remove();
    if (was_quarantined && path.empty()) text_ += L"文件不存在(可能已被删除)";
    if (first == kFileMissing) {
      text_ += L"文件已经删除";
      item_.Pending = false;
      status = 1;
      success_ = true;
    } else if (first == kFileOpDone) {
      item_.Pending = false;
      status = 1;
      success_ = true;
    } else if (!was_quarantined && suffix.empty() && settings_.FailedAction != 2 &&
               !KeepCopy(path, backup)) {
      // A failed repair leaves the whole file to the force or the restart
      // list: not without its copy.
      text_ += L"，";
      text_ += basQuarantines::kBackupFailedText;
      item_.Pending = false;
      success_ = false;
      status = item_.ThreatStatus;
    } else {
      // 1 forces the removal. 2 quarantines the file, but a copy already in quarantine cannot go
      // there again and falls through to waiting. Any other value waits for the restart.
      switch (settings_.FailedAction) {
        case 1:
          status = Force(path, suffix, remove_into);
          break;
        case 2:
          if (!was_quarantined) {
            // The quarantine keeps a copy of its own.
            if (!backup.empty()) basQuarantines::DropBackup(backup);
            backup.clear();
            status = Quarantine();
            kept_by_quarantine = status == 6;
            break;
          }
          [[fallthrough]];
        default:
          // Left until the restart; a quarantined item stays quarantined
          // with its record until its copy is really gone.
          item_.Pending = true;
          status = was_quarantined ? item_.ThreatStatus : 0;
          kept_by_quarantine = was_quarantined;
          break;
      }
      // A file that went through Quarantine is left out, because that method has already put it on
      // the restart list if needed.
      if (item_.Pending && (settings_.FailedAction != 2 || was_quarantined))
        basPendingRebootFiles::AddPendingRebootFile(path + suffix);
    }
    // What was removed says how: a delete leaves a deleted threat, not a
    // cleaned one.
    if (status == 1 && action == kActionDelete) status = 2;
    if (was_quarantined && !kept_by_quarantine && (status == 1 || status == 2))
      basQuarantines::RemoveQuarantine(item_.guid);
    // The file stayed and nothing will remove it later: its copy is not needed.
    if (!backup.empty() && status == 0 && !item_.Pending && os::FileExists(item_.File))
      basQuarantines::DropBackup(backup);
    if (action == kActionClean && settings_.CleanRelated != 0 && !item_.File.empty())
      sys_.CleanRelated(forms);
    return status;
  }

  // Brings a quarantined file back to CustomDestination or, if that is empty, to its old path.
  // Status 6 is unscrambled into the destination and its copy deleted afterwards; status 3 is
  // moved as it is. Returns 5 when the record is finished with, which includes a copy that no
  // longer exists, and the old status when the item stays in quarantine.
  int32_t Restore() {
    const int32_t before = item_.ThreatStatus;
    if (before != 3 && before != 6) return 0;
    done_ = true;
    const QuarantineRecord record = basQuarantines::GetQuarantineRecord(item_.guid);
    // The copy is the record's own file in the quarantine folder as it is now.
    const std::wstring qfile = basQuarantines::FindQuarantine(item_.guid) < 0
                                   ? std::wstring()
                                   : basQuarantines::QuarantineCopyPath(record);
    if (!text_.empty()) text_ += L"，";
    if (!RecordMayBeUsed()) return before;
    const std::wstring dest = item_.CustomDestination.empty() ? item_.File : item_.CustomDestination;
    FileFuncs().MakePath(FileFuncs().GetFilePath(dest));
    // Must be in place before the file is written, or real-time protection could seize it at once.
    // Each way out that does not restore the file takes the exclusion back.
    basTemporaryExcludeFiles::AddTemporaryExclude(dest);
    // 3 written, 2 failed, 0 no copy, kKeptBack: the destination would still
    // be deleted at the next start, so the copy was not moved there.
    constexpr int32_t kKeptBack = -1;
    int32_t copy = 0;
    // Whether no deletion of the destination waits for the next start (the
    // file just written is known to stay): checked before the copy goes.
    bool stays = false;
    const bool unscramble = before == 6;
    if (qfile.empty() || !os::FileExists(qfile)) {
      copy = 0;
    } else if (!unscramble) {
      // The plain copy itself goes back: the destination's deletion at the
      // next start is taken back first, or the copy stays where it is.
      stays = basPendingRebootFiles::ForgetPendingRebootFile(dest);
      copy = stays ? FileFuncs().MoveFile(qfile, dest) : kKeptBack;
    } else if (record.StreamName.empty()) {
      // A folder in the file's place counts as a failed write, so the copy and its record are
      // kept.
      copy = FileFuncs().DoesFolderExist(dest) ? 2 : basSwapCrypt::SwapCryptFile(qfile, dest);
    } else {
      // Only the stream is written back, under the destination's name plus StreamName.
      std::vector<uint8_t> bytes;
      bool ok = basSwapCrypt::SwapCryptFileToBytes(qfile, bytes) == basSwapCrypt::kSwapDone;
      // An exception here becomes a failed write, so that the code below still runs and takes back
      // the temporary exclusion.
      try {
        ok = ok && basNTFSStream::SaveStreamData(dest + record.StreamName, bytes);
      } catch (...) {
        LogCaught(L"(DefendThreat.Restore)File=" + dest + record.StreamName);
        ok = false;
      }
      copy = ok ? 3 : 2;
    }
    if (copy == 3 && unscramble) {
      // Has to come before the copy is deleted, because the security settings are read from it.
      CopySecurityAndTimes(qfile, dest, record);
      // The file is the user's again: no deletion at the next start.
      stays = basPendingRebootFiles::ForgetPendingRebootFile(dest);
      if (!stays) {
        // Written, but the system would still delete it at its next start:
        // the copy and its record stay, so nothing is lost then; the file is
        // no restored one that real-time protection should leave alone.
        basTemporaryExcludeFiles::RemoveTemporaryExclude(dest);
        text_ += kRestoredButStillDeletedAtRestart;
        success_ = false;
        return before;
      }
      // The restored file is already in place, so a copy that cannot be deleted does not undo the
      // restore; it only waits for the next start.
      if (FileFuncs().DeleteFile(qfile) == kFileOpFailed) {
        item_.Pending = true;
        FileFuncs().DeleteFileUntilReboot(qfile);
      }
    }
    if (copy == 3) {
      text_ += L"还原成功";
      success_ = true;
    } else if (copy == 0) {
      text_ += basQuarantines::kCopyMissingText;
      basTemporaryExcludeFiles::RemoveTemporaryExclude(dest);
      success_ = true;
    } else if (copy == kKeptBack) {
      basTemporaryExcludeFiles::RemoveTemporaryExclude(dest);
      text_ += kRefusedForDeletionAtRestart;
      success_ = false;
      return before;
    } else {
      // The file did not reach its destination: the copy, its record and the
      // item's status stay, so a later restore can try again.
      basTemporaryExcludeFiles::RemoveTemporaryExclude(dest);
      // A move at the next start is offered only for a plain copy. A scrambled one would arrive at
      // the destination still scrambled.
      if (FileFuncs().DoesFolderExist(dest)) {
        text_ += L"被拒绝";
        success_ = false;
      } else if (!unscramble && FileFuncs().MoveFileUntilReboot(qfile, dest)) {
        item_.Pending = true;
        text_ += L"被拒绝，正在被使用，系统重新启动后移动";
        success_ = true;
      } else {
        text_ += L"被拒绝，正在被使用";
        success_ = false;
      }
      return before;
    }
    // Reached only when the file was written or its copy is missing; the other outcomes have
    // returned with the record kept.
    basQuarantines::RemoveQuarantine(item_.guid);
    return 5;
  }

 private:
  static void CopySecurityAndTimes(const std::wstring& qfile, const std::wstring& dest,
                                        const QuarantineRecord& record);

  // A stored record that names a copy outside the quarantine or a stream
  // that is no plain name is refused whole: nothing is touched.
  bool RecordMayBeUsed() {
    // An identifier without a record passes, as there is nothing to check. Restore then has no
    // copy path and reports the copy as missing.
    if (basQuarantines::FindQuarantine(item_.guid) < 0) return true;
    std::wstring refusal;
    if (basQuarantines::CheckQuarantineRecord(basQuarantines::GetQuarantineRecord(item_.guid),
                                              refusal))
      return true;
    done_ = true;
    success_ = false;
    text_ += refusal;
    return false;
  }

  // remove_into(text) tries the removal again, reporting into that text.
  template <typename Remove>
  int32_t Force(const std::wstring& path, const std::wstring& suffix, Remove remove_into) {
    // Releases the file step by step, by handles, then services, then drivers, and tries the
    // removal again after a step that may have helped. What still fails is scheduled for the next
    // start. Returns 1 when the file is gone or scheduled (Pending tells which) and 0 when neither
    // worked.
    auto remove = [&] { return remove_into(text_); };
    // A retry that fails again adds no second failure text.
    auto retry = [&] {
      std::wstring said;
      const FileOperationResult r = remove_into(said);
      if (r != kFileOpFailed) text_ += said;
      return r;
    };
    const std::wstring target = path + suffix;
    // A file found missing counts as removed. Callers pass kFileOpFailed directly when another
    // attempt is pointless, which leads straight to the scheduling.
    auto settle = [&](FileOperationResult r) {
      if (r == kFileOpFailed) {
        item_.Pending = ScheduleDeleteAtReboot(target, text_);
        return item_.Pending;
      }
      item_.Pending = false;
      return true;
    };
    bool removed_or_scheduled = true;
    const int32_t closed = sys_.CloseHandles(target);
    if (closed == 1) {
      text_ += L"，进程关闭失败";
      removed_or_scheduled = settle(kFileOpFailed);
    } else if (closed == 2) {
      text_ += L"，进程关闭成功，";
      const FileOperationResult again = remove();
      removed_or_scheduled = settle(again);
      if (again != kFileOpFailed) text_ += L"，再次删除成功";
    } else if (sys_.IsNTFamily()) {
      ServiceSearchTexts t;
      t.StopLog = L"(DefendThreat.Kill/Remove)停止服务：";
      t.DeleteLog = L"(DefendThreat.Kill/Remove)删除服务：";
      t.Remove = true;
      ServiceSearchOutcome services = FreeServices(path, false, t, owner_);
      FileOperationResult again = retry();
      // Drivers are tried only if the file is still there and no service was deleted.
      if (again == kFileOpFailed && services.Deleted == 0) {
        t.StopLog = L"(DefendThreat.Kill/Remove)停止驱动：";
        t.DeleteLog = L"(DefendThreat.Kill/Remove)清除驱动：";
        FreeServices(path, true, t, owner_);
        again = retry();
      }
      removed_or_scheduled = settle(again);
    } else {
      removed_or_scheduled = settle(kFileOpFailed);
    }
    if (!removed_or_scheduled) {
      item_.Pending = false;
      return 0;
    }
    success_ = true;
    return 1;
  }

  cThreatItem& item_;
  std::wstring& text_;
  const ScanSettingsRecord& settings_;
  bool& done_;
  bool& success_;
  uintptr_t owner_;
  IActionSystem& sys_;
};

void ThreatAction::CopySecurityAndTimes(const std::wstring& qfile, const std::wstring& dest,
                                             const QuarantineRecord& record) {
  basHeldFiles::CopySecurity(qfile, dest);
  // Times come last, since earlier changes to the file could alter them. If both are zero, none
  // were recorded and the file keeps its new ones.
  if (record.CreationTime != 0 || record.ModifyTime != 0)
    basZipDiskIO::SetFileTimes(dest, record.CreationTime, record.ModifyTime,
                               record.LastAccessTime);
}

// Handles a threat found in clipboard text. Cleaning and deleting both empty the clipboard and
// give 1. Quarantine has no file to keep and acts like ignore, with status 0. Restoring puts the
// text back and also gives 0, since the threat is then unhandled again. On failure the old status
// is returned and done and success are left alone.
int32_t TextThreat(cThreatItem& item, int32_t action, std::wstring& text, bool& done,
                   bool& success) {
  IActionSystem& sys = ActionSystem();
  switch (action) {
    case kActionClean:
    case kActionDelete:
      if (!sys.EmptyClipboard()) {
        text = L"剪贴板清空失败";
        return item.ThreatStatus;
      }
      text = L"剪贴板清空完成";
      done = success = true;
      return 1;
    case kActionQuarantine:
    case kActionIgnore:
      text = L"忽略";
      done = success = true;
      return 0;
    case kActionRestore:
      if (!sys.PutTextOnClipboard(item.Text)) {
        text = L"还原到剪贴板失败";
        return item.ThreatStatus;
      }
      text = L"还原到剪贴板";
      done = success = true;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// Call it while the file still exists, because Windows looks up long and short names on the disk.
// If one cannot be found, the given path takes its place, so for a non-empty path no form is
// empty.
ThreatPathForms TakePathForms(const std::wstring& path) {
  ThreatPathForms f;
  f.Plain = path;
  if (path.empty()) return f;
  f.Long = FileFuncs().GetLongPath(path);
  f.Short = ShortPathOf(path);
  if (f.Long.empty()) f.Long = path;
  if (f.Short.empty()) f.Short = path;
  return f;
}

IActionSystem& ActionSystem() {
  IActionSystem* s = InstalledSystem();
  return s ? *s : PlatformActionSystem();
}

// The object is borrowed, and nullptr brings the platform's own back. Do not switch while an
// action runs: ThreatAction keeps the system it got at its start, whereas FreeServices and
// DeleteFileOrStream ask again.
void SetActionSystem(IActionSystem* system) { InstalledSystem() = system; }

void SetActionEnvironmentSource(std::function<ActionEnvironment()> source) {
  EnvironmentSource() = std::move(source);
}

// Without a source, only the registry backup folder is filled in; the other members keep the
// defaults of ActionEnvironment.
ActionEnvironment CurrentActionEnvironment() {
  if (EnvironmentSource()) return EnvironmentSource()();
  ActionEnvironment e;
  e.RegistryBackupPath = basHelper2::GetAppFolder() + L"RegistryBackup\\";
  return e;
}

namespace {
int32_t& BatchDepth() {
  static int32_t depth = 0;
  return depth;
}
bool& Headless() {
  static bool headless = false;
  return headless;
}
}  // namespace

// Batches nest, and only the outermost one begins and ends the platform's batch. A caller with
// many threats holds one (depth 1); the batch inside each action goes to 2 and back to 1 without
// effect. The counter is not synchronised, so batches belong to one thread at a time.
ActionBatch::ActionBatch() {
  if (BatchDepth()++ == 0) BeginPlatformBatch();
}

ActionBatch::~ActionBatch() {
  if (--BatchDepth() == 0) EndPlatformBatch();
}

bool ActionBatch::Open() { return BatchDepth() > 0; }

void SetHeadlessQuestions(bool headless) { Headless() = headless; }

int32_t AskQuestion(const std::wstring& question, const std::wstring& title, int32_t style,
                    uintptr_t owner, int32_t seconds) {
  // 6 is the Windows value for Yes and the answer FreeServices looks for, so without a user the
  // services are uninstalled unasked.
  if (Headless()) return 6;
  return ActionSystem().Ask(question, title, style, owner, seconds);
}

std::wstring LastDefendFile() {
  cINI& ini = PointedScanStateINI();
  ini.SetKey(L"LastDefendFile");
  ini.SetDefault(L"");
  return ini.Value();
}

// DefendThreatActionEx stores the path before its work and empties it afterwards. A path still
// found here therefore names a file whose action did not run to its end.
void SetLastDefendFile(const std::wstring& path) {
  cINI& ini = PointedScanStateINI();
  ini.SetKey(L"LastDefendFile");
  ini.SetValue(path);
}

FileOperationResult IActionSystem::RemoveFile(const std::wstring& path) {
  return FileFuncs().DeleteFile(path);
}
bool IActionSystem::DeleteAtRestart(const std::wstring& path) {
  return FileFuncs().DeleteFileUntilReboot(path);
}
bool IActionSystem::CancelDeleteAtRestart(const std::wstring& path) {
  return file_ops::CancelDeleteAtRestart(path);
}

bool ScheduleDeleteAtReboot(const std::wstring& path, std::wstring& result_text) {
  const bool scheduled = ActionSystem().DeleteAtRestart(path);
  if (scheduled) {
    result_text += L"，Windows重启后自动删除";
    return true;
  }
  result_text += L"，删除失败(访问拒绝)";
  return false;
}

// Removes the stream when a suffix is given, otherwise the whole file. A failure is tried once
// more, but only if closing the handles reported 2. The result text gets one message, for the
// final outcome.
FileOperationResult DeleteFileOrStream(const std::wstring& path, const std::wstring& stream_suffix,
                                       std::wstring& result_text) {
  const std::wstring target = path + stream_suffix;
  auto once = [&]() -> FileOperationResult {
    if (!stream_suffix.empty()) {
      if (!basNTFSStream::CanOpenStream(target)) return kFileMissing;
      return basNTFSStream::RemoveStream(target) ? kFileOpDone : kFileOpFailed;
    }
    return ActionSystem().RemoveFile(path);
  };
  FileOperationResult r = once();
  if (r == kFileOpFailed && ActionSystem().CloseHandles(target) == 2) r = once();
  switch (r) {
    case kFileMissing:
      result_text += L"文件不存在(可能已被删除)";
      break;
    case kFileOpFailed:
      result_text += L"删除失败(访问拒绝)";
      break;
    case kFileOpDone:
      result_text += kRemovedText;
      break;
  }
  return r;
}

// Repairs when the action is clean and the item allows it, and deletes otherwise. A failed repair
// never turns into a deletion here; it returns kFileOpFailed, so the caller can make a copy first.
// The repair itself adds nothing to result_text.
FileOperationResult RepairOrDeleteFile(const std::wstring& path, int32_t action,
                                       bool clean_infected, const std::wstring& threat_name,
                                       int32_t file_type, int32_t stream_index,
                                       int32_t stream_type, std::wstring& result_text,
                                       std::wstring& stream_suffix) {
  if (action == kActionClean && !CurrentActionEnvironment().NoRecoverInfectedFiles &&
      stream_index >= 1) {
    if (!os::FileExists(path) && !FileFuncs().DoesFolderExist(path)) {
      result_text += L"文件不存在(可能已被删除)";
      return kFileMissing;
    }
    const bool repaired = basRecoverInfectedFiles::RecoverInfectedFile(
        path, threat_name, clean_infected, file_type, stream_index, stream_type, stream_index,
        path, stream_suffix);
    return repaired ? kFileOpDone : kFileOpFailed;
  }
  return DeleteFileOrStream(path, stream_suffix, result_text);
}

std::wstring UninstallQuestion(const ActionServiceEntry& s, bool driver) {
  return std::wstring(driver ? L"Windows驱动“" : L"Windows服务“") + s.DisplayName + L"(" +
         s.ServiceName + L")" + L"”已经被停止" + L"\r\n" + L"您是否需要同时把它卸载(推荐)？";
}

// Stops every service or driver whose image is the given file and, if texts.Remove is set, also
// deletes it, after a question if texts.Confirm asks for one. Matched counts the hits and Deleted
// the successful deletions, so a caller can tell "none found" from "found but kept". Listed stays
// false when the list could not be read.
ServiceSearchOutcome FreeServices(const std::wstring& path, bool drivers,
                                  const ServiceSearchTexts& texts, uintptr_t owner) {
  ServiceSearchOutcome out;
  IActionSystem& sys = ActionSystem();
  std::vector<ActionServiceEntry> list;
  // The masks are Win32 service type bits: 0x0B selects drivers, 0x30 services with their own or a
  // shared process.
  if (!sys.ListServices(drivers ? 0x0B : 0x30, list)) return out;
  out.Listed = true;
  const std::wstring lower = Lower(path);
  std::wstring backup;
  bool backup_made = false;
  for (const ActionServiceEntry& s : list) {
    if (!ServiceImageIs(s, lower)) continue;
    ++out.Matched;
    const std::wstring image = s.ServiceDll.empty() ? s.PathName : s.ServiceDll;
    const std::wstring file_part = texts.FileInLog ? L",File=" + image : L"";
    // Resets the current error so that this notice is not logged together with an earlier one.
    errors::SetError(0, L"");
    WriteErrorLog(texts.StopLog + s.ServiceName + file_part);
    sys.StopService(s.ServiceName);
    if (!texts.Remove) continue;
    // Starts as Yes, so deletion goes ahead when no confirmation is wanted.
    int32_t answer = 6;
    if (texts.Confirm)
      answer = AskQuestion(UninstallQuestion(s, drivers), owner ? L"卸载服务" : L"", texts.Style,
                       owner, owner ? 10 : 0);
    if (answer != 6) continue;
    WriteErrorLog(texts.DeleteLog + s.ServiceName + file_part);
    // One backup name serves all services deleted in this call, and it is made only when the first
    // deletion comes up.
    if (!backup_made) {
      backup = GetRegistryBackupFileName();
      backup_made = true;
    }
    if (sys.DeleteService(s.ServiceName, backup)) ++out.Deleted;
  }
  return out;
}

// Items already in quarantine are left out, since their copies are deleted and never repaired.
bool CleanQuarantinesForLackOfRepairData(const cThreatItem& item) {
  const bool quarantined = item.ThreatStatus == 3 || item.ThreatStatus == 6;
  return !item.File.empty() && !quarantined && AsksForRepair(item) &&
         !basRecoverInfectedFiles::RepairEnabled();
}

int32_t DefendThreatActionEx(cThreatItem& item, int32_t action, std::wstring& result_text,
                             const ScanSettingsRecord& settings, bool& done, bool& success,
                             uintptr_t owner) {
  done = false;
  try {
    ActionBatch batch;
    std::wstring text = result_text;
    // All work is done on copies of the item and the text. After an exception the caller's item
    // and result_text are unchanged and 0 is returned, though done and success may already have
    // been set.
    cThreatItem work = item;
    int32_t status = 0;
    if (work.File.empty()) {
      status = TextThreat(work, action, text, done, success);
    } else {
      const bool remember = CurrentActionEnvironment().RememberLastFile;
      if (remember) SetLastDefendFile(work.File);
      // Windows does not let a running program's file be deleted, so its processes are ended
      // before the file is touched.
      if (work.IsMemory) ActionSystem().KillProcesses(work.File);
      ThreatAction run(work, text, settings, done, success, owner);
      switch (action) {
        case kActionClean:
        case kActionDelete:
          status = run.CleanOrDelete(action);
          break;
        case kActionQuarantine:
          status = run.Quarantine();
          break;
        case kActionIgnore:
          Join(text, L"忽略");
          work.Pending = false;
          status = 4;
          done = success = true;
          break;
        case kActionRestore:
          status = run.Restore();
          break;
        default:
          status = 0;
          break;
      }
      if (remember) SetLastDefendFile(L"");
    }
    item = std::move(work);
    item.ThreatStatus = status;
    item.ActionResult = text;
    result_text = text;
    return status;
  } catch (...) {
    LogCaught(L"(Clean.DefendThreatActionEx)");
    return 0;
  }
}

// id goes both ways: a quarantine returns the new identifier in it, and a restore or the deletion
// of a copy needs the one handed out then. Item fields without a parameter here, such as FileType
// and StreamIndex, keep the defaults of cThreatItem, and Pending is not reported back.
int32_t DefendThreatAction(const std::wstring& file, const std::wstring& custom_destination,
                           const std::wstring& threat_name, int32_t threat_index,
                           int32_t status, int32_t action, bool is_memory, std::wstring& id,
                           std::wstring& result_text, const ScanSettingsRecord& settings,
                           bool& success, bool& done, uintptr_t owner, int32_t scan_method) {
  cThreatItem item;
  item.File = file;
  item.ThreatName = threat_name.empty() ? L"(未知)" : threat_name;
  item.Index = threat_index;
  item.ThreatStatus = status;
  item.IsMemory = is_memory;
  item.guid = id;
  item.CustomDestination = custom_destination;
  item.ThreatScanMethod = scan_method;
  basStoreEnvironment::SystemFolders f = basStoreEnvironment::CurrentSystemFolders();
  item.User = f.UserName;
  item.Computer = f.ComputerName;
  const int32_t result =
      DefendThreatActionEx(item, action, result_text, settings, done, success, owner);
  id = item.guid;
  return result;
}

}  // namespace basCoreEngine
