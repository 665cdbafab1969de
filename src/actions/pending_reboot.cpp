#include "actions/pending_reboot.h"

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

bool AddPendingRebootFile(const std::wstring& path, int32_t done) {
  if (FindPendingRebootFile(path) >= 0) return false;
  basUserStore::AddStoreItem(PendingRebootFiles(), PendingRebootRecord{path, L"", done});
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
std::function<bool(const std::wstring&)>& CancelStep() {
  static std::function<bool(const std::wstring&)> step;
  return step;
}
}  // namespace

void SetCancelRestartDeleteStep(std::function<bool(const std::wstring&)> step) {
  CancelStep() = std::move(step);
}

bool ForgetPendingRebootFile(const std::wstring& path) {
  const bool listed = FindPendingRebootFile(path) >= 0;
  RemovePendingRebootFile(path);
  // The system's list is looked at even for a path ours does not hold: a
  // deletion asked for elsewhere (an older version, another tool of the
  // program) would still remove the file the user keeps.
  const bool cancelled = CancelStep() ? CancelStep()(path) : file_ops::CancelDeleteAtRestart(path);
  if (!cancelled) {
    Log(L"无法取消重新启动后清除文件：", path);
  } else if (listed) {
    Log(L"取消重新启动后清除文件：", path);
  }
  return cancelled;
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
