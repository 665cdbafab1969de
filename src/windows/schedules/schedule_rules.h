// The schedules page's fixed texts and the editor's choices turned into a
// schedule's day and time and back. Portable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace schedule_rules {

// The time list: 96 entries, one every quarter hour from "0:00" to "23:45".
std::vector<std::wstring> TimeEntries();
// The entry 11:00 the list starts on.
inline constexpr int kDefaultTimeEntry = 44;
// The entry of a stored time; -1 when it is none of the 96.
int TimeEntry(const std::wstring& time);

// A record's day for the frequency (0 daily, 1 weekly, 2 monthly, 3 at
// start) from the chosen weekday (0 Monday) and day-of-month (0 the 1st)
// entries: "1"-"7", "1"-"31" or empty.
std::wstring DayText(int32_t frequency, int weekday_entry, int month_day_entry);
// The weekday and day-of-month entries that show a stored day (0 where the
// frequency has none); -1 for a day the lists do not hold.
int WeekdayEntry(int32_t frequency, const std::wstring& day);
int MonthDayEntry(int32_t frequency, const std::wstring& day);

// Column 1: "运行" for enabled 1, "停止" for 0, else empty.
std::wstring StateText(int32_t enabled);
// Column 2: the last run's time, ":" and its result.
std::wstring LastRunText(const std::wstring& time, const std::wstring& result);

}  // namespace schedule_rules
