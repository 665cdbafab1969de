/*
 * Keeps a running budget of bytes written, entries and elapsed time, against limits fixed when
 * Start runs. Start comes first: it sets the limits, clears the totals and takes the start time.
 * The first limit passed is kept as the reason, which makes later charges and time checks return
 * false and which Message turns into text.
 */
#include "scanner/road/scan_budget.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// a * b + c without overflow (saturating at the largest value).
int64_t SaturatedLimit(int64_t size, int64_t factor, int64_t base) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  size = std::max<int64_t>(size, 0);
  factor = std::max<int64_t>(factor, 0);
  base = std::max<int64_t>(base, 0);
  // Dividing first avoids overflow in the product: with factor 10, a size above kMax / 10
  // saturates here.
  if (factor != 0 && size > kMax / factor) return kMax;
  const int64_t scaled = size * factor;
  return scaled > kMax - base ? kMax : scaled + base;
}

}  // namespace

cScanBudget::cScanBudget() : clock_(&SteadyMilliseconds) {}

void cScanBudget::Start(int64_t fileSize, const ScanBudgetLimits& limits) {
  written_limit_ = SaturatedLimit(fileSize, limits.WrittenFactor, limits.WrittenBase);
  entries_limit_ = std::max<int64_t>(limits.Entries, 0);
  // Widened before multiplying, so a large Seconds cannot overflow an int.
  time_limit_ms_ = static_cast<int64_t>(std::max(limits.Seconds, 0)) * 1000;
  written_ = entries_ = 0;
  started_ms_ = clock_();
  spent_ = Reason::kNone;
}

bool cScanBudget::ChargeWritten(int64_t bytes) {
  if (Spent()) return false;
  written_ += std::max<int64_t>(bytes, 0);
  // Reaching the limit exactly still passes: with a limit of 100, a total of 100 returns true and
  // 101 false.
  if (written_ > written_limit_) spent_ = Reason::kWritten;
  return !Spent();
}

bool cScanBudget::ChargeEntries(int64_t count) {
  if (Spent()) return false;
  entries_ += std::max<int64_t>(count, 0);
  if (entries_ > entries_limit_) spent_ = Reason::kEntries;
  return !Spent();
}

bool cScanBudget::CheckTime() {
  if (Spent()) return false;
  if (clock_() - started_ms_ > time_limit_ms_) spent_ = Reason::kTime;
  return !Spent();
}

// The charge that crosses the limit stays counted, so the difference can be negative.
int64_t cScanBudget::WrittenLeft() const { return std::max<int64_t>(written_limit_ - written_, 0); }
int64_t cScanBudget::EntriesLeft() const { return std::max<int64_t>(entries_limit_ - entries_, 0); }

std::wstring cScanBudget::Message() const {
  switch (spent_) {
    case Reason::kWritten:
      return L"解压数据量超过本文件的上限，未完整扫描。";
    case Reason::kEntries:
      return L"内含项目数超过本文件的上限，未完整扫描。";
    case Reason::kTime:
      return L"扫描时间超过本文件的上限，未完整扫描。";
    case Reason::kNone:
      break;
  }
  return L"";
}
