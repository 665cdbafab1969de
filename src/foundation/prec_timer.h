// cPrecTimer: a stopwatch on the high-resolution performance counter, and the
// split of a duration into hours, minutes and seconds written as Chinese
// duration text ("1小时2分钟5秒").
//
// Usual order: ResetTimer, the timed work, StopTimer, then Elapsed or ToString.
#pragma once
#include <cstdint>
#include <string>

class cPrecTimer {
 public:
  cPrecTimer();  // reads the counter frequency once

  bool HasCounter() const { return has_counter_; }
  int64_t TicksPerSecond() const { return frequency_; }
  void ResetTimer();
  void StopTimer();
  // Milliseconds between the last ResetTimer and the last StopTimer; 0 (logged)
  // when there is no counter.
  double Elapsed() const;
  // FormatDateTime of Elapsed.
  std::wstring ToString() const;

  // Whole seconds of a count of milliseconds split as FormatTimeEx does. False
  // (all outputs 0, logged) when the rounded total leaves the 32-bit range.
  static bool FormatTime(double milliseconds, double& hours, double& minutes, double& seconds);
  // Hours and minutes are whole; a fraction of the total stays in the seconds.
  // Hours are not folded into days. False (outputs 0, logged) outside the 32-bit range.
  static bool FormatTimeEx(double total_seconds, double& hours, double& minutes, double& seconds);
  // "<h>小时<m>分钟<s>秒" of whole seconds of a count of milliseconds (1,999 ms
  // give 0小时0分钟1秒); empty (logged) outside the 32-bit range.
  static std::wstring FormatDateTime(double milliseconds);
  static std::wstring FormatDateTimeEx(double total_seconds);

 private:
  bool has_counter_ = false;
  int64_t frequency_ = 0;
  int64_t start_ = 0;
  int64_t stop_ = 0;
};

namespace prec_counter {
// The platform's high-resolution counter (Win32 side and POSIX side).
bool Frequency(int64_t& ticks_per_second);
int64_t Now();
}  // namespace prec_counter

namespace duration_text {
// A number as plain decimal text: shortest form of up to 15 significant digits,
// no group separators, a decimal point only when there is a fraction.
std::wstring PlainNumber(double v);
}  // namespace duration_text
