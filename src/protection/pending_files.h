// The pending-file queue of real-time protection: every object a watcher
// reports (a file written, a new process's file, a clipboard text, a file on
// a new drive or named by a system change) becomes one cPendingFile, and one
// run at a time works the queue off from the front: duplicates and objects
// that must not be scanned are dropped, the rest are scanned with the
// protection page's own scanner, threats are recorded and the configured
// automatic action runs. Windows (the results window, the page, the tray)
// are reached only through IShieldQueueHost, so the queue builds and is
// tested everywhere.
//
//   cShieldQueue queue(scanner, host);
//   queue.InitShieldScanner();
//   queue.AddPendingFile(L"C:\\tmp\\a.exe", kContentFileSystem, 1);
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/event.h"
#include "scanner/road/threat_scanner.h"

class cThreatItem;

// The source of a queued object (the statistics rows use the same values).
enum ScanContentCode : int32_t {
  kContentClipboardText = 0,
  kContentProcess = 1,      // file of a new process, file listed on the clipboard
  kContentStartup = 2,      // file in a Startup folder, from the system-changes window
  kContentRegistry = 4,     // file named by a registry change
  kContentFileSystem = 7,   // file-system change reported by the monitor server
  kContentDrive = 8,        // file at the top of a new drive, medium or share
};

// The monitor server's file actions.
enum FileActionCode : int32_t {
  kFileAdded = 1,
  kFileRemoved = 2,
  kFileModified = 3,
  kFileRenamedOld = 4,
  kFileRenamedNew = 5,
  kClipboardCopy = -1,
};

// One queued object; once handed to behaviour defence, its pending defence.
class cPendingFile {
 public:
  std::wstring Text;  // clipboard text (trimmed) of a text item
  std::wstring File;  // full path of a file item
  int32_t Index = 0;
  int32_t Action = 0;       // FileActionCode
  int32_t ScanContent = 0;  // ScanContentCode
  std::wstring Result;
  int32_t State = 0;
  int32_t DefenceType = 0;
  std::wstring MD5;
  std::wstring signature;
  bool SignatureReady = false;
  bool HasSignature = false;
  int32_t FileSize = 0;
  // Runs that failed on this item; it is dropped at kMaxFailures.
  int32_t Failures = 0;
  // When the file was first found held open by another program (the run's
  // clock, milliseconds); 0 while it never was.
  uint64_t HeldSince = 0;
  // Held open past the tries: told as not fully scanned, and looked at again
  // (can it be read now?) at NextTry, every TryEvery milliseconds.
  bool UnreadTold = false;
  uint64_t NextTry = 0;
  uint64_t TryEvery = 0;
  // "f:" and the lower-cased path, or "t:" and the lower-cased text: made
  // once when the item is queued, for the de-duplication and the filters.
  std::wstring Key;
};
using PendingFileRef = std::shared_ptr<cPendingFile>;

// The ordered queue with a hash of its lower-cased paths and texts beside
// it, so removing an item's later duplicates costs no walk over the queue.
// It holds at most its limit: a burst of reports cannot grow it without end.
class PendingFileQueue {
 public:
  // What became of an appended item.
  enum class Appended {
    kQueued,
    kFolded,   // an item with its key already waits behind the front
    kRefused,  // the queue is full
  };
  // The item's key (see cPendingFile::Key).
  static std::wstring KeyOf(const cPendingFile& item);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  // The most items kept (0: no bound).
  void SetLimit(size_t most) { limit_ = most; }
  size_t Limit() const { return limit_; }
  // Appends the item unless it folds into a waiting one or the queue is full.
  // The front item is not folded into: a run may be scanning it, and the
  // report may tell of a change made after the scan read the file.
  Appended Append(PendingFileRef item);
  PendingFileRef Front() const { return items_.empty() ? nullptr : items_.front(); }
  void RemoveFront();
  // Removes every item after the front one with the front's path (a file
  // item) or text (a text item), compared in lower case.
  void RemoveLaterDuplicates();
  // The front item goes to the back.
  void MoveFrontToBack();
  std::vector<PendingFileRef> Items() const { return {items_.begin(), items_.end()}; }

 private:
  using Position = std::list<PendingFileRef>::iterator;
  void Forget(Position at);

  std::list<PendingFileRef> items_;
  std::unordered_map<std::wstring, std::vector<Position>> by_key_;
  size_t limit_ = 0;
};

// The real-time results window as protection reaches it. Every member has a
// neutral default.
class IShieldResultsView {
 public:
  virtual ~IShieldResultsView() = default;
  virtual void AddAllStatistics(int32_t udeStatisticsType) { (void)udeStatisticsType; }
  virtual void AddLog(const std::wstring& strLog, int32_t udeLogType) {
    (void)strLog, (void)udeLogType;
  }
  virtual void AddThreat(const std::wstring& strFile, bool blnIsThreat,
                         const std::wstring& strFullPathInfo, int32_t lngIndex,
                         int32_t lngStreamIndex, int32_t lngStreamType,
                         const std::wstring& strThreatName, int32_t udeFileType,
                         int32_t udeScanContent, int32_t lngIdentifiedIndex) {
    (void)strFile, (void)blnIsThreat, (void)strFullPathInfo, (void)lngIndex,
        (void)lngStreamIndex, (void)lngStreamType, (void)strThreatName, (void)udeFileType,
        (void)udeScanContent, (void)lngIdentifiedIndex;
  }
  virtual void UpdateItems() {}
  virtual void ShowThreatInfo(int32_t lngIndex) { (void)lngIndex; }
  virtual void SetState(bool blnState) { (void)blnState; }
  // The threat-details window is loaded; it is on the screen.
  virtual bool ThreatDetailsLoaded() const { return false; }
  virtual bool ThreatDetailsVisible() const { return false; }
};

// What the queue asks of the windows around it (the real-time results window
// among them). Every member has a neutral default, so a host overrides what
// it shows.
class IShieldQueueHost : public IShieldResultsView {
 public:
  // Processes pending window messages (new reports may arrive meanwhile).
  virtual void DoEvents() {}
  // Runs `retry` once, about `after_ms` from now, on this thread (the files
  // held open by another program are tried again); while one is scheduled,
  // a further request changes nothing. By default nothing runs.
  virtual void ScheduleRetry(std::function<void()> retry, uint32_t after_ms) {
    (void)retry, (void)after_ms;
  }
  // Whether the file's bytes can be read now (another program may hold it
  // open without sharing). By default an open and a one-byte read.
  virtual bool CanRead(const std::wstring& path);
  // Runs the queue once the current message is done (default: now). The
  // monitor server waits on each report it makes; a run inside that call
  // would hold up its watch until the platform's change buffer overflows.
  virtual void ScheduleRun(std::function<void()> run) { run(); }
  // A run of the queue begins and ends: window updates in between may be
  // gathered and shown together, at the latest at the end and, meanwhile,
  // when messages run.
  virtual void BeginRun() {}
  virtual void EndRun() {}
  // The protection controller's paused and cancel flags.
  virtual bool Paused() const { return false; }
  virtual bool Cancelled() const { return false; }

  // The protection page.
  virtual void ShowStatus(const std::wstring& text) { (void)text; }
  virtual void ShowScannedCount(int32_t count) { (void)count; }
  virtual void UpdateShieldThreats() {}
  // Reported changes were not queued (the queue was full): `lost` in all
  // since the page loaded. The page tells the user to run a scan.
  virtual void ShowChangesLost(int64_t lost) { (void)lost; }
  // The quarantine table changed (a quarantine, or the backup of a clean or
  // delete): the quarantine row of the page and the quarantine page's list.
  virtual void QuarantineChanged() {}
  // A file found in a Startup folder: the system-changes window (kind 3,
  // index 1 the current user's folder, 0 all users').
  virtual void ShowSystemChanges(const std::vector<std::wstring>& files, int32_t kind,
                                 int32_t index) {
    (void)files, (void)kind, (void)index;
  }
  virtual std::wstring CurrentUserMenuStartup() { return {}; }
  virtual std::wstring AllUserMenuStartup() { return {}; }
  // The tray balloon and the owner window of the actions' questions.
  virtual void ShowSysTrayPopup(const std::wstring& text) { (void)text; }
  virtual uintptr_t Owner() const { return 0; }

  // Behaviour defence: the rule of a guarded folder that covers the path
  // (its defence type), whether the file is on the system-file list, and the
  // hand-off (false when the file was already held). By default the loaded
  // defence rules, the system-file list and the program's pending defences.
  virtual bool MatchDefenceRule(const std::wstring& path, int32_t& defence_type);
  virtual bool IsSystemFile(const std::wstring& path);
  virtual bool AddPendingDefence(const PendingFileRef& item, int32_t defence_type);
  // After a hand-off: the page's count, the defence window (reloading its
  // list when it was already visible in this run).
  virtual void ShowPendingDefence(const PendingFileRef& item, bool reload) {
    (void)item, (void)reload;
  }
};

class cShieldQueue {
 public:
  // Failed runs after which an item is dropped.
  static constexpr int32_t kMaxFailures = 3;
  static constexpr size_t kLogLineLength = 100;
  // A run lets pending messages (the monitor's next reports) in at least this
  // often, in milliseconds of its clock.
  static constexpr uint64_t kLetReportsInMs = 10;
  // A file another program holds open without sharing is tried again every
  // kRetryEveryMs; past kHeldForMs it is reported as not fully scanned and
  // stays on the list: it is looked at again from kUnreadTryFirstMs on, each
  // wait twice the last up to kUnreadTryMostMs, and scanned once it can be
  // read (or a change on it is reported), until then or until it is gone.
  // At most kHeldMost files wait so; beyond, one is reported at once and not
  // kept.
  static constexpr uint32_t kRetryEveryMs = 500;
  static constexpr uint64_t kHeldForMs = 30000;
  static constexpr uint64_t kUnreadTryFirstMs = 1000;
  static constexpr uint64_t kUnreadTryMostMs = 10000;
  static constexpr size_t kHeldMost = 1000;
  // A burst of lost changes is logged once it is over: when the queue has
  // worked off half its limit, or, while it lasts, once every kLostLogEveryMs.
  static constexpr uint64_t kLostLogEveryMs = 60000;
  // The results line of a file that could never be read.
  static constexpr wchar_t kUnreadLine[] = L"无法读取文件，未完整扫描：";

  cShieldQueue(cThreatScanner& scanner, IShieldQueueHost& host);
  cShieldQueue(const cShieldQueue&) = delete;
  cShieldQueue& operator=(const cShieldQueue&) = delete;

  // Appends a file item and, when no run is busy, processes pending
  // messages and runs the queue.
  void AddPendingFile(const std::wstring& strFile, int32_t udeScanContent, int32_t udeAction);
  // Appends a clipboard text item (content 0, action -1) and runs as above.
  void AddPendingText(const std::wstring& strText);
  // The monitor server's report: added, modified and the new name of a
  // rename are queued as content 7; removals and old names are not; nothing
  // while paused. The run comes through the host's ScheduleRun.
  void m_ucmSystemMonitor_FileSystemChanged(const std::wstring& strFile, int32_t udeAction);
  // The monitor server's count of changes it could not report (its queue was
  // full, or the platform dropped them): counted with the queue's own losses
  // and logged; nothing while paused.
  void m_ucmSystemMonitor_FileSystemChangesLost(int32_t lngCount);
  // The real-time scan settings into the page scanner.
  void InitShieldScanner();
  void UpdateScanner() { InitShieldScanner(); }
  // The database reload ended: a run skipped meanwhile runs now.
  void DatabaseReloadEnded();

  int32_t ObjectsScanned() const { return scanned_; }
  // Changes lost since the page loaded: reports the full queue did not take
  // and those the monitor server could not report.
  int64_t ChangesLost() const { return lost_total_; }
  // The files held open by another program that wait to be tried again.
  size_t HeldCount() const { return held_.size(); }
  // Tries the held files again whose time has come (the host's timer, every
  // kRetryEveryMs while any waits).
  void RetryHeld();
  bool Busy() const { return busy_; }
  PendingFileQueue& Queue() { return queue_; }

  // How an object is scanned (default: the page scanner's ScanThreat2 with
  // the response flag on); tests put their own scan in place.
  using ScanFunction =
      std::function<bool(std::wstring& strFile, const std::wstring& strText, ThreatScanResult& r)>;
  void SetScanFunction(ScanFunction scan) { scan_ = std::move(scan); }
  // The run's clock in milliseconds (default: the steady clock); tests set their own.
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }

  // The results message of a recorded threat (the window log and the
  // balloon), for the status the action gave and the action taken.
  static std::wstring ThreatMessage(const cThreatItem& item, int32_t result, int32_t udeAction);
  // The log line of an object, cut to kLogLineLength characters.
  static std::wstring LogLine(const cPendingFile& item);

  void m_ucmThreatScanner_Progress(const std::wstring& strFile, int32_t udeFileType,
                                   int32_t lngCurrent, int32_t lngTotal,
                                   const std::wstring& strMessage, bool blnError,
                                   bool& blnCancel);

 private:
  PendingFileRef MakeFileItem(const std::wstring& strFile, int32_t udeScanContent,
                              int32_t udeAction) const;
  void Append(PendingFileRef item, bool run_now = true);
  void RunQueue();
  void DoPendingFiles();
  // One item; false when the run must end here (the item stays queued).
  bool ProcessFront(bool& defence_visible);
  bool Dropped(const cPendingFile& item) const;
  void CountInStartupFolder(const cPendingFile& item);
  // Records the threat and acts on it; false when no item came back.
  bool HandleThreat(const cPendingFile& item, const ThreatScanResult& r);
  void TryDefence(const PendingFileRef& item, const ThreatScanResult& r, bool& visible);
  void AddCleanEntry(const cPendingFile& item);
  void Failed(const PendingFileRef& item);
  // The front file could not be read: it waits to be tried again; past its
  // time it is reported as not fully scanned and waits until it can be read.
  void Hold(const PendingFileRef& item);
  void Unread(const cPendingFile& item);
  // A full queue refused a report; the burst's count is logged when it ends.
  void Lost();
  void LogLostBurst(bool ended);

  // A folder's lower-cased form without its trailing separators, made again
  // only when the folder's text changes (asked for every object).
  class LowerFolder {
   public:
    const std::wstring& Of(const std::wstring& folder);

   private:
    std::wstring raw_, lower_;
    bool made_ = false;
  };

  // The lower-cased paths of the program's own working files (and of the
  // temporary names their saves write first), made anew at each run.
  class WorkingFiles {
   public:
    void Refresh();
    bool Contains(const std::wstring& lower_path) const;

   private:
    std::unordered_set<std::wstring> lower_;
  };

  cThreatScanner& scanner_;
  IShieldQueueHost& host_;
  mutable LowerFolder unpack_folder_, quarantine_folder_, user_startup_, all_startup_;
  WorkingFiles working_files_;
  PendingFileQueue queue_;
  ScanFunction scan_;
  std::function<uint64_t()> clock_;
  Event<const std::wstring&, int32_t, int32_t, int32_t, const std::wstring&, bool,
        bool&>::Connection progress_;
  bool busy_ = false;
  bool skipped_for_reload_ = false;
  // Held files by key, in the order they were first held.
  std::list<PendingFileRef> held_;
  int64_t lost_total_ = 0;
  int64_t lost_burst_ = 0;
  uint64_t lost_logged_at_ = 0;
  int32_t scanned_ = 0;
  int32_t progress_count_ = 0;
};
