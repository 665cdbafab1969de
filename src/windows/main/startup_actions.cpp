/*
 * Holds the decisions of program start as plain functions: they take facts and return texts or
 * flags, and leave showing, saving and deleting to the caller. RecoveryQuestion words the question
 * about a file that broke the last operation, and RecoveryAnswer turns the reply into effects. The
 * donation and database-age tests work on counts and dates passed in, so no clock is read here.
 */
#include "windows/main/startup_actions.h"

#include "foundation/program_title.h"
#include "windows/main/schedule_due.h"

namespace StartupActions {

namespace {
const std::wstring kTitle = kProgramTitle;
}

RecoveryTexts RecoveryQuestion(LastFileKind kind, const std::wstring& file) {
  RecoveryTexts t;
  if (kind == LastFileKind::Defend) {
    t.balloon = kTitle + L"已经自动忽略上次处理遇到的异常文件：" + file;
    t.title = L"上次操作错误处理";
    t.text = kTitle + L"检测到您在最近的一次处理威胁的时候遇到错误。\r\n\r\n"
                      L"是否处理您遇到错误的文件？“是”删除文件，“否”上报，“取消”不操作。\r\n\r\n" +
             file;
  } else {
    t.balloon = kTitle + L"已经自动忽略上次扫描遇到的异常文件：" + file;
    t.title = L"上次扫描错误处理";
    t.text = kTitle + L"检测到您在最近的一次扫描文件的时候遇到错误。\r\n\r\n"
                      L"是否临时停用PE数据流扫描/启发式扫描？“是”停用并上报，“否”上报您遇到错误的文件，“取消”不操作。\r\n\r\n" +
             file;
  }
  return t;
}

RecoveryEffect RecoveryAnswer(LastFileKind kind, int32_t answer) {
  RecoveryEffect e;
  // 6 and 7 are the Win32 IDYES and IDNO; with another answer, such as cancel, nothing is set.
  if (answer == 6) {
    if (kind == LastFileKind::Defend) {
      e.delete_at_restart = true;
    } else {
      e.scanner_fallback = true;
      e.report = true;
    }
  } else if (answer == 7) {
    e.report = true;
  }
  return e;
}

DonateAtStart DonateAtStartup(int32_t usage_times, int32_t show_donate, int32_t next_donate) {
  DonateAtStart d;
  if (usage_times < 2 || show_donate != 1) return d;
  int32_t next = next_donate;
  // Zero means no count is planned yet: at usage 2 the value 8 is to be written and nothing shows;
  // the start with usage 8 then shows it.
  if (next == 0) {
    next = NextDonateAfter(usage_times);
    d.write_next = true;
    d.next = next;
  }
  d.show = next == usage_times;
  return d;
}

int32_t NextDonateAfter(int32_t usage_times) { return usage_times + 6; }

std::optional<int64_t> DaysSince(const std::wstring& date_text, int32_t year, int32_t month,
                                 int32_t day) {
  int32_t parts[3] = {0, 0, 0};
  size_t at = 0;
  while (at < date_text.size() && date_text[at] == L' ') ++at;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= date_text.size() || (date_text[at] != L'-' && date_text[at] != L'/' && date_text[at] != L'.'))
        return std::nullopt;
      ++at;
    }
    const size_t start = at;
    // The limit of four digits prevents overflow; a fifth digit fails the separator or end test.
    while (at < date_text.size() && at - start < 4 && date_text[at] >= L'0' && date_text[at] <= L'9')
      parts[i] = parts[i] * 10 + (date_text[at++] - L'0');
    if (at == start) return std::nullopt;
  }
  if (at < date_text.size() && date_text[at] != L' ' && date_text[at] != L'T') return std::nullopt;
  const int32_t y = parts[0], m = parts[1], d = parts[2];
  static constexpr int32_t kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // kDays allows 29 days in February, so the leap test must refuse 29 February in other years.
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap))
    return std::nullopt;
  const int64_t day_ms = 24LL * 3600 * 1000;
  // Both moments are midnights, so the division is exact; a date in the future gives a negative
  // age.
  return (ScheduleDue::MomentOf(year, month, day, 0, 0, 0) - ScheduleDue::MomentOf(y, m, d, 0, 0, 0)) /
         day_ms;
}

bool AsksDatabaseAge(const DatabaseAgeFacts& f) {
  if (f.expire_days < 1 || f.update_running || f.reloaded || !f.loaded) return false;
  for (const std::wstring& date : f.update_dates) {
    const std::optional<int64_t> age = DaysSince(date, f.year, f.month, f.day);
    // One old date is enough, and unreadable ones are passed over. With expire_days 7, an age of 7
    // asks and 6 does not.
    if (age && *age >= f.expire_days) return true;
  }
  return false;
}

}  // namespace StartupActions
