// cShellWait: starts a program from a command line and can wait until it ends.
// The interval argument is only a wait flag (non-zero: wait without time limit).
#pragma once
#include <cstdint>
#include <string_view>

// Starts a command line without waiting; show is a ShowWindow command. False
// (logged with tag) when it cannot be started.
bool StartCommandLine(std::wstring_view commandLine, int show, std::wstring_view tag);

class cShellWait {
 public:
  // Starts with a hidden window or a normal window with focus. True when the
  // process handle closed cleanly at the end; false (logged) when the command
  // cannot be started.
  bool ExecuteProgramEx(std::wstring_view program, int32_t interval, bool hide_window);
  // Starts with default start-up settings, inheriting handles. True when the
  // process handle closed cleanly; false when the command cannot be started.
  bool ExecuteProgram(std::wstring_view program, int32_t interval);
};
