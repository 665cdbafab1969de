// Scheduled tasks "KorvantaSchedules.dat" (configuration folder) and the
// older "KorvantaSchedule.dat" (base folder), converted once and removed.
#pragma once
#include <cstdint>
#include <string>

#include "actions/user_store.h"
#include "foundation/record_codec.h"

// The file order comes from the field lists in the .cpp, not from this declaration. A new field
// needs a place in those lists and its share in kMinSize.
struct ScheduleRecord {
  std::wstring Name;
  int32_t Frequency = 0;  // ScheduleFrequencyCode: 0 daily, 1 weekly, 2 monthly, 3 at start
  std::wstring Day;
  std::wstring Time;
  int32_t Task = 0;     // ScheduleTaskCode: 0 scan, 1 online update
  int32_t Enabled = 0;  // 1 runs
  std::wstring Targets;
  bool DeepProcess = false;
  bool Background = false;
  int32_t FinishAction = 1;
  int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0;
  std::wstring ReservedText1, ReservedText2, ReservedText3;
  std::wstring Description;
  std::wstring LastRunTime;
  std::wstring LastRunResult;
};

// The older item: no FinishAction and no reserved fields.
struct OldScheduleRecord {
  std::wstring Name;
  int32_t Frequency = 0;
  std::wstring Day;
  std::wstring Time;
  int32_t Task = 0;
  int32_t Enabled = 0;
  std::wstring Targets;
  bool DeepProcess = false;
  bool Background = false;
  std::wstring Description;
  std::wstring LastRunTime;
  std::wstring LastRunResult;
};

template <>
struct basUserStore::StoreItemCodec<ScheduleRecord> {
  // Bytes of an item whose texts are all empty: ten texts at 2, seven 32-bit numbers at 4 and two
  // flags at 2 give 20 + 28 + 4 = 52.
  static constexpr uint64_t kMinSize = 10 * 2 + 7 * 4 + 2 * 2;
  static void Write(RecordWriter& w, const ScheduleRecord& r);
  static ScheduleRecord Read(RecordReader& r);
};

template <>
struct basUserStore::StoreItemCodec<OldScheduleRecord> {
  // Seven texts, three numbers and two flags: 14 + 12 + 4 = 30. The 22 bytes less than the current
  // layout are FinishAction, three reserved numbers and three reserved texts.
  static constexpr uint64_t kMinSize = 7 * 2 + 3 * 4 + 2 * 2;
  static void Write(RecordWriter& w, const OldScheduleRecord& r);
  static OldScheduleRecord Read(RecordReader& r);
};

namespace basSchedules {

inline constexpr wchar_t kTitle[] = L"Korvanta Schedule DB";
inline constexpr wchar_t kVersion[] = L"3.0";

// The live list, not a copy: changes made through it reach the file only with the next save.
basUserStore::StoreFileRecord<ScheduleRecord>& Schedules();
std::wstring GetScheduleFilePath();
std::wstring GetOldScheduleFilePath();
void LoadSchedules();
void ReadScheduleFile(bool current);
void CreateDefaultSchedules();
bool SaveSchedules();
bool AddSchedule(const ScheduleRecord& record);
bool UpdateSchedule(const ScheduleRecord& record, int32_t index);
// An index is a position in the list, so one kept from before a removal may name another task
// afterwards.
void RemoveSchedule(int32_t index);
// Memory only; the caller saves.
void SetScheduleEnabled(int32_t index, bool on);
bool SetScheduleLastRun(int32_t index, const std::wstring& run_time, const std::wstring& result);

}  // namespace basSchedules
