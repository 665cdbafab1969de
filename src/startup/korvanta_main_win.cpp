// Korvanta.exe: the entry decides the way the process takes; only an
// interactive start keeps running, in the main window's message loop.
#include <windows.h>

#include "startup/program_entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const basDefender::EntryEnd end = basDefender::Main();
  if (!end.running) return end.exitCode;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
