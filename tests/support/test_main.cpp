#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "test_watchdog.h"

namespace {

// gtest has read its shard variables (a run split in shards, ctest's
// windows.shard2) by the program's start event. They go then: a test that
// starts this program again with a filter of its own would otherwise run
// only its shard's part of that filter, often nothing.
class ShardVariablesCleared final : public testing::EmptyTestEventListener {
  void OnTestProgramStart(const testing::UnitTest&) override {
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}) {
#ifdef _WIN32
      _putenv_s(name, "");  // empty removes it, from the process's block too
#else
      unsetenv(name);
#endif
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new ShardVariablesCleared);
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
