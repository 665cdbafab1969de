// File times for extraction output, with a Win32 side (file_times_win.cpp)
// and a POSIX side (file_times_posix.cpp). Times cross as local wall-clock
// values, as ZIP's DOS times are.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/os.h"

namespace archive_times {

// Sets creation, last-write and last-access times (local) of an existing file.
// False, without an error, when the file cannot be opened or the times set.
// The POSIX side has no creation time and ignores it.
bool SetLocalFileTimes(std::wstring_view path, const os::LocalTime& creation,
                       const os::LocalTime& last_write, const os::LocalTime& last_access);

// The file's last-write time as local wall-clock time.
std::optional<os::LocalTime> LocalLastWriteTime(std::wstring_view path);

// Seconds after 1970-01-01 00:00:00 UTC as local wall-clock time.
std::optional<os::LocalTime> UnixSecondsToLocal(int64_t seconds);

}  // namespace archive_times
