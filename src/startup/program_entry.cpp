/*
 * Keeps the entry's program-wide state in statics and maps a clock speed to a message-pumping
 * interval. CreateProgramScanner fills the slot that ProgramScanner reads and
 * ReleaseProgramScanner empties; a pointer kept across a release or a second creation dangles.
 */
#include "startup/program_entry.h"

#include <atomic>
#include <memory>

#include "foundation/cpu.h"
#include "scanner/road/threat_scanner.h"

namespace basDefender {
namespace {

std::unique_ptr<cThreatScanner>& ScannerSlot() {
  static std::unique_ptr<cThreatScanner> scanner;
  return scanner;
}

// Measured by a thread of its own after the main window shows.
std::atomic<int32_t> g_do_events_interval{3};

}  // namespace

// Bounds are inclusive: 1301 gives 6, 1302 gives 9, 2500 gives 12 and 2501 gives 15.
int32_t GetDoEventsInterval(int64_t mhz) {
  if (mhz >= 0 && mhz <= 801) return 3;
  if (mhz >= 802 && mhz <= 1301) return 6;
  if (mhz >= 1302 && mhz <= 1701) return 9;
  if (mhz >= 1702 && mhz <= 2500) return 12;
  return 15;  // faster clocks and failed (negative) readings
}

int32_t GetDoEventsInterval() { return GetDoEventsInterval(cCPU().CPUSpeed()); }

// Atomic, so the measuring thread can store while others read; 3 holds until then.
int32_t DoEventsInterval() { return g_do_events_interval; }
void SetDoEventsInterval(int32_t interval) { g_do_events_interval = interval; }

cThreatScanner* ProgramScanner() { return ScannerSlot().get(); }

cThreatScanner& CreateProgramScanner() {
  // The new scanner is built before the old one is destroyed.
  ScannerSlot() = std::make_unique<cThreatScanner>();
  return *ScannerSlot();
}

void ReleaseProgramScanner() { ScannerSlot().reset(); }

std::wstring& AboutText() {
  static std::wstring text;
  return text;
}

std::wstring& CurrentActivity() {
  static std::wstring activity;
  return activity;
}

std::wstring& BrandingFilePath() {
  static std::wstring path;
  return path;
}

bool& IsNT() {
  static bool nt = false;
  return nt;
}

}  // namespace basDefender
