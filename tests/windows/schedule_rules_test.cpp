// The schedules page's day and time texts and the record indices rows carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/schedule_store.h"
#include "windows/page_parts/record_rows.h"
#include "windows/schedules/schedule_rules.h"

namespace {

// Checks how list positions in the schedule editor turn into stored text and back, and which row
// texts count as record indices. Positions start at 0 while stored days start at 1, and text that
// matches no entry gives -1.
TEST(ScheduleRules, TheTimeListRunsByQuarterHoursWithoutLeadingZeros) {
  const std::vector<std::wstring> times = schedule_rules::TimeEntries();
  ASSERT_EQ(times.size(), 96u);
  EXPECT_EQ(times[0], L"0:00");
  EXPECT_EQ(times[1], L"0:15");
  EXPECT_EQ(times[schedule_rules::kDefaultTimeEntry], L"11:00");
  EXPECT_EQ(times[95], L"23:45");
  // Four entries an hour: 12 * 4 + 2 = 50.
  EXPECT_EQ(schedule_rules::TimeEntry(L"12:30"), 50);
  // Matching is by exact text, so "09:00" fails where "9:00" is listed.
  for (const wchar_t* odd : {L"", L"12:31", L"09:00", L"24:00"})
    EXPECT_EQ(schedule_rules::TimeEntry(odd), -1) << odd;
}

TEST(ScheduleRules, DaysFollowTheFrequencyBothWays) {
  struct Case {
    int32_t frequency;
    int weekday, month_day;
    const wchar_t* day;
  };
  // The frequency picks which position is used: {2, 2, 30} ignores weekday 2 and gives "31".
  const Case cases[] = {{0, 3, 9, L""}, {1, 0, 9, L"1"}, {1, 6, 0, L"7"},
                        {2, 2, 30, L"31"}, {2, 2, 0, L"1"}, {3, 5, 5, L""}};
  for (const Case& c : cases) {
    EXPECT_EQ(schedule_rules::DayText(c.frequency, c.weekday, c.month_day), c.day) << c.frequency;
    if (c.frequency == 1) {
      EXPECT_EQ(schedule_rules::WeekdayEntry(1, c.day), c.weekday);
    }
    if (c.frequency == 2) {
      EXPECT_EQ(schedule_rules::MonthDayEntry(2, c.day), c.month_day);
    }
  }
  EXPECT_EQ(schedule_rules::WeekdayEntry(0, L"9"), 0) << "daily has no weekday";
  for (const wchar_t* bad : {L"0", L"8", L"", L"x", L"-1"})
    EXPECT_EQ(schedule_rules::WeekdayEntry(1, bad), -1) << bad;
  EXPECT_EQ(schedule_rules::MonthDayEntry(2, L"32"), -1);
}

// Erasing from the top leaves the lower indices valid. With 5 records, 9 and -1 are out of range
// and the second 4 is dropped.
TEST(RecordRows, RemovalGoesFromTheHighestIndexAndSkipsWhatNamesNoRecord) {
  EXPECT_EQ(page_parts::RemovalOrder({L"1", L"4", L"2", L"4", L"9", L"", L"x", L"-1"}, 5),
            (std::vector<int32_t>{4, 2, 1}));
  // Eleven digits exceed an int32_t and must give no index.
  EXPECT_FALSE(page_parts::RecordIndex(L"12345678901", 5).has_value());
}

}  // namespace
