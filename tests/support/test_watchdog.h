// A test program that hangs is ended with the name of the test that hung,
// instead of sitting until the runner's time-out with nothing said.
#pragma once

namespace testing_support {

// Adds the watchdog to gtest's listeners. A test running longer than
// KORVANTA_TEST_LIMIT seconds (default 300; 0 turns it off) ends the program.
void InstallTestWatchdog();

// What the platform can add about the hang (on Windows: the visible windows
// of every process, which shows a stuck dialog or menu). Written to stderr.
void DescribeHang();

}  // namespace testing_support
