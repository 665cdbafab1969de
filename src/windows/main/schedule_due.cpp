/*
 * Decides, with integer arithmetic alone, whether a schedule's moment falls into a half-open
 * window of local time. A caller gets a window from NextWindow and passes it with each schedule to
 * IsDue, which reads the time and day texts and tries each midnight the window touches. Dates
 * become milliseconds and turn back into dates through day counts in 400-year eras. Nothing is
 * kept between calls, so the caller must carry the end of the previous window.
 */
#include "windows/main/schedule_due.h"

#include <cwctype>

namespace ScheduleDue {

namespace {

constexpr LocalMs kDay = 24 * 60 * kMinute;

// Rounds down where C++ division cuts towards zero, so a moment before 1970 keeps its own day: -1
// ms gives day -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // The year starts in March here, which puts a leap day last: 1 March has doy 0, 1 January 306.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Whole digits of [i, end) after trimming blanks; nothing when other characters are there.
std::optional<int32_t> Digits(const std::wstring& text, size_t from, size_t to) {
  while (from < to && text[from] == L' ') ++from;
  while (to > from && text[to - 1] == L' ') --to;
  // With at most six digits the value cannot overflow; blank text is refused.
  if (from == to || to - from > 6) return std::nullopt;
  int32_t value = 0;
  for (size_t i = from; i < to; ++i) {
    if (!std::iswdigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - L'0');
  }
  return value;
}

bool DayMatches(const ScheduleRecord& s, const Date& date, int32_t number) {
  if (s.Frequency == 1) return date.weekday == number;
  // With number 31 the shorter months have no match.
  if (s.Frequency == 2) return date.day == number;
  return true;
}

}  // namespace

Window NextWindow(LocalMs previous_end, LocalMs now) {
  // After a window [12:00, 12:01) a late check at 12:01:20 takes [12:01, 12:02:20), so a schedule
  // for 12:01 is still found.
  Window w{now, now + kMinute};
  // Tiled onto the previous window unless there is none, it lies too far
  // back (a sleep) or ahead (the clock was set back).
  if (previous_end >= 0 && previous_end <= now + kMinute && now - previous_end <= kGap)
    w.from = previous_end;
  return w;
}

std::optional<LocalMs> ReadTimeOfDay(const std::wstring& text) {
  const size_t first = text.find(L':');
  if (first == std::wstring::npos) return std::nullopt;
  const size_t second = text.find(L':', first + 1);
  const auto hour = Digits(text, 0, first);
  const auto minute = Digits(text, first + 1, second == std::wstring::npos ? text.size() : second);
  std::optional<int32_t> sec = 0;
  if (second != std::wstring::npos) sec = Digits(text, second + 1, text.size());
  if (!hour || !minute || !sec || *hour > 23 || *minute > 59 || *sec > 59) return std::nullopt;
  return (static_cast<LocalMs>(*hour) * 3600 + *minute * 60 + *sec) * 1000;
}

std::optional<int32_t> ReadDayNumber(const std::wstring& text) {
  return Digits(text, 0, text.size());
}

Due IsDue(const ScheduleRecord& s, const Window& window, bool at_start) {
  if (s.Enabled != 1) return Due::kNo;
  // Answered before the texts are read: an at-start schedule needs no readable time.
  if (s.Frequency == 3) return at_start ? Due::kYes : Due::kNo;
  if (s.Frequency < 0 || s.Frequency > 2) return Due::kNo;
  const auto time = ReadTimeOfDay(s.Time);
  if (!time) return Due::kUnreadable;
  int32_t number = 0;
  if (s.Frequency != 0) {
    const auto day = ReadDayNumber(s.Day);
    if (!day) return Due::kUnreadable;
    number = *day;
  }
  // Every day the window touches.
  for (LocalMs midnight = MidnightOf(window.from); midnight < window.to; midnight += kDay) {
    // A window from 23:59:30 to 00:00:30 touches two days; a 00:00 schedule matches on the second,
    // tested with that day's date.
    const LocalMs moment = midnight + *time;
    if (moment >= window.from && moment < window.to && DayMatches(s, DateOf(midnight), number))
      return Due::kYes;
  }
  return Due::kNo;
}

LocalMs MidnightOf(LocalMs moment) { return FloorDiv(moment, kDay) * kDay; }

Date DateOf(LocalMs moment) {
  const int64_t z0 = FloorDiv(moment, kDay);
  const int64_t z = z0 + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March = 0, so 10 and 11 are January and February of the next calendar
  // year.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  // 1970-01-01 was a Thursday (4).
  const int64_t weekday = ((z0 % 7) + 7 + 3) % 7 + 1;
  return {static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d),
          static_cast<int32_t>(weekday)};
}

LocalMs MomentOf(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                 int32_t second, int32_t ms) {
  return DaysFromCivil(year, month, day) * kDay +
         ((static_cast<LocalMs>(hour) * 60 + minute) * 60 + second) * 1000 + ms;
}

}  // namespace ScheduleDue
