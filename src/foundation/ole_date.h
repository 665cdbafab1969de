// The "Date" of the record files: a floating-point day count from 1899-12-30
// (the OLE automation date). The whole part counts days, the fraction is the
// time of day; before 1899-12-30 the whole part is negative and the fraction
// still adds time forward (-1.25 is 1899-12-29 06:00).
#pragma once
#include <cstdint>
#include <optional>

#include "foundation/os.h"

namespace oledate {

// Days from 1970-01-01 of a proleptic Gregorian date, and the date of such a
// day count.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t z, int& y, int& m, int& d);

// Day count of a calendar date and time (milliseconds ignored); nothing for an
// impossible date or one outside the years 100 to 9999.
std::optional<double> FromLocalTime(const os::LocalTime& t);
std::optional<double> FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0);
// Calendar date and time of a day count, rounded to the nearest second; nothing
// for NaN or a value outside the years 100 to 9999.
std::optional<os::LocalTime> ToLocalTime(double date);

}  // namespace oledate
