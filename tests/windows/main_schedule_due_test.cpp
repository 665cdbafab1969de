// The schedule runner's due test over a clock of the test's own: checks a
// minute apart (on time, late, early, across midnight, after a gap), the
// weekday and day-of-month rules, at-start schedules, disabled and
// unreadable schedules.
#include <gtest/gtest.h>

#include "windows/main/schedule_due.h"
#include "windows/main/startup_actions.h"

namespace {

using namespace ScheduleDue;

ScheduleRecord Daily(const wchar_t* time) {
  ScheduleRecord s;
  s.Name = L"每日";
  s.Frequency = 0;
  s.Time = time;
  s.Enabled = 1;
  return s;
}

// How many of the checks at these moments (in order, each window tiled onto
// the previous one) find the schedule due.
int DueCount(const ScheduleRecord& s, std::initializer_list<LocalMs> checks) {
  LocalMs end = -1;
  int due = 0;
  for (LocalMs now : checks) {
    const Window w = NextWindow(end, now);
    end = w.to;
    if (IsDue(s, w, false) == Due::kYes) ++due;
  }
  return due;
}

TEST(ScheduleDue, ChecksAMinuteApartQueueADailyTimeOnce) {
  const ScheduleRecord s = Daily(L"12:30");
  auto at = [](int h, int m, int sec, int ms = 0) { return MomentOf(2026, 12, 14, h, m, sec, ms); };
  struct Case {
    const char* what;
    std::initializer_list<LocalMs> checks;
    int due;
  } cases[] = {
      {"12:29:30 then 12:30:30", {at(12, 29, 30), at(12, 30, 30)}, 1},
      {"12:29:30 alone", {at(12, 29, 30)}, 1},
      {"12:30:30 alone (first window starts now)", {at(12, 30, 30)}, 0},
      {"12:28:59.9 then 12:30:00.1", {at(12, 28, 59, 900), at(12, 30, 0, 100)}, 1},
      {"exactly 12:29:00 then 12:30:00", {at(12, 29, 0), at(12, 30, 0)}, 1},
      {"exactly 12:30:00 first", {at(12, 30, 0)}, 1},
      {"a late timer: 12:28:10 then 12:30:40", {at(12, 28, 10), at(12, 30, 40)}, 1},
      {"after a gap of 10 minutes it starts afresh", {at(12, 20, 0), at(12, 30, 30)}, 0},
      {"clock set back past it", {at(12, 29, 30), at(12, 0, 0), at(12, 29, 40)}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(DueCount(s, c.checks), c.due) << c.what;
}

TEST(ScheduleDue, DaysWeekdaysAndMonthDays) {
  // 2026-12-13 is a Sunday, 2026-12-14 a Monday.
  EXPECT_EQ(DateOf(MomentOf(2026, 12, 13, 8, 0, 0)).weekday, 7);
  EXPECT_EQ(DateOf(MomentOf(2026, 12, 14, 8, 0, 0)).weekday, 1);
  EXPECT_EQ(DateOf(MomentOf(1969, 12, 31, 23, 0, 0)).day, 31);
  struct Case {
    int32_t frequency;
    const wchar_t* day;
    const wchar_t* time;
    LocalMs now;
    Due due;
  } cases[] = {
      {1, L"7", L"08:00", MomentOf(2026, 12, 13, 7, 59, 30), Due::kYes},
      {1, L"7", L"08:00", MomentOf(2026, 12, 14, 7, 59, 30), Due::kNo},
      {1, L"1", L"08:00", MomentOf(2026, 12, 14, 7, 59, 30), Due::kYes},
      {2, L"14", L"8:00", MomentOf(2026, 12, 14, 7, 59, 30), Due::kYes},
      {2, L"15", L"8:00", MomentOf(2026, 12, 14, 7, 59, 30), Due::kNo},
      // Across midnight: Monday 00:00 falls into Sunday 23:59:30's window.
      {1, L"1", L"00:00", MomentOf(2026, 12, 13, 23, 59, 30), Due::kYes},
      {1, L"7", L"00:00", MomentOf(2026, 12, 13, 23, 59, 30), Due::kNo},
      {0, L"", L"00:00:15", MomentOf(2026, 12, 13, 23, 59, 30), Due::kYes},
      {1, L"x", L"08:00", MomentOf(2026, 12, 13, 7, 59, 30), Due::kUnreadable},
      {0, L"", L"8点", MomentOf(2026, 12, 13, 7, 59, 30), Due::kUnreadable},
      {0, L"", L"25:00", MomentOf(2026, 12, 13, 7, 59, 30), Due::kUnreadable},
      {4, L"", L"08:00", MomentOf(2026, 12, 13, 7, 59, 30), Due::kNo},
  };
  for (const Case& c : cases) {
    ScheduleRecord s = Daily(c.time);
    s.Frequency = c.frequency;
    s.Day = c.day;
    EXPECT_EQ(IsDue(s, NextWindow(-1, c.now), false), c.due)
        << c.frequency << " " << c.now;
  }
}

TEST(ScheduleDue, AtStartAndDisabled) {
  ScheduleRecord s = Daily(L"");
  s.Frequency = 3;
  const Window w = NextWindow(-1, MomentOf(2026, 12, 14, 9, 0, 0));
  EXPECT_EQ(IsDue(s, w, true), Due::kYes);
  EXPECT_EQ(IsDue(s, w, false), Due::kNo);
  s.Enabled = 0;
  EXPECT_EQ(IsDue(s, w, true), Due::kNo);
  ScheduleRecord bad = Daily(L"garbage");
  bad.Enabled = 0;  // a disabled schedule is not read at all
  EXPECT_EQ(IsDue(bad, w, false), Due::kNo);
}

}  // namespace

namespace {

// The database-age question at start-up: exactly UpdateExpireDays old asks,
// a day less does not, 0 days never; a running update, a reload in this run,
// no databases or no readable date ask nothing.
TEST(StartupDatabaseAge, AskedAtExactlyTheExpiryAge) {
  using StartupActions::AsksDatabaseAge;
  using StartupActions::DatabaseAgeFacts;
  auto facts = [](int32_t days, const wchar_t* date) {
    DatabaseAgeFacts f;
    f.expire_days = days;
    f.loaded = true;
    f.update_dates = {date};
    f.year = 2026;
    f.month = 12;
    f.day = 14;
    return f;
  };
  EXPECT_TRUE(AsksDatabaseAge(facts(100, L"2026-09-05")));   // 100 days
  EXPECT_FALSE(AsksDatabaseAge(facts(100, L"2026-09-06")));  // 99 days
  EXPECT_TRUE(AsksDatabaseAge(facts(100, L"2026/9/5 08:00:00")));
  EXPECT_TRUE(AsksDatabaseAge(facts(1, L"2026.12.13")));
  EXPECT_FALSE(AsksDatabaseAge(facts(0, L"2000-01-01")));
  EXPECT_FALSE(AsksDatabaseAge(facts(100, L"")));
  EXPECT_FALSE(AsksDatabaseAge(facts(100, L"2026-02-30")));
  EXPECT_FALSE(AsksDatabaseAge(facts(100, L"昨天")));
  DatabaseAgeFacts f = facts(100, L"2000-01-01");
  f.update_running = true;
  EXPECT_FALSE(AsksDatabaseAge(f));
  f = facts(100, L"2000-01-01");
  f.reloaded = true;
  EXPECT_FALSE(AsksDatabaseAge(f));
  f = facts(100, L"2000-01-01");
  f.loaded = false;
  EXPECT_FALSE(AsksDatabaseAge(f));
  // Across a leap day: 2024-02-28 to 2024-03-01 is two days.
  EXPECT_EQ(StartupActions::DaysSince(L"2024-02-28", 2024, 3, 1), 2);
  EXPECT_EQ(StartupActions::DaysSince(L"2024-02-29", 2024, 3, 1), 1);
}

}  // namespace
