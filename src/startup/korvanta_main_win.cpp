// Korvanta.exe: the entry decides the way the process takes; only an
// interactive start keeps running, in the main window's message loop.
#include <windows.h>
// after windows.h
#include <ole2.h>

#include "controls/edit/key_filter.h"
#include "foundation/message_step.h"
#include "startup/program_entry.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Work that pumps messages (a scan, an update, the start-up) hands each
  // through the main loop's own steps, so keys act alike.
  cpu_platform::SetMessageStep(controls::ProcessMessage);
  // The windows' drop targets and the clipboard's data objects need OLE on
  // this thread (RegisterDragDrop refuses a thread without it).
  const bool ole = SUCCEEDED(OleInitialize(nullptr));
  const basDefender::EntryEnd end = basDefender::Main();
  int code = end.exitCode;
  // Controls' key filters and dialog navigation come before dispatch.
  if (end.running) code = controls::RunMessageLoop();
  if (ole) OleUninitialize();
  return code;
}
