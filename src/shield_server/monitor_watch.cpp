// One watch of cSystemMonitor: every fixed drive, whole tree, through one
// overlapped directory-change read each, and the listed registry keys through
// change notifications, all in one wait on a worker thread of the watch's
// own. The object's apartment never waits in the watch: it answers calls at
// once, and raises the events from the reports the worker queues for it.
//
// Each event is a synchronous call into the listener's process, far slower
// than a burst of changes arrives; the platform keeps what changes between two
// reads only up to the read's buffer and drops all of it beyond. So a drive's
// read goes out again as soon as it completes, and its records wait in the
// queue to the apartment. A listener that asked for batches gets everything
// queued (up to kBatchMost) in one call, so a burst costs a few calls instead
// of one per change. The queue holds at most "ShieldQueueMax" file changes
// (the program's setting, read at each start): a listener that stalls while
// changes keep coming loses the newest ones instead of the server's memory
// growing with the burst. Every loss, that one and the platform's own
// overflow, is counted into one report that waits in the queue
// (FileSystemChangesLost), so the listener learns that it must look for
// itself; the log gets it once per burst. A drive whose read fails or cannot
// go out again is said once, told as a loss, and opened and read again; a
// failure inside a walk loses (and tells) only the rest of that read, and an
// event that fails to go out tells the changes it carried as lost. A key's
// notification is asked for again only once its RegistryChanged has been
// delivered, so changes the listener itself makes during that event raise no
// further report.
#include "shield_server/monitor_watch.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dir_change_records.h"
#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/ini.h"
#include "foundation/message_window.h"
#include "foundation/program_folders.h"
#include "foundation/win_handles.h"
#include "shield_server/folder_watches.h"

namespace shield {

// A report of the worker to the object's apartment.
struct WatchReport {
  enum Kind { kFileChanged, kRegistryChanged, kStopped, kStarted, kLost } kind = kStopped;
  std::wstring text;   // the full path, or the key as added
  int32_t number = 0;  // the action, the key's root, or the changes lost
  // A key's watch, to ask for its next change; the watch a stop ends.
  std::shared_ptr<WatchRun> run;
  size_t key = 0;  // the key's place among that watch's keys
};

// The queue from the workers to the apartment, shared with them: a worker
// that outlives its object (a join past its bound) still has somewhere to
// write.
struct WatchChannel {
  std::mutex lock;
  std::deque<WatchReport> reports;
  HWND window = nullptr;  // null once the object is gone
  bool posted = false;    // a wake-up is on its way, or a delivery runs
  size_t files = 0;       // file changes among the reports
  // The most file changes waiting for the listener; beyond it they are
  // dropped (and counted). At the default, about 2 MiB of paths.
  size_t most = 10000;
  // With the lock held: the loss counted, the apartment woken.
  void LoseHeld(size_t count);
  void WakeHeld();

  // False when the report was a file change the full queue dropped (and
  // counted as lost).
  bool Push(WatchReport report);
  // `count` changes were lost: added to the loss report that waits last in
  // the queue, or to a new one.
  void Lose(size_t count);
  // The queue has room for a file change.
  bool Room() {
    std::lock_guard<std::mutex> hold(lock);
    return files < most;
  }
};

// One watch: its settings as they were at its start, its stop request and
// the keys whose next change may be asked for.
struct WatchRun {
  bool debug = false;
  bool registry = true;
  std::vector<cRegistryMonitorItem> keys;
  std::atomic<bool> cancel{false};
  std::atomic<bool> monitoring{true};
  bool announced = false;  // its own MonitorStarted was raised (the apartment's)
  std::shared_ptr<WatchChannel> channel;
  win::Handle thread;

  std::mutex lock;
  std::vector<size_t> rearm;

  void Wake();
  void Rearm(size_t key);
  std::vector<size_t> TakeRearm() {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(rearm, {});
  }
};

namespace {

constexpr UINT kReportsMessage = WM_APP + 1;

// The platform's filters: file names and last writes; key names and values.
constexpr DWORD kChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kKeyFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
// Records gather here between two reads of a drive until the worker takes
// them in; a burst that overflows it is lost (reported by the platform as a
// read that transferred nothing). A file written in a burst takes about 100
// bytes of records, and on a busy machine the worker may wait a few hundred
// milliseconds for its turn: 1 MiB holds about a second of changes at several
// thousand files a second. (Only network drives limit a read to 64 KiB; the
// watch reads fixed drives.)
constexpr DWORD kBufferBytes = 1024 * 1024;
// The most changes one FileSystemChangedBatch carries: a burst still reaches
// the listener in pieces it handles between its other work.
constexpr size_t kBatchMost = 2048;
// How often a burst of drive reads lets the keys be looked at.
constexpr DWORD kKeysEveryMs = 100;
// How often a drive whose read cannot be put out is opened and tried again.
constexpr DWORD kDriveRetryMs = 2000;
// How long the end waits for a cancelled drive read to finish.
constexpr DWORD kDriveEndLimitMs = 5000;

void CALLBACK WakeUp(ULONG_PTR) {}

// The program's "ShieldQueueMax". The program keeps its settings file below
// its own folder, which is this one, or below the temporary folder when it
// cannot write here; the server reads it where it is and writes nothing.
size_t QueueMostSetting() {
  static std::mutex lock;  // the base folder is the process's, for any object's thread
  std::lock_guard<std::mutex> hold(lock);
  SetBaseFolder(basHelper2::GetAppFolder());
  if (!basHelper2::SettingsFileExists()) SetBaseFolder(FileFuncs().GetWindowsTempPath());
  return static_cast<size_t>(basHelper2::StoredShieldQueueMax());
}

struct WatchedDrive {
  std::wstring root;
  win::FileHandle directory;
  win::Handle event;
  OVERLAPPED overlapped{};
  std::unique_ptr<DWORD[]> buffer{new DWORD[kBufferBytes / sizeof(DWORD)]};
  bool pending = false;  // a read is out and owns the buffer and the record
  size_t lost = 0;       // changes the full queue dropped in the current burst
  DWORD error = 0;         // why its read is not out, for the log
  bool unwatched = false;  // said to be without a read; tried again
  DWORD tried = 0;         // when it was last tried again (ticks)
};

HANDLE OpenRoot(const std::wstring& root) {
  return CreateFileW(root.c_str(), FILE_LIST_DIRECTORY,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
}

// A listed key as this watch took it when it started: the handles are this
// watch's own, whatever the list does meanwhile.
struct WatchedKey {
  cRegistryMonitorItem item;
  win::RegKey key;
  win::Handle event;
  bool asked = false;   // its notification is out and not yet reported
  bool stamped = false; // the key's last write time can be read
  FILETIME stamp{};     // ... as it was when the notification was asked for
};

std::wstring RootName(int32_t root) {
  switch (static_cast<uint32_t>(root)) {
    case 0x80000000u:
      return L"HKEY_CLASSES_ROOT";
    case 0x80000001u:
      return L"HKEY_CURRENT_USER";
    case 0x80000002u:
      return L"HKEY_LOCAL_MACHINE";
    case 0x80000003u:
      return L"HKEY_USERS";
  }
  wchar_t text[16];
  swprintf(text, 16, L"&H%X", static_cast<uint32_t>(root));
  return text;
}

HKEY RootKey(int32_t root) {
  // The predefined handles are sign-extended 32-bit values.
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

std::wstring SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out(text ? text : L"", n);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == L'\r' || out.back() == L'\n' || out.back() == L' '))
    out.pop_back();
  return out;
}

class Watch {
 public:
  explicit Watch(std::shared_ptr<WatchRun> run) : run_(std::move(run)) {}
  ~Watch() { End(); }

  void Run();

 private:
  void OpenDrives();
  void OpenKeys();
  // The folders users save into, each read on its own beside the drives.
  void OpenFolders();
  // Puts the drive's read out; false (its error kept) when it cannot.
  bool IssueRead(WatchedDrive& drive);
  // Every drive without a read out (its read failed, could not go out again,
  // or its root could not be opened) is said once, its changes meanwhile
  // counted as lost, and its root opened and read again every kDriveRetryMs
  // until that works: a drive never goes silent without a word.
  void KeepDrivesRead();
  bool ReopenDrive(WatchedDrive& drive);
  // The rest of a read's records, lost to a failure in its walk: logged and
  // counted.
  void LoseRest(const std::wstring& where, size_t count);
  LONG AskKey(WatchedKey& key);
  // Handles what the wait answered; false when the loop must end.
  bool Signalled(DWORD result);
  // Takes a completed read's records into the queue and reads again; nothing
  // when the drive's read is still out.
  void DriveSignalled(WatchedDrive& drive);
  // Collects every drive's completed read, whatever its event says: the
  // events' names are public, and a program that resets one must not silence
  // the drive.
  void CollectDrives();
  // Logs the changes each drive and folder lost to the full queue once the
  // burst is over (the queue has room again, or the watch ends).
  void ReportLost(bool ending);
  void KeySignalled(size_t position);
  // Looks at every key whose notification is out, whatever woke the wait: a
  // signalled event, or a last write time past the one the notification was
  // asked at (its event was reset from outside: its name is public too).
  void CollectKeys();
  void End();

 public:
  // The watch's error line, written only in debug mode.
  void LogError(int32_t number, const std::wstring& description);
  void LogCaught() {
    errors::SetErrorFromCurrentException();
    LogError(errors::Current().number, errors::Current().description);
  }

 private:
  std::shared_ptr<WatchRun> run_;
  std::vector<std::unique_ptr<WatchedDrive>> drives_;
  std::vector<std::unique_ptr<WatchedKey>> keys_;  // only keys that are watched
  std::vector<HANDLE> waits_;                      // drives' events, then keys'
  FolderWatches folders_;  // reported through completion routines, in the wait
  DWORD keys_looked_ = 0;    // when the keys were last looked at (ticks)
  std::wstring last_path_;  // for the error line
  int marker_ = 0;          // the step, for the error line
  bool ended_ = false;
};

void Watch::OpenDrives() {
  cDisk disk;
  for (const std::wstring& root : disk.GetDiskDrives()) {
    if (disk.GetDriveTypeEx(root) != DRIVE_FIXED) continue;
    auto drive = std::make_unique<WatchedDrive>();
    drive->root = root;
    drive->directory.reset(OpenRoot(root));
    if (!drive->directory) drive->error = GetLastError();
    const std::wstring name = L"FileSystemEvent" + std::to_wstring(drives_.size());
    drive->event.reset(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    if (!drive->event) {
      WriteMonitorLog(L"(StartMonitorSystemAsync)事件句柄错误：" + root);
      continue;
    }
    // A root that cannot be opened keeps its place (and is tried again).
    drive->overlapped.hEvent = drive->event.get();
    waits_.push_back(drive->event.get());
    drives_.push_back(std::move(drive));
  }
  for (auto& drive : drives_) IssueRead(*drive);
}

void Watch::OpenKeys() {
  const std::vector<cRegistryMonitorItem>& list = run_->keys;
  for (size_t i = 0; i < list.size(); ++i) {
    const cRegistryMonitorItem& item = list[i];
    const std::wstring full = RootName(item.RootClass) + L"\\" + item.Key;
    // One wait holds at most 64 handles; drives come first.
    if (waits_.size() >= MAXIMUM_WAIT_OBJECTS) {
      WriteMonitorLog(L"(StartMonitorSystemAsync)等待句柄超出上限：" + full);
      continue;
    }
    auto key = std::make_unique<WatchedKey>();
    key->item = item;
    marker_ = 5;
    // Its last write time too, where the key lets it be read.
    LONG opened = RegOpenKeyExW(RootKey(item.RootClass), item.Key.c_str(), 0,
                                KEY_NOTIFY | KEY_QUERY_VALUE, key->key.put());
    if (opened == ERROR_ACCESS_DENIED)
      opened =
          RegOpenKeyExW(RootKey(item.RootClass), item.Key.c_str(), 0, KEY_NOTIFY, key->key.put());
    if (opened != ERROR_SUCCESS) {
      // Not watched: no other key's handle stands in for it.
      last_path_ = full;
      LogError(HRESULT_FROM_WIN32(opened), SystemText(opened));
      continue;
    }
    const std::wstring name = L"RegistryEvent" + std::to_wstring(drives_.size() + i + 1);
    key->event.reset(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    if (!key->event) {
      WriteMonitorLog(L"(StartMonitorSystemAsync)事件句柄错误：" + full);
      continue;
    }
    const LONG asked = AskKey(*key);
    if (asked != ERROR_SUCCESS) {
      last_path_ = full;
      LogError(HRESULT_FROM_WIN32(asked), SystemText(asked));
      continue;
    }
    key->item.EventHandle = key->event.get();
    key->item.KeyHandle = key->key.get();
    waits_.push_back(key->event.get());
    keys_.push_back(std::move(key));
  }
}

void Watch::OpenFolders() {
  std::vector<std::wstring> roots;
  for (const auto& drive : drives_) roots.push_back(drive->root);
  folders_.Start(
      SaveFolders(), roots,
      [this](std::wstring path, int32_t action) {
        WatchReport report;
        report.kind = WatchReport::kFileChanged;
        report.text = std::move(path);
        report.number = action;
        last_path_ = report.text;
        return run_->channel->Push(std::move(report));
      },
      [this](size_t count) { run_->channel->Lose(count); },
      [](const std::wstring& line) { WriteMonitorLog(line); });
}

bool Watch::IssueRead(WatchedDrive& drive) {
  if (!drive.directory) return false;  // its error is the open's
  drive.pending =
      ReadDirectoryChangesW(drive.directory.get(), drive.buffer.get(), kBufferBytes, TRUE,
                            kChangeFilter, nullptr, &drive.overlapped, nullptr) != FALSE;
  if (!drive.pending) drive.error = GetLastError();
  return drive.pending;
}

void Watch::KeepDrivesRead() {
  const DWORD now = GetTickCount();
  for (auto& held : drives_) {
    WatchedDrive& drive = *held;
    if (drive.pending) continue;
    if (!drive.unwatched) {
      drive.unwatched = true;
      WriteMonitorLog(L"(StartMonitorSystemAsync)驱动器无法监视：" + drive.root + L":" +
                      std::to_wstring(drive.error));
      run_->channel->Lose(1);
    } else if (now - drive.tried < kDriveRetryMs) {
      continue;
    }
    drive.tried = now;
    if (!ReopenDrive(drive)) continue;
    drive.unwatched = false;
    WriteMonitorLog(L"(StartMonitorSystemAsync)驱动器重新监视：" + drive.root);
  }
}

bool Watch::ReopenDrive(WatchedDrive& drive) {
  HANDLE opened = OpenRoot(drive.root);
  if (opened == INVALID_HANDLE_VALUE) {
    drive.error = GetLastError();
    return false;
  }
  // A handle closed behind the watch's back may come again under its old
  // value: it is not closed a second time.
  if (opened == drive.directory.get()) (void)drive.directory.release();
  drive.directory.reset(opened);
  drive.overlapped = OVERLAPPED{};
  drive.overlapped.hEvent = drive.event.get();
  return IssueRead(drive);
}

void Watch::LoseRest(const std::wstring& where, size_t count) {
  LogCaught();
  if (count == 0) return;
  WriteMonitorLog(L"(StartMonitorSystemAsync)变更记录已丢失：" + where + L"：" +
                  std::to_wstring(count));
  run_->channel->Lose(count);
}

LONG Watch::AskKey(WatchedKey& key) {
  // The time first: a change between the two is seen by its time.
  key.stamped = RegQueryInfoKeyW(key.key.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &key.stamp) == ERROR_SUCCESS;
  const LONG asked =
      RegNotifyChangeKeyValue(key.key.get(), key.item.SubKeys, kKeyFilter, key.event.get(), TRUE);
  key.asked = asked == ERROR_SUCCESS;
  return asked;
}

void Watch::DriveSignalled(WatchedDrive& drive) {
  // The event's name is public: a signal without a completed read of ours
  // is dropped, and the read stays out.
  if (!drive.pending || !HasOverlappedIoCompleted(&drive.overlapped)) {
    ResetEvent(drive.event.get());
    // A read that completed between the test and the reset is taken next time.
    if (!drive.pending || !HasOverlappedIoCompleted(&drive.overlapped)) return;
  }
  ResetEvent(drive.event.get());
  DWORD transferred = 0;
  const BOOL done =
      GetOverlappedResult(drive.directory.get(), &drive.overlapped, &transferred, FALSE);
  const DWORD failure = done ? ERROR_SUCCESS : GetLastError();
  drive.pending = false;
  if (done && transferred > 0) {
    // A walk that fails before it has counted its records loses one at least.
    size_t total = 1, taken = 0;
    try {
      marker_ = 0;
      const auto walk = dir_changes::WalkChangeRecords(
          ByteView(reinterpret_cast<const uint8_t*>(drive.buffer.get()),
                   std::min<DWORD>(transferred, kBufferBytes)));
      total = walk.records.size();
      for (const auto& record : walk.records) {
        marker_ = 6;
        WatchReport report;
        report.kind = WatchReport::kFileChanged;
        report.text = drive.root;
        report.text.append(record.name.begin(), record.name.end());
        // A folder read on its own reports it: once is enough.
        if (!folders_.ReadOnItsOwn(report.text)) {
          report.number = static_cast<int32_t>(record.action);
          marker_ = 7;
          last_path_ = report.text;
          if (!run_->channel->Push(std::move(report))) ++drive.lost;
          marker_ = 8;
        }
        ++taken;
      }
      // Records cut short: what they named is unknown, so told as lost.
      if (!walk.whole) {
        WriteMonitorLog(L"(StartMonitorSystemAsync)变更记录不完整：" + drive.root);
        run_->channel->Lose(1);
      }
    } catch (...) {
      // The rest of the buffer is lost, and told; the read goes out again.
      LoseRest(drive.root, total - taken);
    }
  } else if (done || failure == ERROR_NOTIFY_ENUM_DIR) {
    // The platform's buffer overflowed: what changed meanwhile is unknown.
    WriteMonitorLog(L"(StartMonitorSystemAsync)变更记录已丢失：" + drive.root);
    run_->channel->Lose(1);
  } else {
    // The drive's read failed (the drive went away, its handle was closed):
    // KeepDrivesRead says so and opens its root again.
    drive.error = failure;
    last_path_ = drive.root;
    LogError(HRESULT_FROM_WIN32(failure), SystemText(failure));
    return;
  }
  IssueRead(drive);
}

void Watch::CollectDrives() {
  for (auto& drive : drives_) DriveSignalled(*drive);
  KeepDrivesRead();
  ReportLost(false);
}

void Watch::ReportLost(bool ending) {
  if (!ending && !run_->channel->Room()) return;
  for (auto& drive : drives_) {
    if (drive->lost == 0) continue;
    WriteMonitorLog(L"(StartMonitorSystemAsync)变更记录已丢失：" + drive->root + L"：" +
                    std::to_wstring(drive->lost));
    drive->lost = 0;
  }
  folders_.LogLost();
}

void Watch::CollectKeys() {
  for (size_t i = 0; i < keys_.size(); ++i) {
    WatchedKey& key = *keys_[i];
    const bool signalled = WaitForSingleObject(key.event.get(), 0) == WAIT_OBJECT_0;
    if (!key.asked) {
      // Set from outside while its report is out: nothing of ours completed.
      if (signalled) ResetEvent(key.event.get());
      continue;
    }
    bool changed = signalled;
    if (!changed && key.stamped) {
      FILETIME now{};
      changed = RegQueryInfoKeyW(key.key.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &now) == ERROR_SUCCESS &&
                CompareFileTime(&now, &key.stamp) != 0;
    }
    if (changed) KeySignalled(i);
  }
}

void Watch::KeySignalled(size_t position) {
  WatchedKey& key = *keys_[position];
  WatchReport report;
  report.kind = WatchReport::kRegistryChanged;
  report.text = key.item.Key;
  report.number = key.item.RootClass;
  report.run = run_;
  report.key = position;
  run_->channel->Push(std::move(report));
  // Only once its report waits: a failure before leaves the key to be looked
  // at again on the next pass.
  key.asked = false;
  ResetEvent(key.event.get());
}

void Watch::LogError(int32_t number, const std::wstring& description) {
  if (!run_->debug) return;
  WriteMonitorLog(L"(StartMonitorSystemAsync):" + std::to_wstring(number) + L":" + description +
                  L";FileName=" + last_path_ + L";Index=" + std::to_wstring(marker_));
}

bool Watch::Signalled(DWORD result) {
  if (result == WAIT_FAILED) {
    WriteMonitorLog(L"WAIT_FAILED");
    return false;
  }
  // Whatever woke the wait (a drive's event, a key's, a time-out, a stop or a
  // key to ask again), every drive's completed read is taken in, and the keys
  // are looked at: the wait names only the first event it found signalled,
  // drives before keys. During a burst of drive reads the keys are looked at
  // every kKeysEveryMs only: each look asks the platform once or twice a key.
  const DWORD now = GetTickCount();
  if (result == WAIT_TIMEOUT || (result - WAIT_OBJECT_0 >= drives_.size() &&
                                 result - WAIT_OBJECT_0 < waits_.size()) ||
      now - keys_looked_ >= kKeysEveryMs) {
    keys_looked_ = now;
    CollectKeys();
  }
  CollectDrives();
  return true;
}

void Watch::Run() {
  OpenDrives();
  if (run_->registry) OpenKeys();
  OpenFolders();

  while (!run_->cancel) {
    const DWORD count = static_cast<DWORD>(waits_.size());
    try {
      // Keys whose report has been delivered are asked for their next change.
      for (size_t position : run_->TakeRearm())
        if (position < keys_.size()) AskKey(*keys_[position]);
      // With nothing to watch the wait has nothing to wait for and fails.
      // The wait keeps its time-out of old (wait count × 100 ms); a stop
      // wakes it at once.
      const DWORD result =
          count ? WaitForMultipleObjectsEx(count, waits_.data(), FALSE, count * 100, TRUE)
                : WAIT_FAILED;
      if (run_->cancel) break;
      if (!Signalled(result)) break;
    } catch (...) {
      // A key whose report did not go out is looked at again on the next
      // pass; a drive whose read did not go out again is said and read again
      // then (KeepDrivesRead).
      LogCaught();
    }
  }
  End();
}

void Watch::End() {
  if (ended_) return;
  ended_ = true;
  ReportLost(true);
  folders_.End();
  // A read that is still out writes into its buffer until it is cancelled.
  // The wait for it is bounded: a read whose handle was closed behind the
  // watch's back may never finish, and the watch must still end.
  for (auto& drive : drives_) {
    if (!drive->pending) continue;
    CancelIo(drive->directory.get());
    if (WaitForSingleObject(drive->overlapped.hEvent, kDriveEndLimitMs) != WAIT_OBJECT_0) continue;
    DWORD ignored = 0;
    GetOverlappedResult(drive->directory.get(), &drive->overlapped, &ignored, FALSE);
    drive->pending = false;
  }
  // One the platform never finished keeps its memory and its event: it may
  // still write there and signal.
  std::erase_if(drives_, [](auto& drive) {
    if (drive->pending) (void)drive.release();
    return !drive;
  });
  for (auto& drive : drives_) drive->event.reset();
  for (auto& key : keys_) key->event.reset();
  for (auto& key : keys_) key->key.reset();
  for (auto& drive : drives_) drive->directory.reset();
  waits_.clear();
  run_->monitoring = false;
  WatchReport stopped;
  stopped.run = run_;
  run_->channel->Push(std::move(stopped));
}

DWORD WINAPI WatchThread(void* parameter) {
  std::unique_ptr<std::shared_ptr<WatchRun>> run(static_cast<std::shared_ptr<WatchRun>*>(parameter));
  Watch watch(*run);
  try {
    watch.Run();
  } catch (...) {
    // A failure before the loop ends the watch: the watch's end closes what it
    // opened and reports MonitorStopped.
    watch.LogCaught();
  }
  return 0;
}

LRESULT CALLBACK ChannelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kReportsMessage) {
    if (auto* events = reinterpret_cast<IMonitorEvents*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      events->ReportsWaiting();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND MakeChannelWindow(IMonitorEvents& events) {
  return win::MakeMessageWindow(L"KorvantaShieldWatchReports", ChannelWindowProc, &events);
}

}  // namespace

bool WatchChannel::Push(WatchReport report) {
  std::lock_guard<std::mutex> hold(lock);
  const bool file = report.kind == WatchReport::kFileChanged;
  // Stops and key reports always go in: a key reports again only after its
  // last report was delivered, and a watch stops once.
  if (file && files >= most) {
    LoseHeld(1);
    return false;
  }
  files += file;
  reports.push_back(std::move(report));
  WakeHeld();
  return true;
}

void WatchChannel::Lose(size_t count) {
  std::lock_guard<std::mutex> hold(lock);
  LoseHeld(count);
}

void WatchChannel::LoseHeld(size_t count) {
  // While the queue is full its last report is the loss: a burst costs one
  // report, whatever it drops.
  if (reports.empty() || reports.back().kind != WatchReport::kLost) {
    WatchReport lost;
    lost.kind = WatchReport::kLost;
    reports.push_back(std::move(lost));
  }
  int32_t& counted = reports.back().number;
  counted = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(counted) + count, INT32_MAX));
  WakeHeld();
}

void WatchChannel::WakeHeld() {
  if (window && !posted) posted = PostMessageW(window, kReportsMessage, 0, 0) != FALSE;
}

void WatchRun::Wake() {
  if (thread) QueueUserAPC(WakeUp, thread.get(), 0);
}

void WatchRun::Rearm(size_t key) {
  {
    std::lock_guard<std::mutex> hold(lock);
    rearm.push_back(key);
  }
  Wake();
}

MonitorWatch::MonitorWatch(IMonitorEvents& events)
    : events_(events), channel_(std::make_shared<WatchChannel>()) {
  window_ = MakeChannelWindow(events);
  channel_->window = window_;
}

MonitorWatch::~MonitorWatch() {
  Stop();
  {
    std::lock_guard<std::mutex> hold(channel_->lock);
    channel_->window = nullptr;
    channel_->reports.clear();
    channel_->files = 0;
  }
  if (window_) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

void MonitorWatch::Start(bool debug, bool registry, std::vector<cRegistryMonitorItem> keys) {
  auto run = std::make_shared<WatchRun>();
  run->debug = debug;
  run->registry = registry;
  run->keys = std::move(keys);
  run->channel = channel_;
  run_ = run;
  Announce();
  const size_t most = QueueMostSetting();
  {
    std::lock_guard<std::mutex> hold(channel_->lock);
    channel_->most = most;
  }
  // Suspended until its handle is kept: a stop may wake it from the start.
  auto* handed = new std::shared_ptr<WatchRun>(run);
  HANDLE thread = CreateThread(nullptr, 0, WatchThread, handed, CREATE_SUSPENDED, nullptr);
  if (!thread) {
    delete handed;
    WriteMonitorLog(L"(StartMonitorSystemAsync):" +
                    std::to_wstring(HRESULT_FROM_WIN32(GetLastError())));
    run->monitoring = false;
    WatchReport stopped;
    stopped.run = run;
    channel_->Push(std::move(stopped));
    return;
  }
  run->thread.reset(thread);
  ResumeThread(thread);
}

void MonitorWatch::Announce() {
  WatchReport started;
  started.kind = WatchReport::kStarted;
  started.run = run_;
  channel_->Push(std::move(started));
}

bool MonitorWatch::Running() const { return run_ && run_->monitoring; }

bool MonitorWatch::Ending() const { return Running() && run_->cancel; }

void MonitorWatch::RequestStop() {
  if (!run_) return;
  run_->cancel = true;
  run_->Wake();
}

void MonitorWatch::Stop() {
  RequestStop();
  if (run_ && run_->thread) WaitForSingleObject(run_->thread.get(), kJoinLimitMs);
}

void MonitorWatch::Deliver() {
  if (delivering_) return;
  delivering_ = true;
  bool retold = false;
  for (;;) {
    WatchReport report;
    std::vector<std::pair<std::wstring, int32_t>> batch;
    {
      std::lock_guard<std::mutex> hold(channel_->lock);
      std::deque<WatchReport>& queue = channel_->reports;
      if (queue.empty()) {
        channel_->posted = false;  // the next report wakes the apartment again
        break;
      }
      report = std::move(queue.front());
      queue.pop_front();
      if (report.kind == WatchReport::kFileChanged) {
        --channel_->files;
        if (events_.BatchFileReports()) {
          batch.emplace_back(std::move(report.text), report.number);
          while (!queue.empty() && queue.front().kind == WatchReport::kFileChanged &&
                 batch.size() < kBatchMost) {
            batch.emplace_back(std::move(queue.front().text), queue.front().number);
            queue.pop_front();
            --channel_->files;
          }
        }
      }
    }
    // The end of a watch that a later start has replaced is not told: the
    // listener heard MonitorStarted for the watch that runs now.
    if (report.kind == WatchReport::kStopped && report.run && report.run != run_ && run_ &&
        run_->announced)
      continue;
    try {
      if (!batch.empty()) {
        events_.FileSystemChangedBatch(batch);
      } else if (report.kind == WatchReport::kFileChanged) {
        events_.FileSystemChanged(report.text, report.number);
      } else if (report.kind == WatchReport::kRegistryChanged) {
        events_.RegistryChanged(report.number, report.text);
      } else if (report.kind == WatchReport::kLost) {
        events_.FileSystemChangesLost(report.number);
      } else if (report.kind == WatchReport::kStarted) {
        // The run it was queued for: a start queued before a later watch
        // began does not stand for that one.
        if (report.run) report.run->announced = true;
        events_.MonitorStarted();
      } else {
        events_.MonitorStopped();
      }
    } catch (...) {
      // The others still go out. The file changes it carried are counted as
      // lost, told by a loss report behind them; a loss report that failed
      // is told again once.
      size_t dropped = 0;
      if (!batch.empty()) {
        dropped = batch.size();
      } else if (report.kind == WatchReport::kFileChanged) {
        dropped = 1;
      } else if (report.kind == WatchReport::kLost && !retold) {
        retold = true;
        dropped = static_cast<size_t>(report.number);
      }
      if (dropped > 0) {
        WriteMonitorLog(L"(StartMonitorSystemAsync)变更记录已丢失：事件未能送出：" +
                        std::to_wstring(dropped));
        channel_->Lose(dropped);
      } else {
        // A key's root and name; a loss told twice in vain, its count.
        WriteMonitorLog(L"(StartMonitorSystemAsync)事件未能送出：" +
                        (report.kind == WatchReport::kLost ? std::to_wstring(report.number)
                                                           : report.text));
      }
    }
    // The key is asked for its next change whether its event went out or not.
    if (report.kind == WatchReport::kRegistryChanged) {
      try {
        report.run->Rearm(report.key);
      } catch (...) {
        WriteMonitorLog(L"(StartMonitorSystemAsync)注册表项不再监视：" + report.text);
      }
    }
  }
  delivering_ = false;
}

}  // namespace shield
