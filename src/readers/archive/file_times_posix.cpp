/*
 * Reads and sets file times, converting between the system's seconds since 1970 and local
 * wall-clock fields. Both reading functions end in localtime_r and FromTm; the setter goes the
 * other way through ToTimespec and mktime.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "foundation/text_codec.h"
#include "readers/archive/file_times.h"

namespace archive_times {
namespace {

// A backslash is an ordinary file name character on POSIX, so an unconverted path would name a
// different file.
std::string Native(std::wstring_view path) {
  std::wstring p(path);
  for (auto& c : p)
    if (c == L'\\') c = L'/';
  return text::ToUtf8(p);
}

os::LocalTime FromTm(const struct tm& t) {
  os::LocalTime r;
  r.year = t.tm_year + 1900;
  r.month = t.tm_mon + 1;
  r.day = t.tm_mday;
  r.hour = t.tm_hour;
  r.minute = t.tm_min;
  r.second = t.tm_sec;
  return r;
}

timespec ToTimespec(const os::LocalTime& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Negative lets mktime decide whether summer time applies on that date; 0 would move summer
  // times by an hour.
  tm.tm_isdst = -1;
  timespec ts{};
  ts.tv_sec = mktime(&tm);
  return ts;
}

}  // namespace

bool SetLocalFileTimes(std::wstring_view path, const os::LocalTime& /*creation*/,
                       const os::LocalTime& last_write, const os::LocalTime& last_access) {
  // utimensat expects the access time first and the modification time second.
  timespec times[2] = {ToTimespec(last_access), ToTimespec(last_write)};
  return utimensat(AT_FDCWD, Native(path).c_str(), times, 0) == 0;
}

std::optional<os::LocalTime> LocalLastWriteTime(std::wstring_view path) {
  struct stat st {};
  if (stat(Native(path).c_str(), &st) != 0) return std::nullopt;
  struct tm tm {};
  time_t t = st.st_mtime;
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return FromTm(tm);
}

std::optional<os::LocalTime> UnixSecondsToLocal(int64_t seconds) {
  struct tm tm {};
  time_t t = static_cast<time_t>(seconds);
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return FromTm(tm);
}

}  // namespace archive_times
