#include "protection/pending_files.h"

#include <algorithm>
#include <chrono>

#include "actions/auto_action_lists.h"
#include "actions/exclusions.h"
#include "actions/history_store.h"
#include "actions/pending_reboot.h"
#include "actions/pending_threats.h"
#include "actions/quarantines.h"
#include "actions/schedule_store.h"
#include "actions/shortcut_store.h"
#include "actions/store_environment.h"
#include "actions/threat_action.h"
#include "actions/threat_collection.h"
#include "detection/file_type.h"
#include "detection/harm_sites.h"
#include "detection/known_clean.h"
#include "detection/scan_presets.h"
#include "detection/system_files.h"
#include "detection/threat_db_registry.h"
#include "detection/threat_names.h"
#include "detection/user_threat_list.h"
#include "foundation/error_log.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/text_codec.h"
#include "foundation/working_files.h"
#include "protection/defence_rules.h"
#include "scanner/road/scan_option_transfer.h"
#include "startup/command_line.h"
#include "startup/general_settings.h"
#include "startup/program_entry.h"
#include "startup/realtime_shield_options.h"
#include "startup/scan_settings_store.h"
#include "startup/settings_files.h"

namespace {

constexpr int32_t kMailboxType = 24;
constexpr int32_t kExecutableType = 2;
constexpr int32_t kSystemChangeStartupFile = 3;

// Whether a lower-cased path lies in a folder given lower-cased without its
// trailing separators (an empty folder holds nothing).
bool InLowerFolder(std::wstring_view lower_path, const std::wstring& folder) {
  if (folder.empty() || lower_path.size() <= folder.size()) return false;
  const wchar_t next = lower_path[folder.size()];
  return (next == L'\\' || next == L'/') && lower_path.compare(0, folder.size(), folder) == 0;
}

// A folder's text without its trailing separators.
std::wstring_view WithoutTrailingSeparators(std::wstring_view folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
    folder.remove_suffix(1);
  return folder;
}

// A file item's lower-cased path: its key without the kind.
std::wstring LowerPathOf(const cPendingFile& item) {
  return item.Key.empty() ? text::Lower(item.File) : item.Key.substr(2);
}

// The program's own working files: its settings, logs, stores, caches and
// the quarantine list, which change after every action.
std::vector<std::wstring> OwnWorkingFiles() {
  std::vector<std::wstring> files = {
      basDefender::GetSettingsFilePath(),
      basDefender::GetScanStateFilePath(),
      basCoreEngine::ErrorLogPath(),
      // The protection server's log, beside its program.
      basHelper2::GetAppFolder() + L"KorvantaShieldLog.txt",
      basHistories::GetHistoryFilePath(),
      basHistories::GetOldHistoryFilePath(),
      basShortcuts::GetShortcutFilePath(),
      basSchedules::GetScheduleFilePath(),
      basPendingRebootFiles::GetPendingRebootFilePath(),
      basPendingThreats::GetPendingThreatFilePath(),
      basQuarantines::GetQuarantineListPath(),
      basQuarantines::GetOldQuarantineListPath(),
      basExcludeFiles::GetUserExcludeFilePath(),
      basFileSystemAutoActions::GetFileSystemAutoActionFilePath(),
      basSystemChangeAutoActions::GetSystemChangeAutoActionFilePath(),
      basUserThreatDB::GetUserThreatDBPath(),
      basCoreEngine::GetUserCachePath(),
      basCoreEngine::GetUserCacheDepthPath(),
      basCoreEngine::GetUserTempCachePath(),
      basCoreEngine::GetHarmSiteCachePath(),
  };
  const ThreatDBRegistryRecord& r = basThreatDBCacheFile::ThreatDBRegistry;
  for (int32_t i = 0; i < r.GroupCount && i < static_cast<int32_t>(r.Groups.size()); ++i) {
    const std::wstring& cache = r.Groups[static_cast<size_t>(i)].CacheFile;
    if (cache.find(L'\\') != std::wstring::npos) files.push_back(cache);  // a prepared, whole path
  }
  return files;
}

}  // namespace

void cShieldQueue::WorkingFiles::Refresh() {
  lower_.clear();
  for (const std::wstring& file : OwnWorkingFiles()) {
    // A replacing save writes the new version under a temporary name first.
    lower_.insert(text::Lower(file));
    lower_.insert(text::Lower(file_ops::TemporaryPathFor(file)));
  }
}

bool cShieldQueue::WorkingFiles::Contains(const std::wstring& lower_path) const {
  return lower_.count(lower_path) > 0;
}

// --- IShieldQueueHost ---

bool IShieldQueueHost::MatchDefenceRule(const std::wstring& path, int32_t& defence_type) {
  return basProvocativeDefence::MatchDefenceRule(path, defence_type) != -1;
}

bool IShieldQueueHost::IsSystemFile(const std::wstring& path) {
  return basSystemFileList::IsSystemFile(path);
}

bool IShieldQueueHost::CanRead(const std::wstring& path) {
  return os::ReadFile(path, 0, 1).has_value();
}

bool IShieldQueueHost::AddPendingDefence(const PendingFileRef& item, int32_t defence_type) {
  return basProvocativeDefence::AddPendingDefence(item, defence_type);
}

// --- PendingFileQueue ---

std::wstring PendingFileQueue::KeyOf(const cPendingFile& item) {
  return item.File.empty() ? L"t:" + text::Lower(item.Text) : L"f:" + text::Lower(item.File);
}

PendingFileQueue::Appended PendingFileQueue::Append(PendingFileRef item) {
  if (item->Key.empty()) item->Key = KeyOf(*item);
  const auto found = by_key_.find(item->Key);
  if (found != by_key_.end())
    for (Position p : found->second)
      if (p != items_.begin()) return Appended::kFolded;
  if (limit_ != 0 && items_.size() >= limit_) return Appended::kRefused;
  std::vector<Position>& same = by_key_[item->Key];
  items_.push_back(std::move(item));
  same.push_back(std::prev(items_.end()));
  return Appended::kQueued;
}

void PendingFileQueue::Forget(Position at) {
  auto found = by_key_.find((*at)->Key);
  if (found != by_key_.end()) {
    std::erase(found->second, at);
    if (found->second.empty()) by_key_.erase(found);
  }
}

void PendingFileQueue::RemoveFront() {
  if (items_.empty()) return;
  Forget(items_.begin());
  items_.pop_front();
}

void PendingFileQueue::RemoveLaterDuplicates() {
  if (items_.empty()) return;
  auto found = by_key_.find(items_.front()->Key);
  if (found == by_key_.end()) return;
  std::vector<Position>& same = found->second;
  for (Position p : same)
    if (p != items_.begin()) items_.erase(p);
  same.assign(1, items_.begin());
}

void PendingFileQueue::MoveFrontToBack() {
  if (items_.size() < 2) return;
  // Splicing keeps the iterator valid, so the hash needs no change.
  items_.splice(items_.end(), items_, items_.begin());
}

// --- cShieldQueue ---

const std::wstring& cShieldQueue::LowerFolder::Of(const std::wstring& folder) {
  if (!made_ || folder != raw_) {
    raw_ = folder;
    lower_ = text::Lower(WithoutTrailingSeparators(folder));
    made_ = true;
  }
  return lower_;
}

cShieldQueue::cShieldQueue(cThreatScanner& scanner, IShieldQueueHost& host)
    : scanner_(scanner), host_(host) {
  clock_ = [] {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  };
  scan_ = [this](std::wstring& file, const std::wstring& text, ThreatScanResult& r) {
    return scanner_.ScanThreat2(file, text, r, true);
  };
  progress_ = scanner_.Progress.Subscribe(
      [this](const std::wstring& f, int32_t type, int32_t current, int32_t total,
             const std::wstring& message, bool error, bool& cancel) {
        m_ucmThreatScanner_Progress(f, type, current, total, message, error, cancel);
      });
}

void cShieldQueue::InitShieldScanner() {
  try {
    basCoreEngine::ApplyScanSettings(scanner_, basDefender::RealtimeShieldSettings());
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.InitScanner)");
  }
}

void cShieldQueue::Append(PendingFileRef item, bool run_now) {
  queue_.SetLimit(static_cast<size_t>(std::max(basDefender::Settings().ShieldQueueMax, 1)));
  if (queue_.Append(std::move(item)) == PendingFileQueue::Appended::kRefused) Lost();
  if (run_now)
    RunQueue();
  else
    host_.ScheduleRun([this] { RunQueue(); });
}

void cShieldQueue::RunQueue() {
  if (busy_) return;
  host_.DoEvents();
  DoPendingFiles();
}

PendingFileRef cShieldQueue::MakeFileItem(const std::wstring& strFile, int32_t udeScanContent,
                                          int32_t udeAction) const {
  auto item = std::make_shared<cPendingFile>();
  item->File = strFile;
  item->Index = queue_.Count() + 1;
  item->Action = udeAction;
  item->ScanContent = udeScanContent;
  return item;
}

void cShieldQueue::AddPendingFile(const std::wstring& strFile, int32_t udeScanContent,
                                  int32_t udeAction) {
  Append(MakeFileItem(strFile, udeScanContent, udeAction));
}

void cShieldQueue::AddPendingText(const std::wstring& strText) {
  auto item = std::make_shared<cPendingFile>();
  item->Text = strText;
  item->Index = queue_.Count() + 1;
  item->Action = kClipboardCopy;
  item->ScanContent = kContentClipboardText;
  Append(std::move(item));
}

void cShieldQueue::m_ucmSystemMonitor_FileSystemChanged(const std::wstring& strFile,
                                                       int32_t udeAction) {
  if (host_.Paused()) return;
  if (udeAction != kFileAdded && udeAction != kFileModified && udeAction != kFileRenamedNew) return;
  Append(MakeFileItem(strFile, kContentFileSystem, udeAction), false);
}

void cShieldQueue::m_ucmSystemMonitor_FileSystemChangesLost(int32_t lngCount) {
  if (host_.Paused() || lngCount <= 0) return;
  lost_total_ += lngCount;
  // The server sends one count per burst.
  errors::ClearError();
  basCoreEngine::WriteErrorLog(
      L"(Shield.FileSystemChangesLost)变更记录已丢失：" + std::to_wstring(lngCount), true);
  host_.ShowChangesLost(lost_total_);
}

void cShieldQueue::DatabaseReloadEnded() {
  if (!skipped_for_reload_ || busy_ || AppRunState().DatabaseReloadBusy) return;
  skipped_for_reload_ = false;
  DoPendingFiles();
}

std::wstring cShieldQueue::LogLine(const cPendingFile& item) {
  std::wstring label;
  if (item.ScanContent == kContentProcess) {
    label = L"进程扫描";
  } else {
    switch (item.Action) {
      case kFileAdded:
      case kFileRenamedNew:
        label = L"文件创建";
        break;
      case kFileModified:
        label = L"文件修改";
        break;
      case kClipboardCopy:
        label = L"剪贴板复制";
        break;
      default:
        break;
    }
  }
  std::wstring line = label + L":" + (item.File.empty() ? item.Text : item.File);
  if (line.size() > kLogLineLength) line.resize(kLogLineLength);
  return line;
}

bool cShieldQueue::Dropped(const cPendingFile& item) const {
  if (item.File.empty()) return false;
  // One attribute query, as the scan's own check: a directory search per
  // object cost about a third of a small file's scan under Wine.
  if (!os::FileExists(item.File)) return true;
  const std::wstring lower = LowerPathOf(item);
  if (InLowerFolder(lower, unpack_folder_.Of(scanner_.TempUnpackPath()))) return true;
  const std::wstring quarantine = basStoreEnvironment::UserStoreSettings().QuarantinePath();
  if (InLowerFolder(lower, quarantine_folder_.Of(quarantine))) return true;
  // The program's own working files change after every action, and an
  // update's files while it runs: each by its exact name, so anything else
  // written beside them (an executable in the configuration folder) is
  // scanned; a program started from them is still scanned as a process.
  if (item.ScanContent == kContentFileSystem &&
      (working_files_.Contains(lower) || working_files::Contains(item.File)))
    return true;
  if (basTemporaryExcludeFiles::FindTemporaryExclude(item.File) > 0) return true;
  return basExcludeFiles::FindExclude(basExcludeFiles::WorkingExcludeList(), item.File) != -1;
}

void cShieldQueue::DoPendingFiles() {
  if (busy_) return;
  busy_ = true;
  if (AppRunState().DatabaseReloadBusy) {
    // The new databases are loading; the items wait for the reload's end.
    skipped_for_reload_ = true;
    busy_ = false;
    return;
  }
  bool defence_visible = false;
  // The working files' names follow the folders and the database as they are now.
  working_files_.Refresh();
  host_.BeginRun();
  uint64_t let_in_at = clock_();
  while (!queue_.Empty()) {
    PendingFileRef item = queue_.Front();
    bool go_on = true;
    try {
      go_on = ProcessFront(defence_visible);
    } catch (...) {
      Failed(item);
      continue;
    }
    if (!go_on) break;
    LogLostBurst(false);
    // The monitor server's next report waits until messages run; meanwhile
    // its watch reads no changes, and a burst overflows the platform's buffer.
    if (clock_() - let_in_at >= kLetReportsInMs) {
      host_.DoEvents();
      let_in_at = clock_();
    }
  }
  LogLostBurst(queue_.Empty());
  host_.EndRun();
  busy_ = false;
}

void cShieldQueue::Lost() {
  ++lost_total_;
  if (lost_burst_++ > 0) return;
  lost_logged_at_ = clock_();
  host_.ShowChangesLost(lost_total_);
}

void cShieldQueue::LogLostBurst(bool ended) {
  if (lost_burst_ == 0) return;
  const bool over = ended || queue_.Count() <= static_cast<int32_t>(queue_.Limit() / 2);
  if (!over && clock_() - lost_logged_at_ < kLostLogEveryMs) return;
  errors::ClearError();
  basCoreEngine::WriteErrorLog(
      L"(Shield.AddPendingFile)变更记录已丢失：" + std::to_wstring(lost_burst_), true);
  lost_burst_ = 0;
  host_.ShowChangesLost(lost_total_);
}

void cShieldQueue::Hold(const PendingFileRef& item) {
  if (queue_.Front() == item) queue_.RemoveFront();
  // The same file waits already: that one keeps its time.
  for (const PendingFileRef& held : held_)
    if (held->Key == item->Key) return;
  const uint64_t now = clock_();
  if (item->HeldSince == 0) item->HeldSince = std::max<uint64_t>(now, 1);
  const bool full = held_.size() >= kHeldMost;
  if ((full || now - item->HeldSince >= kHeldForMs) && !item->UnreadTold) {
    item->UnreadTold = true;
    Unread(*item);
  }
  // A full list keeps no more: the line above is all that is told of it.
  if (full) return;
  if (item->UnreadTold) {
    item->TryEvery = std::max(item->TryEvery, kUnreadTryFirstMs);
    item->NextTry = now + item->TryEvery;
  } else {
    item->NextTry = now + kRetryEveryMs;
  }
  held_.push_back(item);
  host_.ScheduleRetry([this] { RetryHeld(); }, kRetryEveryMs);
}

void cShieldQueue::Unread(const cPendingFile& item) {
  const std::wstring line = kUnreadLine + item.File;
  host_.AddLog(line, 1);
  host_.ShowStatus(line);
}

void cShieldQueue::RetryHeld() {
  if (held_.empty()) return;
  const uint64_t now = clock_();
  std::list<PendingFileRef> due;
  due.swap(held_);
  queue_.SetLimit(static_cast<size_t>(std::max(basDefender::Settings().ShieldQueueMax, 1)));
  bool queued = false;
  for (PendingFileRef& item : due) {
    if (item->NextTry > now) {
      held_.push_back(item);
      continue;
    }
    // One told as not fully scanned is asked first whether it can be read:
    // a scan of a file still held costs more than that one open, and such a
    // file may stay held for as long as its program runs.
    if (item->UnreadTold && os::FileExists(item->File) && !host_.CanRead(item->File)) {
      item->TryEvery = std::min(item->TryEvery * 2, kUnreadTryMostMs);
      item->NextTry = now + item->TryEvery;
      held_.push_back(item);
      continue;
    }
    // A file that a full queue cannot take waits for the next try; so does
    // one a newer report of it waits for (that one is held again at once if
    // the file is still taken, and keeps this one's time).
    if (queue_.Append(item) == PendingFileQueue::Appended::kQueued)
      queued = true;
    else
      held_.push_back(item);
  }
  if (!held_.empty()) host_.ScheduleRetry([this] { RetryHeld(); }, kRetryEveryMs);
  if (queued) RunQueue();
}

// A failing item goes to the back of the queue, so the items after it are
// still scanned, and is dropped after its third failure.
void cShieldQueue::Failed(const PendingFileRef& item) {
  basCoreEngine::LogCaught(L"(Shield.DoPendingFiles)" + std::to_wstring(item->ScanContent) + L"," +
                           item->File);
  if (queue_.Front() != item) return;
  if (++item->Failures >= kMaxFailures)
    queue_.RemoveFront();
  else
    queue_.MoveFrontToBack();
}

bool cShieldQueue::ProcessFront(bool& defence_visible) {
  AppRunStateFlags& flags = AppRunState();
  if (flags.ScanCancelFlag) return false;
  PendingFileRef item = queue_.Front();
  const bool is_file = !item->File.empty();
  queue_.RemoveLaterDuplicates();
  if (Dropped(*item)) {
    queue_.RemoveFront();
    return true;
  }
  if (flags.ScanCancelFlag) return false;
  host_.AddAllStatistics(item->ScanContent);

  // An object still listed as an unhandled (or pending) real-time threat is
  // not scanned again; the threat already shown stands for it.
  int32_t found_index = -1;
  const int32_t known = basCoreEngine::FindThreatItem(basCoreEngine::kScanMethodRealtime, item->File,
                                                      item->Text, found_index);
  if (known != -1) {
    host_.ShowThreatInfo(known);
    queue_.RemoveFront();
    return true;
  }
  // A file tried again (held open before) was logged and counted at its
  // first try.
  const bool retried = item->HeldSince != 0;
  if (!retried) {
    const std::wstring line = LogLine(*item);
    ++scanned_;
    host_.ShowScannedCount(scanned_);
    host_.AddLog(line, 0);
    host_.ShowStatus(line);
  }
  if (flags.ScanCancelFlag) return false;

  if (is_file && !retried) CountInStartupFolder(*item);

  ThreatScanResult r;
  std::wstring file = item->File;
  const bool found = scan_(file, item->Text, r);
  // Held open by another program without sharing: the scan saw nothing of
  // it (no digest, or a part it could not read). It is tried again once that
  // program has let it go. The open is asked only of such a file: one per
  // object would cost a fifth of a small file's scan under Wine.
  if (!found && is_file && (r.strSig.empty() || !scanner_.LastScanComplete()) &&
      !host_.CanRead(item->File)) {
    Hold(item);
    return true;
  }
  if (is_file && !held_.empty())
    held_.remove_if([&](const PendingFileRef& h) { return h->Key == item->Key; });
  if (found) {
    // No item comes back only for a threat already listed (or on a failure
    // logged there): it never gets a clean entry.
    HandleThreat(*item, r);
  } else {
    if (is_file) TryDefence(item, r, defence_visible);
    AddCleanEntry(*item);
  }
  // The scan lets messages run: the item is still the front one, since new
  // reports are only appended.
  if (queue_.Front() == item) queue_.RemoveFront();
  return true;
}

void cShieldQueue::CountInStartupFolder(const cPendingFile& item) {
  if (!basDefender::RealtimeShieldOptions().ShieldAutoStart) return;
  // The program's own autorun, as it wrote it, is no change to report.
  if (working_files::StillAsWritten(item.File)) return;
  // The file's folder, lower-cased, without trailing separators.
  const std::wstring lower = LowerPathOf(item);
  const size_t cut = lower.rfind(L'\\');
  const std::wstring_view folder = WithoutTrailingSeparators(
      std::wstring_view(lower.data(), cut == std::wstring::npos ? 0 : cut));
  int32_t index = -1;
  const std::wstring& user = user_startup_.Of(host_.CurrentUserMenuStartup());
  const std::wstring& all = all_startup_.Of(host_.AllUserMenuStartup());
  if (!user.empty() && folder == user)
    index = 1;
  else if (!all.empty() && folder == all)
    index = 0;
  if (index < 0) return;
  host_.ShowSystemChanges({item.File}, kSystemChangeStartupFile, index);
}

void cShieldQueue::AddCleanEntry(const cPendingFile& item) {
  if (item.File.empty()) return;
  host_.AddThreat(item.File, false, L"", -1, -1, 0, L"",
                  static_cast<int32_t>(basCoreEngine::GetFileTypeByExtension(item.File)), item.ScanContent, -1);
}

std::wstring cShieldQueue::ThreatMessage(const cThreatItem& item, int32_t result,
                                        int32_t udeAction) {
  std::wstring action;
  switch (result) {
    case 1:
      // A status of 1 from an older record may still stand for a deletion.
      action = udeAction == basCoreEngine::kActionDelete ? L"直接删除" : L"清除";
      break;
    case 2:
      action = L"直接删除";
      break;
    case 3:
    case 6:
      action = L"隔离";
      break;
    case 4:
      action = L"忽略";
      break;
    default:
      break;
  }
  const std::wstring title = basDefender::GetAppTitle();
  const std::wstring what =
      item.ThreatName + basCoreEngine::GetThreatCategoryText(item.ThreatName, item.Index);
  const std::wstring kind = basCoreEngine::GetFileKindName(item.FileType);
  if (result == 0)
    return title + L" 扫描到" + kind + L"(" + item.FullFileInfo + L")，它是" + what +
           L"，请马上清除它！";
  std::wstring object = item.File.empty()
                            ? L"剪贴板文本(“" + item.Text + L"”)"
                            : kind + L"(" + item.FullFileInfo + L")，";
  return title + L" 刚刚" + action + object + L"它是" + what + L"，" + item.ActionResult;
}

bool cShieldQueue::HandleThreat(const cPendingFile& pending, const ThreatScanResult& r) {
  bool is_new = false;
  int32_t position = 0;
  std::wstring name = r.strThreat;
  ThreatItemRef item = basCoreEngine::AddThreatItem(
      false, pending.File, pending.Text, basCoreEngine::kScanMethodRealtime, r.strFullPathInfo, name,
      r.udeFileType, r.lngIndex, r.lngStreamIndex, r.lngStreamType, pending.ScanContent, 0,
      is_new, false, position);
  if (!item) return false;

  const ScanSettingsRecord& settings = basDefender::RealtimeShieldSettings();
  int32_t action = settings.FoundAction;
  if (!pending.File.empty() &&
      basFileSystemAutoActions::FindFileSystemAutoAction(pending.File, action) != -1)
    item->AutoAction = action;

  int32_t result = 0;
  if ((action == basCoreEngine::kActionClean || action == basCoreEngine::kActionDelete ||
       action == basCoreEngine::kActionQuarantine) &&
      item->FileType != kMailboxType) {
    std::wstring text;
    bool done = false, success = false;
    result = basCoreEngine::DefendThreatActionEx(*item, action, text, settings, done, success,
                                                 host_.Owner());
  }
  if (is_new) host_.UpdateItems();
  if (result == 0) {
    host_.ShowThreatInfo(basCoreEngine::FoundThreats().Count());
    if (host_.ThreatDetailsLoaded()) host_.SetState(true);
  } else if (result == 1 || result == 2 || result == 3 || result == 6) {
    // A quarantine adds a record; a clean or a delete adds its backup's.
    host_.QuarantineChanged();
  }
  host_.AddThreat(item->File, true, item->FullFileInfo, item->Index, item->StreamIndex,
                  item->StreamType, item->ThreatName, item->FileType, pending.ScanContent,
                  position);
  const std::wstring message = ThreatMessage(*item, result, action);
  host_.AddLog(message, 2);
  host_.UpdateShieldThreats();
  // Nobody would learn of the threat otherwise: the balloon tells of it
  // whenever the details window is not on the screen.
  if (basDefender::RealtimeShieldOptions().ShieldMinimizedShowAlert &&
      !host_.ThreatDetailsVisible())
    host_.ShowSysTrayPopup(message);
  host_.DoEvents();
  if (action == basCoreEngine::kActionIgnore)
    basCoreEngine::RemoveThreatItem(basCoreEngine::kScanMethodRealtime, *item);
  host_.DoEvents();
  return true;
}

void cShieldQueue::TryDefence(const PendingFileRef& item, const ThreatScanResult& r,
                              bool& visible) {
  const int32_t level = basDefender::RealtimeShieldOptions().ProvocativeDefenceLevel;
  if (level == 0 || r.blnSkipped || r.udeFileType != kExecutableType ||
      item->ScanContent == kContentProcess)
    return;
  int32_t defence_type = 0;
  if (!host_.MatchDefenceRule(item->File, defence_type)) return;
  if (level == 1 && host_.IsSystemFile(item->File)) return;
  item->MD5 = r.strSig;
  item->FileSize = r.lngFileSize;
  if (!host_.AddPendingDefence(item, defence_type)) return;
  host_.ShowPendingDefence(item, visible);
  visible = true;
  const std::wstring line = L"启发式防御发现可疑威胁：" + item->File;
  host_.AddLog(line, 0);
  host_.ShowStatus(line);
}

void cShieldQueue::m_ucmThreatScanner_Progress(const std::wstring& strFile, int32_t udeFileType,
                                               int32_t lngCurrent, int32_t lngTotal,
                                               const std::wstring& strMessage, bool blnError,
                                               bool& blnCancel) {
  (void)blnError;
  try {
    if (++progress_count_ % 2 == 0) {
      std::wstring status = basCoreEngine::GetFileKindName(udeFileType) + L"(" + std::to_wstring(scanned_) + L"):";
      if (!strMessage.empty())
        status += strFile + L":" + strMessage;
      else
        status += L"[" + std::to_wstring(lngCurrent) + L"/" + std::to_wstring(lngTotal) +
                  L"]:" + strFile;
      host_.ShowStatus(status);
    }
  } catch (...) {
    basCoreEngine::LogCaught(L"(Shield.Progress)");
  }
  blnCancel = host_.Cancelled();
}
