/*
 * Keeps the scheduled tasks in one process-wide list and loads, converts, edits and saves it.
 * Loading looks for the current file first; when it is absent, the older file is read into a list
 * of its own, its items are converted and saved, and then the current file is read in either case.
 * One field list per layout serves both reading and writing, so the two directions cannot drift
 * apart. The editing functions change the list in memory and then write the whole file, except for
 * the enabling switch, which leaves the save to its caller.
 */
#include "actions/schedule_store.h"

#include "actions/positional_file.h"
#include "foundation/error_log.h"
#include "foundation/os.h"
#include "foundation/program_folders.h"

namespace {

// The fields that the old and the current layout begin with.
constexpr auto kScheduleHead = [](auto& io, auto& r) {
  // The order of these calls is the order of the fields on disk for both layouts. Moving, adding
  // or dropping one here makes files already written unreadable.
  io(r.Name);
  io(r.Frequency);
  io(r.Day);
  io(r.Time);
  io(r.Task);
  io(r.Enabled);
  io(r.Targets);
  io(r.DeepProcess);
  io(r.Background);
};

constexpr auto kScheduleFields = [](auto& io, auto& r) {
  kScheduleHead(io, r);
  io(r.FinishAction);
  // The reserved fields have no use here but hold their place between FinishAction and
  // Description; leaving one out would shift the fields after it.
  io(r.Reserved1);
  io(r.Reserved2);
  io(r.Reserved3);
  io(r.ReservedText1);
  io(r.ReservedText2);
  io(r.ReservedText3);
  io(r.Description);
  io(r.LastRunTime);
  io(r.LastRunResult);
};

constexpr auto kOldScheduleFields = [](auto& io, auto& r) {
  kScheduleHead(io, r);
  io(r.Description);
  io(r.LastRunTime);
  io(r.LastRunResult);
};

}  // namespace

void basUserStore::StoreItemCodec<ScheduleRecord>::Write(RecordWriter& w, const ScheduleRecord& r) {
  WriteFields(w, r, kScheduleFields);
}

ScheduleRecord basUserStore::StoreItemCodec<ScheduleRecord>::Read(RecordReader& r) {
  return ReadFields<ScheduleRecord>(r, kScheduleFields);
}

void basUserStore::StoreItemCodec<OldScheduleRecord>::Write(RecordWriter& w,
                                                            const OldScheduleRecord& r) {
  WriteFields(w, r, kOldScheduleFields);
}

OldScheduleRecord basUserStore::StoreItemCodec<OldScheduleRecord>::Read(RecordReader& r) {
  return ReadFields<OldScheduleRecord>(r, kOldScheduleFields);
}

namespace basSchedules {
namespace {
constexpr wchar_t kLoadTag[] = L"(Schedules.Load)";
constexpr wchar_t kInitTag[] = L"(Schedules.Init)";
constexpr wchar_t kSaveTag[] = L"(Schedules.Save)";

basUserStore::StoreFileRecord<OldScheduleRecord>& OldSchedules() {
  static basUserStore::StoreFileRecord<OldScheduleRecord> store;
  return store;
}

ScheduleRecord BuiltIn(const wchar_t* name, int32_t frequency, const wchar_t* time, int32_t task,
                       const wchar_t* targets, bool background) {
  ScheduleRecord r;
  r.Name = name;
  r.Description = name;
  r.Frequency = frequency;
  r.Time = time;
  r.Task = task;
  r.Targets = targets;
  r.Background = background;
  // Built-in tasks start switched off, so none of them is due to run until Enabled becomes 1.
  r.Enabled = 0;
  r.FinishAction = 1;
  return r;
}

// FinishAction has no source in the older item and gets 1, as a new record has. The reserved
// fields keep the zeros and empty texts of a fresh record.
ScheduleRecord Converted(const OldScheduleRecord& o) {
  ScheduleRecord r;
  r.Name = o.Name;
  r.Frequency = o.Frequency;
  r.Day = o.Day;
  r.Time = o.Time;
  r.Task = o.Task;
  r.Enabled = o.Enabled;
  r.Targets = o.Targets;
  r.DeepProcess = o.DeepProcess;
  r.Background = o.Background;
  r.FinishAction = 1;
  r.Description = o.Description;
  r.LastRunTime = o.LastRunTime;
  r.LastRunResult = o.LastRunResult;
  return r;
}

// True when the file was read; otherwise the built-in schedules are in
// place (and saved unless an unreadable current file could not be set aside).
template <typename Item>
bool ReadOrDefaults(const std::wstring& path, basUserStore::StoreFileRecord<Item>& store,
                    bool current) {
  auto outcome = basUserStore::LoadStoreFile(path, store, kLoadTag);
  if (outcome == basUserStore::LoadOutcome::kLoaded) return true;
  if (outcome == basUserStore::LoadOutcome::kBrokenInPlace && current) {
    Schedules().Items.clear();  // never write over a file that could not be set aside
    return false;
  }
  // An older file that is broken in place also ends here: the defaults are written to the current
  // path, so that older file is not overwritten.
  CreateDefaultSchedules();
  return false;
}

}  // namespace

basUserStore::StoreFileRecord<ScheduleRecord>& Schedules() {
  static basUserStore::StoreFileRecord<ScheduleRecord> store;
  return store;
}

std::wstring GetScheduleFilePath() { return ConfigFolder() + L"KorvantaSchedules.dat"; }
std::wstring GetOldScheduleFilePath() { return BaseFolder() + L"KorvantaSchedule.dat"; }

// With current false this fills only OldSchedules and converts nothing. If that read fails, the
// current list is replaced by the defaults all the same.
void ReadScheduleFile(bool current) {
  if (current)
    ReadOrDefaults(GetScheduleFilePath(), Schedules(), true);
  else
    ReadOrDefaults(GetOldScheduleFilePath(), OldSchedules(), false);
}

void LoadSchedules() {
  if (!os::FileExists(GetScheduleFilePath())) {
    const std::wstring old_path = GetOldScheduleFilePath();
    if (ReadOrDefaults(old_path, OldSchedules(), false)) {
      auto& store = Schedules();
      store.Items.clear();
      for (const OldScheduleRecord& o : OldSchedules().Items) store.Items.push_back(Converted(o));
      // The older file goes only once its tasks are safely in the new one.
      if (SaveSchedules()) os::RemoveFile(old_path);
    }
  }
  // After a conversion or a reset this reads back the file just written; on an ordinary start it
  // is the only read.
  ReadScheduleFile(true);
}

// Replaces whatever the list holds. Two tasks have frequency 3 (at start) and so no time; the
// third has frequency 0 (daily), time 12:30 and task 1 (online update). The defaults stay in
// memory even if the write fails.
void CreateDefaultSchedules() {
  auto& store = Schedules();
  store.Items.clear();
  store.Items.push_back(BuiltIn(L"卫犀启动自动扫描内存", 3, L"", 0, L"/Memory", false));
  store.Items.push_back(BuiltIn(L"卫犀启动自动智能更新", 3, L"", 1, L"", true));
  store.Items.push_back(BuiltIn(L"卫犀每天中午自动智能更新", 0, L"12:30", 1, L"", true));
  store.Title = kTitle;
  store.Version = kVersion;
  store.SavedTime = basUserStore::NowText();
  basUserStore::SaveStoreFile(GetScheduleFilePath(), store, kInitTag);
}

// Title, version and time are stamped before each write, so a list loaded from a file with another
// version text is saved as kVersion.
bool SaveSchedules() {
  auto& store = Schedules();
  store.Title = kTitle;
  store.Version = kVersion;
  store.SavedTime = basUserStore::NowText();
  return basUserStore::SaveStoreFile(GetScheduleFilePath(), store, kSaveTag);
}

bool AddSchedule(const ScheduleRecord& record) {
  basUserStore::AddStoreItem(Schedules(), record);
  SaveSchedules();
  return true;
}

bool UpdateSchedule(const ScheduleRecord& record, int32_t index) {
  basUserStore::ReplaceStoreItemAt(Schedules(), index, record);
  SaveSchedules();
  return true;
}

void RemoveSchedule(int32_t index) {
  basUserStore::RemoveStoreItemAt(Schedules(), index);
  SaveSchedules();
}

void SetScheduleEnabled(int32_t index, bool on) {
  auto& store = Schedules();
  // The check must come before the cast, which would turn -1 into a huge position. With three
  // tasks 0 to 2 are accepted, and any other index changes nothing.
  if (index < 0 || index >= store.Count()) return;
  store.Items[static_cast<size_t>(index)].Enabled = on ? 1 : 0;
}

bool SetScheduleLastRun(int32_t index, const std::wstring& run_time, const std::wstring& result) {
  auto& store = Schedules();
  if (index >= 0 && index < store.Count()) {
    store.Items[static_cast<size_t>(index)].LastRunTime = run_time;
    store.Items[static_cast<size_t>(index)].LastRunResult = result;
  }
  // The file is written even when the index was out of range and no task changed.
  SaveSchedules();
  return true;
}

}  // namespace basSchedules
