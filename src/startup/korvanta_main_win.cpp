// Korvanta.exe: the entry decides the way the process takes; only an
// interactive start keeps running, in the main window's message loop.
#include <windows.h>

#include "controls/key_filter.h"
#include "startup/program_entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const basDefender::EntryEnd end = basDefender::Main();
  if (!end.running) return end.exitCode;
  // Controls' key filters and dialog navigation come before dispatch.
  return controls::RunMessageLoop();
}
