/*
 * Ends a test program when one test runs too long. A gtest listener records each test's name and
 * start in a shared state, and a detached thread looks at it once a second under the same mutex.
 * Past the limit the thread names the test, asks for a description of the hang, ends the started
 * processes and exits with code 3. Installing has to come before the tests run.
 */
#include "test_watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Shared with the watching thread, which outlives gtest's listeners at exit:
// never freed.
struct WatchState {
  std::mutex mutex;
  std::string name;
  Clock::time_point started{};
  bool running = false;
  int limit = 0;
};

void Watch(WatchState* state) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::string name;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // The limit holds for each test, not for the whole run, and time between tests does not
      // count. With one look a second, a limit of 300 s trips up to about a second late.
      if (!state->running || Clock::now() - state->started < std::chrono::seconds(state->limit))
        continue;
      name = state->name;
    }
    std::fprintf(stderr, "\n[watchdog] %s has run for more than %d s: ending the test program\n",
                 name.c_str(), state->limit);
    std::fflush(stderr);
    // The description may hang on what hung the test (a lock the hung thread
    // holds): it gets 20 s, then the program ends all the same.
    auto described = std::make_shared<std::atomic<bool>>(false);
    // The thread shares ownership of the flag, since it may still be running when the wait below
    // (200 times 100 ms) gives up.
    std::thread([described] {
      DescribeHang();
      described->store(true);
    }).detach();
    for (int i = 0; i < 200 && !described->load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!described->load()) std::fprintf(stderr, "[watchdog] (the description hung too)\n");
    std::fflush(stderr);
    std::fflush(stdout);
    EndStartedProcesses();
    // Skips destructors and exit handlers, which could wait on the hung thread; hence the flushes
    // by hand above.
    std::_Exit(3);
  }
}

class Watchdog : public testing::EmptyTestEventListener {
 public:
  explicit Watchdog(WatchState* state) : state_(state) {}
  void OnTestStart(const testing::TestInfo& info) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->name = std::string(info.test_suite_name()) + "." + info.name();
    state_->started = Clock::now();
    state_->running = true;
  }
  void OnTestEnd(const testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->running = false;
  }

 private:
  WatchState* state_;
};

}  // namespace

void InstallTestWatchdog() {
  int limit = 300;
  if (const char* text = std::getenv("KORVANTA_TEST_LIMIT")) limit = std::atoi(text);
  // Zero or less turns the watchdog off, and so does text that is no number, which atoi reads as
  // 0.
  if (limit <= 0) return;
  GatherStartedProcesses();
  static WatchState* state = new WatchState;
  // Set before the thread starts and not changed afterwards, so Watch may read it without the
  // lock.
  state->limit = limit;
  std::thread(Watch, state).detach();
  // gtest owns the listener from here on.
  testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(state));
}

#ifndef _WIN32
void GatherStartedProcesses() {}
void EndStartedProcesses() {}
void DescribeHang() {}
#endif

}  // namespace testing_support
