// A test program that hangs is ended with the name of the test that hung,
// instead of sitting until the runner's time-out with nothing said.
#pragma once

namespace testing_support {

// Adds the watchdog to gtest's listeners. A test running longer than
// KORVANTA_TEST_LIMIT seconds (default 300; 0 turns it off) ends the program.
void InstallTestWatchdog();

// Makes the processes this program starts, and theirs, end with it (on
// Windows: a job of this program's own that ends its processes when the
// program ends, watchdog or not): a program copy a hung test started would
// otherwise live on holding the runner's output, so the run waited on it
// instead of failing. Called by InstallTestWatchdog.
void GatherStartedProcesses();

// Says, before the watchdog ends the program, that the processes it started
// end with it (nothing where none were gathered).
void EndStartedProcesses();

// What the platform can add about the hang (on Windows: the visible windows
// of every process, which shows a stuck dialog or menu). Written to stderr.
void DescribeHang();

}  // namespace testing_support
