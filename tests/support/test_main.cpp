#include <gtest/gtest.h>

#include "test_watchdog.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing_support::InstallTestWatchdog();
  return RUN_ALL_TESTS();
}
