// cCPU: processor facts through compiler intrinsics (identification
// instruction, time-stamp counter), the logical processor count and a
// measured clock speed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class cCPU {
 public:
  cCPU();  // reads the identification levels 0 to 3 and the counter frequency

  // The processor's time-stamp counter.
  void CpuClk(uint64_t& counter) const;
  // The identification instruction for a level; all 0 when the processor has none.
  void CpuID(uint32_t level, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) const;
  // Logical shift: zeros enter from the left (0x80000000 >> 31 is 1).
  static uint32_t ShiftRight(uint32_t value, uint32_t count);
  void BenchStart();
  // Seconds by the performance counter and time-stamp cycles since BenchStart.
  void BenchStop(double& seconds, uint64_t& cycles);
  // Logical processors per package (level 1 EBX bits 16-23); empty when the
  // highest identification level is 0.
  std::optional<uint32_t> CpuLogicalCount() const;
  // Clock speed in MHz measured over 20,001 passes of the message loop.
  uint32_t CPUSpeed();
  // CPUSpeed with digit grouping and " MHz" ("2,394 MHz").
  std::wstring CPUSpeedName();
  // With reread, runs the identification levels 0 to 3 into the table; then
  // takes the highest level from level 0.
  void Refresh(bool reread);

  uint32_t HighestLevel() const { return highest_level_; }
  // MHz as text with the given group separator, no decimals, then " MHz".
  static std::wstring SpeedText(uint32_t mhz, std::wstring_view group_separator);

 private:
  uint32_t id_[4][4] = {};  // levels 0..3 x EAX, EBX, ECX, EDX
  uint32_t highest_level_ = 0;
  int64_t frequency_ = 0;
  int64_t bench_counter_ = 0;
  uint64_t bench_clock_ = 0;
};

namespace cpu_platform {
// What PumpMessages answers when it took out the thread's WM_QUIT.
inline constexpr int kQuitTaken = -1;
// The program's one pump, for work that lets the windows answer while it goes
// on: runs the messages waiting for the thread, at most `most`, each through
// the step the program set (foundation/message_step.h), so the keys act as in
// the main loop. A WM_QUIT it takes out is posted again for the loop that owns
// it and ends the run. Answers how many messages ran, or kQuitTaken. POSIX
// has no loop to run.
int PumpMessages(int most = INT32_MAX);
// The user's digit group separator.
std::wstring GroupSeparator();
}  // namespace cpu_platform
