#include "foundation/cpu.h"

namespace cpu_platform {

int PumpMessages(int) {
  // No message loop here; a short busy pass keeps the measured interval long
  // enough to give a meaningful speed.
  volatile uint32_t sink = 0;
  for (int i = 0; i < 200; ++i) sink = sink + 1;
  return 0;
}

std::wstring GroupSeparator() { return L","; }

}  // namespace cpu_platform
