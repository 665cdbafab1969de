/*
 * Checks the oledate conversions between day-count dates, calendar parts and day numbers from the
 * Unix epoch. Known pairs are converted in both directions, so an error in one cannot hide behind
 * the other. The remaining tests fix the rounding to whole seconds and the inputs that must give
 * no value.
 */
#include "foundation/ole_date.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Day counts known from the platform's date type and from Python's datetime.
TEST(OleDateTest, KnownDayCounts) {
  struct Case {
    int y, mo, d, h, mi, s;
    double date;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},
      {1900, 1, 1, 0, 0, 0, 2.0},
      {1899, 12, 29, 6, 0, 0, -1.25},  // before the epoch the fraction runs forward
      {1899, 12, 30, 18, 0, 0, 0.75},
      {2000, 1, 1, 0, 0, 0, 36526.0},
      {2008, 6, 12, 12, 49, 12, 39611.534166666665},
      {2000, 2, 29, 12, 0, 0, 36585.5},
      {100, 1, 1, 0, 0, 0, -657434.0},
      {9999, 12, 31, 23, 59, 59, 2958465.999988426},
  };
  // For -1.25 the whole part -1 is 1899-12-29 and the quarter is added as 06:00 of that day, not
  // taken away. The last two rows lie at the ends of the range, the years 100 and 9999.
  for (const auto& c : cases) {
    auto date = oledate::FromParts(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_TRUE(date.has_value()) << c.y << "-" << c.mo << "-" << c.d;
    EXPECT_DOUBLE_EQ(*date, c.date) << c.y << "-" << c.mo << "-" << c.d;
    auto t = oledate::ToLocalTime(c.date);
    ASSERT_TRUE(t.has_value()) << c.date;
    EXPECT_EQ((std::array<int, 6>{t->year, t->month, t->day, t->hour, t->minute, t->second}),
              (std::array<int, 6>{c.y, c.mo, c.d, c.h, c.mi, c.s}))
        << c.date;
  }
}

// Day counts from 1970-01-01 as `date -u -d DATE +%s` / 86400 gives them.
TEST(OleDateTest, CivilDatesAndDayCountsFromTheUnixEpoch) {
  struct Case {
    int y, m, d;
    int64_t days;
  } cases[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},    {2000, 2, 29, 11016},
      {2107, 12, 31, 50402}, {1600, 3, 1, -135080},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oledate::DaysFromCivil(c.y, static_cast<unsigned>(c.m), static_cast<unsigned>(c.d)),
              c.days)
        << c.y << "-" << c.m << "-" << c.d;
    int y = 0, m = 0, d = 0;
    oledate::CivilFromDays(c.days, y, m, d);
    EXPECT_EQ((std::array<int, 3>{y, m, d}), (std::array<int, 3>{c.y, c.m, c.d})) << c.days;
  }
}

TEST(OleDateTest, RoundsToTheSecondAcrossMidnight) {
  auto t = oledate::ToLocalTime(36526.0 - 0.1 / 86400);  // 0.1 s before 2000-01-01
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->year, 2000);
  EXPECT_EQ(t->hour, 0);
  // The whole part is -1, the 29th, and 86399.9 seconds round to 86400, a full day, so the date
  // moves on to the 30th at 00:00.
  auto before = oledate::ToLocalTime(-1.0 - (86399.9 / 86400));  // 1899-12-29 23:59:59.9
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(before->day, 30);
  EXPECT_EQ(before->hour, 0);
}

// Parts are refused, not carried over: hour 24 does not become the next day. The counts 3e6 and
// -7e5 lie outside -657434 to 2958465, the first and last days.
TEST(OleDateTest, ImpossibleDatesAreRefused) {
  EXPECT_FALSE(oledate::FromParts(2001, 2, 29));
  EXPECT_FALSE(oledate::FromParts(2008, 13, 1));
  EXPECT_FALSE(oledate::FromParts(99, 12, 31));
  EXPECT_FALSE(oledate::FromParts(2008, 6, 12, 24, 0, 0));
  EXPECT_FALSE(oledate::ToLocalTime(std::nan("")));
  EXPECT_FALSE(oledate::ToLocalTime(3e6));
  EXPECT_FALSE(oledate::ToLocalTime(-7e5));
}

}  // namespace
