/*
 * Builds the quarter-hour list and converts between a schedule's stored texts and 0-based list
 * entries. Stored day numbers count from 1, so each direction shifts by one, and a text that fits
 * no entry comes back as -1.
 */
#include "windows/schedules/schedule_rules.h"

#include "windows/page_parts/record_rows.h"

namespace schedule_rules {

std::vector<std::wstring> TimeEntries() {
  static constexpr const wchar_t* kMinutes[] = {L"00", L"15", L"30", L"45"};
  std::vector<std::wstring> entries;
  // Hours are written without a leading zero, so "9:00" is entry 36 while "09:00" matches none.
  for (int hour = 0; hour < 24; ++hour)
    for (const wchar_t* minutes : kMinutes) entries.push_back(std::to_wstring(hour) + L":" + minutes);
  return entries;
}

int TimeEntry(const std::wstring& time) {
  const std::vector<std::wstring> entries = TimeEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == time) return static_cast<int>(i);
  return -1;
}

std::wstring DayText(int32_t frequency, int weekday_entry, int month_day_entry) {
  if (frequency == 1) return std::to_wstring(weekday_entry + 1);
  if (frequency == 2) return std::to_wstring(month_day_entry + 1);
  return L"";
}

namespace {
int DayEntry(const std::wstring& day, int32_t count) {
  // The limit is count + 1 because "7" of 7 is still valid: it gives entry 6, while "0" gives -1.
  const auto value = page_parts::RecordIndex(day, count + 1);
  return value && *value >= 1 ? *value - 1 : -1;
}
}  // namespace

int WeekdayEntry(int32_t frequency, const std::wstring& day) {
  return frequency == 1 ? DayEntry(day, 7) : 0;
}

int MonthDayEntry(int32_t frequency, const std::wstring& day) {
  return frequency == 2 ? DayEntry(day, 31) : 0;
}

std::wstring StateText(int32_t enabled) {
  if (enabled == 1) return L"运行";
  if (enabled == 0) return L"停止";
  return L"";
}

std::wstring LastRunText(const std::wstring& time, const std::wstring& result) {
  return time + L":" + result;
}

}  // namespace schedule_rules
