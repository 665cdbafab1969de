// The system's SYSTEMTIME and the engine's broken-down time (Windows builds only).
#pragma once
#include <windows.h>

#include "foundation/os.h"

namespace win {

// Milliseconds are left 0.
inline SYSTEMTIME ToSystemTime(const os::LocalTime& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.year);
  st.wMonth = static_cast<WORD>(t.month);
  st.wDay = static_cast<WORD>(t.day);
  st.wHour = static_cast<WORD>(t.hour);
  st.wMinute = static_cast<WORD>(t.minute);
  st.wSecond = static_cast<WORD>(t.second);
  return st;
}

inline os::LocalTime FromSystemTime(const SYSTEMTIME& st, bool withMilliseconds = true) {
  return {st.wYear,
          st.wMonth,
          st.wDay,
          st.wHour,
          st.wMinute,
          st.wSecond,
          withMilliseconds ? st.wMilliseconds : 0};
}

}  // namespace win
