#include "actions/pending_reboot.h"

#include <algorithm>
#include <cstdint>

#include "actions/threat_action.h"
#include "foundation/error_log.h"
#include "foundation/file_funcs.h"
#include "foundation/file_ops.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"
#include "foundation/program_title.h"
#include "foundation/text_codec.h"

namespace basPendingRebootFiles {
namespace {
constexpr wchar_t kLoadTag[] = L"(PendingRebootFiles.Load)";
constexpr wchar_t kSaveTag[] = L"(PendingRebootFiles.Save)";

void Log(const wchar_t* what, const std::wstring& path) {
  errors::ClearError();
  basCoreEngine::WriteErrorLog(std::wstring(kProgramTitle) + what + path, true);
}

// Schedules the file and logs both lines; a refused scheduling is logged as such.
void Schedule(const std::wstring& path) {
  Log(L"清除文件：", path);
  if (FileFuncs().DeleteFileUntilReboot(path)) {
    Log(L"重新启动后清除文件：", path);
  } else {
    Log(L"无法安排重新启动后清除文件：", path);
  }
}

}  // namespace

basUserStore::StoreFileRecord<PendingRebootRecord>& PendingRebootFiles() {
  static basUserStore::StoreFileRecord<PendingRebootRecord> store;
  return store;
}

void ResetPendingRebootFiles() { PendingRebootFiles() = {}; }

std::wstring GetPendingRebootFilePath() {
  return ConfigFolder() + L"KorvantaPendingRebootList.dat";
}

void LoadPendingRebootFiles() {
  auto& store = PendingRebootFiles();
  auto outcome = basUserStore::LoadStoreFile(GetPendingRebootFilePath(), store, kLoadTag);
  if (outcome == basUserStore::LoadOutcome::kLoaded) return;
  store.Items.clear();
  if (outcome != basUserStore::LoadOutcome::kBrokenInPlace) SavePendingRebootFiles();
}

bool SavePendingRebootFiles() {
  auto& store = PendingRebootFiles();
  store.Title = kTitle;
  store.Version = kVersion;
  store.SavedTime = basUserStore::NowText();
  return basUserStore::SaveStoreFile(GetPendingRebootFilePath(), store, kSaveTag);
}

int32_t FindPendingRebootFile(const std::wstring& path) {
  const auto& items = PendingRebootFiles().Items;
  for (size_t i = 0; i < items.size(); ++i)
    if (text::EqualsNoCase(items[i].Path, path)) return static_cast<int32_t>(i);
  return -1;
}

std::wstring StampText(const file_ops::FileStamp& stamp) {
  return L"size=" + std::to_wstring(stamp.size) + L";written=" + std::to_wstring(stamp.written) +
         L";id=" + std::to_wstring(stamp.id) + L";volume=" + std::to_wstring(stamp.volume);
}

std::optional<file_ops::FileStamp> StampOfText(std::wstring_view text) {
  // The text is the store's: any part that is not "key=digits" makes it foreign.
  file_ops::FileStamp stamp;
  bool size = false, written = false;
  while (!text.empty()) {
    const size_t end = std::min(text.find(L';'), text.size());
    const std::wstring_view part = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const size_t eq = part.find(L'=');
    if (eq == std::wstring_view::npos || eq + 1 == part.size() || part.size() - eq - 1 > 20)
      return std::nullopt;
    uint64_t value = 0;
    for (wchar_t c : part.substr(eq + 1)) {
      if (c < L'0' || c > L'9') return std::nullopt;
      const uint64_t digit = static_cast<uint64_t>(c - L'0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    const std::wstring_view key = part.substr(0, eq);
    if (key == L"size") {
      stamp.size = value;
      size = true;
    } else if (key == L"written") {
      stamp.written = value;
      written = true;
    } else if (key == L"id") {
      stamp.id = value;
    } else if (key == L"volume") {
      stamp.volume = value;
    }
  }
  if (!size || !written) return std::nullopt;
  return stamp;
}

bool AddPendingRebootFile(const std::wstring& path, int32_t done) {
  if (FindPendingRebootFile(path) >= 0) return false;
  const std::optional<file_ops::FileStamp> stamp = file_ops::ReadFileStamp(path);
  basUserStore::AddStoreItem(PendingRebootFiles(),
                             PendingRebootRecord{path, stamp ? StampText(*stamp) : L"", done});
  errors::ClearError();
  basCoreEngine::WriteErrorLog(L"Reboot:" + path);
  SavePendingRebootFiles();
  return true;
}

void RemovePendingRebootFile(const std::wstring& path) {
  int32_t at = FindPendingRebootFile(path);
  if (at < 0) return;
  basUserStore::RemoveStoreItemAt(PendingRebootFiles(), at);
  SavePendingRebootFiles();
}

namespace {

// Takes back every deletion of the path at the next restart; false when one stays.
bool TakeBackRestartDelete(const std::wstring& path) {
  const bool cancelled = basCoreEngine::ActionSystem().CancelDeleteAtRestart(path);
  if (!cancelled) Log(L"无法取消重新启动后清除文件：", path);
  return cancelled;
}

// Whether the file at the entry's path is the one listed.
bool IsListedFile(const PendingRebootRecord& e) {
  const std::optional<file_ops::FileStamp> listed = StampOfText(e.ReservedText);
  const std::optional<file_ops::FileStamp> now = file_ops::ReadFileStamp(e.Path);
  return listed && now && file_ops::SameFile(*listed, *now);
}

// The path holds another file than the one listed: the entry goes, and so
// does any deletion of the path waiting for the restart.
void DropReplaced(basUserStore::StoreFileRecord<PendingRebootRecord>& store, int32_t at,
                  const std::wstring& path) {
  basUserStore::RemoveStoreItemAt(store, at);
  Log(L"文件已不是列出的文件，不再清除：", path);
  TakeBackRestartDelete(path);
}

}  // namespace

bool ForgetPendingRebootFile(const std::wstring& path) {
  const bool listed = FindPendingRebootFile(path) >= 0;
  RemovePendingRebootFile(path);
  // The system's list is looked at even for a path ours does not hold: a
  // deletion asked for elsewhere (an older version, another tool of the
  // program) would still remove the file the user keeps.
  const bool cancelled = TakeBackRestartDelete(path);
  if (cancelled && listed) Log(L"取消重新启动后清除文件：", path);
  return cancelled;
}

void ForgetRestartedPendingRebootFiles() {
  auto& store = PendingRebootFiles();
  std::vector<PendingRebootRecord> entries = store.Items;
  bool changed = false;
  for (const PendingRebootRecord& e : entries) {
    if (e.Done != 0) continue;
    const int32_t at = FindPendingRebootFile(e.Path);
    if (!FileFuncs().DoesFileExist(e.Path)) {
      basUserStore::RemoveStoreItemAt(store, at);
      changed = true;
      Log(L"文件已经不存在：", e.Path);
      continue;
    }
    const std::optional<bool> waiting = file_ops::DeletedAtRestart(e.Path);
    if (waiting && !*waiting) {
      // The restart has been (or the deletion was taken back): a file at the
      // path now is not deleted at some later restart.
      basUserStore::RemoveStoreItemAt(store, at);
      changed = true;
      Log(L"重新启动后文件仍在，不再清除：", e.Path);
      continue;
    }
    if (!StampOfText(e.ReservedText)) {
      // An older entry: the system will delete whatever stands there now, so
      // that is the file the list goes on with.
      const std::optional<file_ops::FileStamp> now = file_ops::ReadFileStamp(e.Path);
      if (waiting && now) {
        store.Items[static_cast<size_t>(at)].ReservedText = StampText(*now);
        changed = true;
      }
      continue;
    }
    if (!IsListedFile(e)) {
      DropReplaced(store, at, e.Path);
      changed = true;
    }
  }
  if (changed) SavePendingRebootFiles();
}

void ProcessPendingRebootFiles(bool schedule_only) {
  auto& store = PendingRebootFiles();
  // A copy: entries leave the list while it is walked.
  std::vector<PendingRebootRecord> entries = store.Items;
  bool changed = false;
  for (const PendingRebootRecord& e : entries) {
    if (e.Done != 0) continue;
    int32_t at = FindPendingRebootFile(e.Path);
    if (!FileFuncs().DoesFileExist(e.Path)) {
      // Nothing left to delete: a later file of that name must not be deleted
      // at some restart.
      basUserStore::RemoveStoreItemAt(store, at);
      changed = true;
      Log(L"文件已经不存在：", e.Path);
      continue;
    }
    if (!IsListedFile(e)) {
      // Made again since it was listed, or a file the entry cannot tell:
      // without its copy nothing of it is deleted.
      DropReplaced(store, at, e.Path);
      changed = true;
      continue;
    }
    if (!schedule_only && os::RemoveFile(e.Path)) {
      basUserStore::RemoveStoreItemAt(store, at);
      changed = true;
      Log(L"完成清除文件：", e.Path);
      continue;
    }
    Schedule(e.Path);
  }
  if (changed) SavePendingRebootFiles();
}

}  // namespace basPendingRebootFiles
