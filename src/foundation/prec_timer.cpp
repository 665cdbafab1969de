/*
 * Takes two raw counter readings and turns their difference into milliseconds; a frequency of 0,
 * set when there is no counter, makes both result methods log and give a neutral value.
 */
#include "foundation/prec_timer.h"

#include "foundation/error_log.h"

cPrecTimer::cPrecTimer() {
  has_counter_ = prec_counter::Frequency(frequency_) && frequency_ > 0;
  if (!has_counter_) frequency_ = 0;
}

void cPrecTimer::ResetTimer() { start_ = prec_counter::Now(); }

void cPrecTimer::StopTimer() { stop_ = prec_counter::Now(); }

double cPrecTimer::Elapsed() const {
  if (frequency_ == 0) {
    errors::SetError(errors::kOverflow, L"no performance counter");
    basCoreEngine::WriteErrorLog(L"(PrecTimer.Elapsed)");
    return 0;
  }
  // With 10,000,000 ticks per second, a difference of 25,000 ticks gives 2.5 ms.
  return double(stop_ - start_) / double(frequency_) * 1000.0;
}

std::wstring cPrecTimer::ToString() const {
  if (frequency_ == 0) {
    errors::SetError(errors::kOverflow, L"no performance counter");
    basCoreEngine::WriteErrorLog(L"(PrecTimer.ToString)");
    return {};
  }
  return FormatDateTime(Elapsed());
}
