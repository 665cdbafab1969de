/*
 * Converts between calendar times and floating-point day counts by way of whole days from
 * 1970-01-01. FromParts checks its fields, gets the days from DaysFromCivil, moves them to the
 * 1899-12-30 base with kEpoch and attaches the time as a fraction of a day. ToLocalTime goes the
 * other way through CivilFromDays, after a range check and rounding to whole seconds.
 */
#include "foundation/ole_date.h"

#include <cmath>
#include <cstdint>

namespace oledate {

// H. Hinnant's algorithms.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so a leap day comes last in its year and shifts no month after
  // it.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month, counted from March: April gives (153 * 1 + 2) / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2000-03-01 era is 5 and doe is 0, so the result is 5 * 146097 - 719468 = 11017.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before the division: day 1460, the 29 February that closes year 3,
  // gives 1459 / 365 = 3, not 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

namespace {

const int64_t kEpoch = DaysFromCivil(1899, 12, 30);
// 0100-01-01 and 9999-12-31 as day counts.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.999994213;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<double> FromParts(int year, int month, int day, int hour, int minute, int second) {
  // The month is tested before DaysInMonth uses it as an array index.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return std::nullopt;
  const double days = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch);
  const double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Before the epoch the fraction still moves forward in time.
  return days < 0 ? days - time : days + time;
}

std::optional<double> FromLocalTime(const os::LocalTime& t) {
  return FromParts(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::optional<os::LocalTime> ToLocalTime(double date) {
  // Written as a negated test because NaN fails both comparisons and must be refused.
  if (!(date >= kMinDate && date <= kMaxDate + 0.5 / 86400)) return std::nullopt;
  double whole = std::trunc(date);
  int64_t day = static_cast<int64_t>(whole);
  // The fraction counts forward on both sides of the epoch, hence fabs. 1.999999 gives 86399.9
  // seconds, which rounds to 86400 and becomes day 2 at 00:00:00.
  auto seconds = static_cast<int64_t>(std::llround(std::fabs(date - whole) * 86400.0));
  if (seconds >= 86400) {  // rounding reached the next calendar day
    seconds -= 86400;
    day += 1;
  }
  os::LocalTime t;
  CivilFromDays(day + kEpoch, t.year, t.month, t.day);
  if (t.year > 9999) return std::nullopt;
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  return t;
}

}  // namespace oledate
