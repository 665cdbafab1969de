#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundation/error_log.h"

namespace {

std::atomic<int> g_ended{0};
std::atomic<int> g_spoilt{0};

// A thread-local object that checks, as its thread ends, that its own memory
// is still its own.
struct Probe {
  static constexpr unsigned kMark = 0x6B766E74;
  unsigned head = kMark;
  std::wstring text = std::wstring(300, L'k');
  unsigned tail = kMark;
  ~Probe() {
    if (head != kMark || tail != kMark || text != std::wstring(300, L'k')) ++g_spoilt;
    ++g_ended;
  }
};

thread_local Probe t_probe;

// Threads end here all the time: a scan's workers, a COM call's pool threads.
// Each thread-local object's destructor must run while its memory is still
// there (freed first, the destructors spoilt the heap and ended programs).
TEST(ThreadExit, ThreadLocalObjectsAreWholeWhenTheirThreadEnds) {
  constexpr int kRounds = 100, kThreads = 8;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([] {
        t_probe.text[0] = L'k';
        // The engine's own per-thread state, as any engine call leaves it.
        errors::SetError(errors::kPathAccess, std::wstring(200, L'e'));
        std::vector<char> reuse(512, 1);  // takes freed memory, as a busy heap does
      });
    for (std::thread& t : threads) t.join();
  }
  EXPECT_EQ(g_ended.load(), kRounds * kThreads);
  EXPECT_EQ(g_spoilt.load(), 0);
}

}  // namespace
