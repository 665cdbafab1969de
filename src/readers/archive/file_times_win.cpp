/*
 * Reads and sets file times through Win32 handles, with FILETIME in UTC as the form on the file's
 * side. Values going out pass through ToUtcFileTime, while both reading functions share
 * FromUtcFileTime. A failed conversion or system call ends in false or an empty optional.
 */
#include <windows.h>

#include <string>

#include "foundation/system_time.h"
#include "readers/archive/file_times.h"

namespace archive_times {
namespace {

bool ToUtcFileTime(const os::LocalTime& t, FILETIME& out) {
  const SYSTEMTIME st = win::ToSystemTime(t);
  FILETIME local{};
  if (!SystemTimeToFileTime(&st, &local)) return false;
  return LocalFileTimeToFileTime(&local, &out) != FALSE;
}

std::optional<os::LocalTime> FromUtcFileTime(const FILETIME& utc) {
  FILETIME local{};
  SYSTEMTIME st{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
    return std::nullopt;
  return win::FromSystemTime(st, false);
}

}  // namespace

bool SetLocalFileTimes(std::wstring_view path, const os::LocalTime& creation,
                       const os::LocalTime& last_write, const os::LocalTime& last_access) {
  FILETIME c{}, w{}, a{};
  // All three times are converted before the file is opened, so an impossible date leaves the file
  // untouched.
  if (!ToUtcFileTime(creation, c) || !ToUtcFileTime(last_write, w) ||
      !ToUtcFileTime(last_access, a))
    return false;
  std::wstring p(path);
  HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // SetFileTime takes creation, access, write, which is not this function's parameter order.
  BOOL ok = SetFileTime(h, &c, &a, &w);
  CloseHandle(h);
  return ok != FALSE;
}

std::optional<os::LocalTime> LocalLastWriteTime(std::wstring_view path) {
  std::wstring p(path);
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  FILETIME w{};
  BOOL ok = GetFileTime(h, nullptr, nullptr, &w);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return FromUtcFileTime(w);
}

std::optional<os::LocalTime> UnixSecondsToLocal(int64_t seconds) {
  // 100-ns intervals from 1601 to 1970.
  constexpr int64_t kEpochDelta = 116444736000000000LL;
  // The lower bound is 1601-01-01, where v becomes exactly 0; anything earlier would wrap in the
  // unsigned cast. The upper bound keeps the product at 9.0e18, and with the delta about 9.12e18,
  // below the int64_t limit of about 9.22e18.
  if (seconds < -11644473600LL || seconds > 900000000000LL) return std::nullopt;
  uint64_t v = static_cast<uint64_t>(seconds * 10000000LL + kEpochDelta);
  FILETIME utc{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
  return FromUtcFileTime(utc);
}

}  // namespace archive_times
