// The schedule runner's due test, apart from the clock: each check covers a
// window of local time, and a schedule is due when one of its moments falls
// into that window. Windows tile time: a check takes [end of the previous
// window, now + 1 minute), the first one (and the first after a gap of over
// 5 minutes, a sleep or a clock change) [now, now + 1 minute). So a late
// timer skips no schedule and a moment equal to a check's is not lost.
// Portable.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "actions/schedule_store.h"

namespace ScheduleDue {

// Local time as milliseconds since 1970-01-01 00:00 (local).
using LocalMs = int64_t;
constexpr LocalMs kMinute = 60000;
constexpr LocalMs kGap = 5 * kMinute;

struct Window {
  LocalMs from = 0, to = 0;  // [from, to)
};

// The window of a check at now after the previous window's end (none: -1).
Window NextWindow(LocalMs previous_end, LocalMs now);

// A time text ("12:30", "9:05", "12:30:15") as milliseconds after midnight;
// nothing when it cannot be read.
std::optional<LocalMs> ReadTimeOfDay(const std::wstring& text);
// A day text as its whole number; nothing when it cannot be read.
std::optional<int32_t> ReadDayNumber(const std::wstring& text);

enum class Due { kNo, kYes, kUnreadable };
// Whether the schedule is due in the window (a disabled one never is; an
// at-start one only at start).
Due IsDue(const ScheduleRecord& schedule, const Window& window, bool at_start);

// The local date of a moment: weekday with Monday = 1 ... Sunday = 7.
struct Date {
  int32_t year, month, day, weekday;
};
Date DateOf(LocalMs moment);
LocalMs MidnightOf(LocalMs moment);
// The moment of a local date and time (tests and the clock seam).
LocalMs MomentOf(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                 int32_t second, int32_t ms = 0);

}  // namespace ScheduleDue
