#include <gtest/gtest.h>

#include <fstream>

#include "foundation/memory.h"
#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

// MemTotal in KB from the host's /proc/meminfo, which Wine reports from.
int64_t HostMemTotalKb() {
  // Files under /proc report no size, so they are read as a stream.
#ifdef _WIN32
  std::ifstream file(text::ToUtf8(testing_support::FromHostPath("/proc/meminfo")));
#else
  std::ifstream file("/proc/meminfo");
#endif
  if (!file) return {};
  std::istream& in = file;
  for (std::string key; in >> key;) {
    int64_t value = 0;
    in >> value;
    if (key == "MemTotal:") return value;
    in.ignore(1 << 10, '\n');
  }
  return 0;
}

TEST(MemoryTest, FiguresAreKilobytesBeyondTwoGigabytes) {
  cMemory m;
  const int64_t host = HostMemTotalKb();
  ASSERT_GT(host, 0);
  // Within a few per cent of the host's figure (memory hot-plugged into a
  // container may differ slightly), and never folded into 32 bits.
  EXPECT_NEAR(double(m.MemoryTotal()), double(host), host * 0.05);
  EXPECT_GT(m.MemoryFree(), 0);
  EXPECT_LE(m.MemoryFree(), m.MemoryTotal());
  EXPECT_GT(m.VirtualMemoryFree(), 0);
  EXPECT_LE(m.VirtualMemoryFree(), m.VirtualMemoryTotal());
#ifdef _WIN64
  EXPECT_GT(m.VirtualMemoryTotal(), int64_t(4) << 20);  // more than 4 GiB of address space
#endif
}

}  // namespace
