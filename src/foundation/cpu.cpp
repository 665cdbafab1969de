/*
 * Reads the processor's identification levels into a table and measures its clock speed by
 * comparing two counters. The constructor fills the table and fetches the counter frequency, on
 * which the later answers depend. CPUSpeed runs the message pump between BenchStart and BenchStop,
 * then divides time-stamp cycles by elapsed seconds. On processors other than x86, the cycle
 * counter and the table stay at zero.
 */
#include "foundation/cpu.h"

#include <cmath>

#include "foundation/prec_timer.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define KORVANTA_X86 1
#endif

cCPU::cCPU() {
  Refresh(true);
  if (!prec_counter::Frequency(frequency_)) frequency_ = 0;
}

void cCPU::CpuClk(uint64_t& counter) const {
#ifdef KORVANTA_X86
  counter = __rdtsc();
#else
  counter = 0;
#endif
}

void cCPU::CpuID(uint32_t level, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) const {
  eax = ebx = ecx = edx = 0;
#ifdef KORVANTA_X86
  // __get_cpuid_max answers 0 when the identification flag cannot be toggled.
  if (__get_cpuid_max(0, nullptr) == 0) return;
  unsigned a, b, c, d;
  __cpuid_count(level, 0, a, b, c, d);
  eax = a;
  ebx = b;
  ecx = c;
  edx = d;
#else
  (void)level;
#endif
}

uint32_t cCPU::ShiftRight(uint32_t value, uint32_t count) {
  // Shifting a 32-bit value by 32 or more is undefined in C++, so those counts are answered here.
  return count >= 32 ? 0 : value >> count;
}

void cCPU::Refresh(bool reread) {
  if (reread)
    for (uint32_t level = 0; level < 4; ++level)
      CpuID(level, id_[level][0], id_[level][1], id_[level][2], id_[level][3]);
  highest_level_ = id_[0][0] & 0xFF;
}

void cCPU::BenchStart() {
  bench_counter_ = prec_counter::Now();
  CpuClk(bench_clock_);
}

void cCPU::BenchStop(double& seconds, uint64_t& cycles) {
  int64_t counter = prec_counter::Now();
  uint64_t clock;
  CpuClk(clock);
  seconds = frequency_ > 0 ? double(counter - bench_counter_) / double(frequency_) : 0;
  cycles = clock - bench_clock_;
}

std::optional<uint32_t> cCPU::CpuLogicalCount() const {
  if (highest_level_ == 0) return std::nullopt;
  // For example, an EBX of 0x00100800 shifted right by 16 is 0x10, which means 16.
  return ShiftRight(id_[1][1], 16) & 0xFF;
}

uint32_t cCPU::CPUSpeed() {
  BenchStart();
  for (int i = 0; i <= 20000; ++i) cpu_platform::PumpMessages();
  double seconds;
  uint64_t cycles;
  BenchStop(seconds, cycles);
  // BenchStop reports 0 seconds when there is no counter frequency, so this also prevents a
  // division by zero.
  if (seconds <= 0) return 0;
  double mhz = std::nearbyint(double(cycles) / seconds / 1e6);
  return mhz > 4294967295.0 ? 0 : uint32_t(mhz);
}

std::wstring cCPU::CPUSpeedName() { return SpeedText(CPUSpeed(), cpu_platform::GroupSeparator()); }

std::wstring cCPU::SpeedText(uint32_t mhz, std::wstring_view group_separator) {
  std::wstring digits = std::to_wstring(mhz), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in wherever a multiple of three digits remains: in 2394 that is before the
    // 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += group_separator;
    out += digits[i];
  }
  return out + L" MHz";
}
