#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "test_watchdog.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::InstallTestWatchdog();
  const int result = RUN_ALL_TESTS();
#ifdef _WIN32
  // The Windows test programs end here, without the program-wide objects'
  // destructors: the tests leave windows of many kinds in those objects, and
  // ending them after the window system's own per-thread state is gone
  // proves nothing of the program, whose own end its program tests check.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(result);
#else
  return result;  // the native run's leak check comes after main
#endif
}
