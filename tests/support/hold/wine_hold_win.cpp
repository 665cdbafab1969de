// Holds Wine's desktop for a test run. Wine starts its desktop and system
// programs on behalf of the first program that needs them, and they keep that
// program's standard handles open while the prefix lives: a test whose output
// pipe they hold looks unfinished to whoever reads it. Started first, with its
// output on a file, this program takes that part; it writes "ready" once the
// desktop stands and then waits (at most the seconds given, 3 hours by
// default) until the run's end kills it.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  unsigned long seconds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
  if (seconds == 0) seconds = 3 * 60 * 60;
  GetDesktopWindow();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
  Sleep(seconds * 1000);
  return 0;
}
