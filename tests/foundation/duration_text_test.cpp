/*
 * Checks how durations become hour, minute and second text, how plain numbers are written, and
 * that the stopwatch reports milliseconds. FormatDateTimeEx takes seconds and keeps a fraction;
 * FormatDateTime takes milliseconds and shows whole seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "foundation/prec_timer.h"

namespace {

TEST(DurationTextTest, SecondsAsHoursMinutesSeconds) {
  // Hours are not carried into days: 90000 seconds is 25 hours.
  struct Case {
    double seconds;
    const wchar_t* text;
  } cases[] = {
      {0, L"0小时0分钟0秒"},          {5, L"0小时0分钟5秒"},
      {59, L"0小时0分钟59秒"},        {60, L"0小时1分钟0秒"},
      {3599, L"0小时59分钟59秒"},     {3600, L"1小时0分钟0秒"},
      {3725, L"1小时2分钟5秒"},       {86399, L"23小时59分钟59秒"},
      {90000, L"25小时0分钟0秒"},     {2147483647, L"596523小时14分钟7秒"},
      {61.5, L"0小时1分钟1.5秒"},  // a fraction stays in the seconds
      {3600.25, L"1小时0分钟0.25秒"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cPrecTimer::FormatDateTimeEx(c.seconds), c.text) << c.seconds;
}

// Milliseconds are rounded to a whole number first and then cut to seconds: 999.5 becomes 1000 and
// gives 1 second, while 1999 still gives 1.
TEST(DurationTextTest, MillisecondsDropTheirFraction) {
  struct Case {
    double ms;
    const wchar_t* text;
  } cases[] = {
      {0, L"0小时0分钟0秒"},
      {999, L"0小时0分钟0秒"},
      {1500, L"0小时0分钟1秒"},
      {1999, L"0小时0分钟1秒"},
      {60000, L"0小时1分钟0秒"},
      {3725000, L"1小时2分钟5秒"},
      {2147483647, L"596小时31分钟23秒"},
      {0.5, L"0小时0分钟0秒"},  // halves round to even
      {999.5, L"0小时0分钟1秒"},
  };
  for (const auto& c : cases) EXPECT_EQ(cPrecTimer::FormatDateTime(c.ms), c.text) << c.ms;
}

TEST(DurationTextTest, TotalsBeyondThe32BitRangeAreRefused) {
  EXPECT_EQ(cPrecTimer::FormatDateTime(2147483648.0), L"");
  EXPECT_EQ(cPrecTimer::FormatDateTimeEx(1e12), L"");
  // Non-zero starting values show that a refused call clears its outputs.
  double h = 7, m = 7, s = 7;
  EXPECT_FALSE(cPrecTimer::FormatTime(3e9, h, m, s));
  EXPECT_EQ(h + m + s, 0);
  // 7325999 ms is 7325 whole seconds: 7200 + 120 + 5.
  EXPECT_TRUE(cPrecTimer::FormatTime(7325999, h, m, s));
  EXPECT_EQ(h, 2);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 5);
}

// Numbers carry at most 15 significant digits; 1e15 would need 16 and switches to exponent form.
TEST(DurationTextTest, PlainNumberText) {
  struct Case {
    double v;
    const wchar_t* text;
  } cases[] = {
      {0, L"0"},
      {-0.0, L"0"},
      {7, L"7"},
      {-12, L"-12"},
      {1.5, L"1.5"},
      {0.1, L"0.1"},
      {1.0 / 3, L"0.333333333333333"},
      {123456789012345, L"123456789012345"},
      {1e15, L"1E+15"},
      {2.5e-7, L"2.5E-07"},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_text::PlainNumber(c.v), c.text) << c.v;
}

TEST(DurationTextTest, StopwatchMeasuresMilliseconds) {
  cPrecTimer t;
  ASSERT_TRUE(t.HasCounter());
  EXPECT_GT(t.TicksPerSecond(), 1000);
  t.ResetTimer();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  t.StopTimer();
  EXPECT_GE(t.Elapsed(), 50.0);  // milliseconds, not seconds or ticks
  EXPECT_LT(t.Elapsed(), 30000.0);
  // The bound of 30 seconds above means hours and minutes must both be zero here.
  EXPECT_EQ(t.ToString().substr(0, 6), L"0小时0分钟");
}

}  // namespace
