// One watch of cSystemMonitor: every fixed drive, whole tree, through one
// overlapped directory-change read each, and the listed registry keys through
// change notifications, all in one wait on the object's thread. Calls into the
// object are served when the wait times out and while an event call is out.
//
// Each event is a synchronous call into the listener's process, far slower
// than a burst of changes arrives; the platform keeps what changes between two
// reads only up to the read's buffer and drops all of it beyond. So a drive's
// read goes out again as soon as it completes, its records wait in the watch's
// own queue, and between two FileSystemChanged calls completed reads are
// taken in. A listener that asked for batches gets everything queued (up to
// kBatchMost) in one call, so a burst costs a few calls instead of one per
// change.
#include "shield_server/monitor_watch.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/dir_change_records.h"
#include "foundation/disk.h"
#include "foundation/error_log.h"
#include "foundation/win_handles.h"

namespace shield {
namespace {

// The platform's filters: file names and last writes; key names and values.
constexpr DWORD kChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
constexpr DWORD kKeyFilter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
// Records gather here between two reads of a drive while the listeners work
// through the last ones; a burst that overflows it is lost (reported by the
// platform as a read that transferred nothing). A file written in a burst
// takes about 100 bytes of records, and on a busy machine the watch's thread
// may wait a few hundred milliseconds for its turn: 1 MiB holds about a
// second of changes at several thousand files a second. (Only network
// drives limit a read to 64 KiB; the watch reads fixed drives.)
constexpr DWORD kBufferBytes = 1024 * 1024;
// The most changes one FileSystemChangedBatch carries: a burst still reaches
// the listener in pieces it handles between its other work.
constexpr size_t kBatchMost = 2048;

struct WatchedDrive {
  std::wstring root;
  win::FileHandle directory;
  win::Handle event;
  OVERLAPPED overlapped{};
  std::unique_ptr<DWORD[]> buffer{new DWORD[kBufferBytes / sizeof(DWORD)]};
  bool pending = false;  // a read is out and owns the buffer and the record
};

// A listed key as this watch took it when it started: the handles are this
// watch's own, whatever the list does meanwhile.
struct WatchedKey {
  cRegistryMonitorItem item;
  win::RegKey key;
  win::Handle event;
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
  explicit Watch(IMonitorWatchHost& host) : host_(host) {}
  ~Watch() { End(); }

  void Run();

 private:
  void OpenDrives();
  void OpenKeys();
  bool IssueRead(WatchedDrive& drive);
  // Handles what the wait answered; false when the loop must end.
  bool Signalled(DWORD result);
  // Takes a completed read's records into the queue and reads again.
  void DriveSignalled(WatchedDrive& drive);
  void KeySignalled(WatchedKey& key);
  void ReportNext();
  void End();

 public:
  // The watch's error line, written only in debug mode.
  void LogError(int32_t number, const std::wstring& description);
  void LogCaught() {
    errors::SetErrorFromCurrentException();
    LogError(errors::Current().number, errors::Current().description);
  }

 private:
  IMonitorWatchHost& host_;
  std::vector<std::unique_ptr<WatchedDrive>> drives_;
  std::vector<std::unique_ptr<WatchedKey>> keys_;  // only keys that are watched
  std::vector<HANDLE> waits_;                      // drives' events, then keys'
  // FileSystemChanged still to report: full path and action, in buffer order.
  std::deque<std::pair<std::wstring, int32_t>> queue_;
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
    drive->directory.reset(CreateFileW(
        root.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    const std::wstring name = L"FileSystemEvent" + std::to_wstring(drives_.size());
    drive->event.reset(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    if (!drive->event) {
      WriteMonitorLog(L"(StartMonitorSystemAsync)事件句柄错误：" + root);
      continue;
    }
    // A root that cannot be opened keeps its place; its event never signals.
    drive->overlapped.hEvent = drive->event.get();
    waits_.push_back(drive->event.get());
    drives_.push_back(std::move(drive));
  }
  for (auto& drive : drives_) IssueRead(*drive);
}

void Watch::OpenKeys() {
  const std::vector<cRegistryMonitorItem> list = host_.RegistryKeys();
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
    const LONG opened =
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
    const LONG asked =
        RegNotifyChangeKeyValue(key->key.get(), item.SubKeys, kKeyFilter, key->event.get(), TRUE);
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

bool Watch::IssueRead(WatchedDrive& drive) {
  if (!drive.directory) return false;
  drive.pending =
      ReadDirectoryChangesW(drive.directory.get(), drive.buffer.get(), kBufferBytes, TRUE,
                            kChangeFilter, nullptr, &drive.overlapped, nullptr) != FALSE;
  return drive.pending;
}

void Watch::DriveSignalled(WatchedDrive& drive) {
  // The event's name is public: a signal without a completed read of ours
  // is dropped, and the read stays out.
  ResetEvent(drive.event.get());
  if (!drive.pending || !HasOverlappedIoCompleted(&drive.overlapped)) return;
  DWORD transferred = 0;
  const BOOL done =
      GetOverlappedResult(drive.directory.get(), &drive.overlapped, &transferred, FALSE);
  const DWORD failure = done ? ERROR_SUCCESS : GetLastError();
  drive.pending = false;
  if (done && transferred > 0) {
    marker_ = 0;
    const auto walk = dir_changes::WalkChangeRecords(
        ByteView(reinterpret_cast<const uint8_t*>(drive.buffer.get()),
                 std::min<DWORD>(transferred, kBufferBytes)));
    for (const auto& record : walk.records) {
      marker_ = 6;
      std::wstring path = drive.root;
      path.append(record.name.begin(), record.name.end());
      marker_ = 7;
      queue_.emplace_back(std::move(path), static_cast<int32_t>(record.action));
    }
    if (!walk.whole) WriteMonitorLog(L"(StartMonitorSystemAsync)变更记录不完整：" + drive.root);
  } else if (done || failure == ERROR_NOTIFY_ENUM_DIR) {
    // The platform's buffer overflowed: what changed meanwhile is unknown.
    WriteMonitorLog(L"(StartMonitorSystemAsync)变更记录已丢失：" + drive.root);
  } else {
    // The drive's read failed for good (the drive went away); it stays silent.
    last_path_ = drive.root;
    LogError(HRESULT_FROM_WIN32(failure), SystemText(failure));
    return;
  }
  IssueRead(drive);
}

void Watch::ReportNext() {
  if (host_.BatchFileReports()) {
    const size_t n = std::min(queue_.size(), kBatchMost);
    std::vector<std::pair<std::wstring, int32_t>> batch(std::make_move_iterator(queue_.begin()),
                                                        std::make_move_iterator(queue_.begin() + n));
    queue_.erase(queue_.begin(), queue_.begin() + n);
    last_path_ = batch.back().first;
    marker_ = 8;
    host_.FileSystemChangedBatch(batch);
    return;
  }
  auto change = std::move(queue_.front());
  queue_.pop_front();
  last_path_ = std::move(change.first);
  marker_ = 8;
  host_.FileSystemChanged(last_path_, change.second);
}

void Watch::KeySignalled(WatchedKey& key) {
  host_.RegistryChanged(key.item.RootClass, key.item.Key);
  ResetEvent(key.event.get());
  RegNotifyChangeKeyValue(key.key.get(), key.item.SubKeys, kKeyFilter, key.event.get(), TRUE);
}

void Watch::LogError(int32_t number, const std::wstring& description) {
  if (!host_.DebugMode()) return;
  WriteMonitorLog(L"(StartMonitorSystemAsync):" + std::to_wstring(number) + L":" + description +
                  L";FileName=" + last_path_ + L";Index=" + std::to_wstring(marker_));
}

bool Watch::Signalled(DWORD result) {
  const DWORD count = static_cast<DWORD>(waits_.size());
  if (result == WAIT_TIMEOUT) {
    host_.PumpMessages();
  } else if (result == WAIT_FAILED) {
    WriteMonitorLog(L"WAIT_FAILED");
    return false;
  } else if (result < WAIT_OBJECT_0 + count) {
    const size_t position = result - WAIT_OBJECT_0;
    if (position < drives_.size())
      DriveSignalled(*drives_[position]);
    else
      KeySignalled(*keys_[position - drives_.size()]);
  }
  return true;
}

void Watch::Run() {
  host_.SetIsMonitoring(true);
  host_.SetCancel(false);
  host_.MonitorStarted();
  host_.PumpMessages();
  OpenDrives();
  if (host_.EnableRegistryMonitoring()) OpenKeys();
  host_.PumpMessages();

  while (!host_.Cancel()) {
    const DWORD count = static_cast<DWORD>(waits_.size());
    try {
      if (!queue_.empty()) {
        ReportNext();
        // Reads that completed meanwhile are taken in and go out again.
        for (DWORD i = 0; i < count && !host_.Cancel(); ++i) {
          const DWORD ready = WaitForMultipleObjects(count, waits_.data(), FALSE, 0);
          if (ready >= WAIT_OBJECT_0 + count) break;
          Signalled(ready);
        }
        continue;
      }
      // With nothing to watch the wait has nothing to wait for and fails.
      const DWORD result =
          count ? WaitForMultipleObjects(count, waits_.data(), FALSE, count * 100) : WAIT_FAILED;
      if (host_.Cancel()) break;
      if (!Signalled(result)) break;
    } catch (...) {
      // The change or key at hand is dropped; the watch goes on.
      LogCaught();
    }
  }
  End();
}

void Watch::End() {
  if (ended_) return;
  ended_ = true;
  // A read that is still out writes into its buffer until it is cancelled.
  for (auto& drive : drives_) {
    if (!drive->pending) continue;
    CancelIo(drive->directory.get());
    DWORD ignored = 0;
    GetOverlappedResult(drive->directory.get(), &drive->overlapped, &ignored, TRUE);
    drive->pending = false;
  }
  for (auto& drive : drives_) drive->event.reset();
  for (auto& key : keys_) key->event.reset();
  for (auto& key : keys_) key->key.reset();
  for (auto& drive : drives_) drive->directory.reset();
  waits_.clear();
  host_.SetIsMonitoring(false);
  host_.MonitorStopped();
  host_.PumpMessages();
}

}  // namespace

void RunMonitorWatch(IMonitorWatchHost& host) {
  Watch watch(host);
  try {
    watch.Run();
  } catch (...) {
    // A failure before the loop ends the watch: the watch's end closes what it
    // opened and reports MonitorStopped.
    watch.LogCaught();
  }
}

}  // namespace shield
