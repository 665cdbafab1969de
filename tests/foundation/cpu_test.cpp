/*
 * Checks cCPU against fixed tables, the host's own account in /proc/cpuinfo, and broad
 * plausibility bounds. HostCpuInfo supplies the expected vendor, family and model, and the
 * identification test is skipped where that account is absent. Raw CpuID registers are decoded
 * here by hand, then compared both with the host and with cCPU's derived answers.
 */
#include "foundation/cpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

// The first processor's entries of the host's /proc/cpuinfo (also readable
// under Wine through its Z: drive): an independent account of the same facts.
std::map<std::string, std::string> HostCpuInfo() {
  std::map<std::string, std::string> info;
  // Files under /proc report no size, so they are read as a stream.
#ifdef _WIN32
  std::ifstream file(text::ToUtf8(testing_support::FromHostPath("/proc/cpuinfo")));
#else
  std::ifstream file("/proc/cpuinfo");
#endif
  if (!file) return {};
  std::istream& in = file;
  // The blank line after the first processor's entries ends the loop, so later processors are not
  // read.
  for (std::string line; std::getline(in, line) && !line.empty();) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon), value = line.substr(colon + 1);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    info.emplace(key, value);
  }
  return info;
}

TEST(CpuTest, ShiftRightIsLogical) {
  // A count of 32 must give 0, although shifting a 32-bit value by 32 is undefined in C++.
  struct Case {
    uint32_t value, count, result;
  } cases[] = {
      {0x80000000u, 31, 1}, {0xFFFFFFFFu, 4, 0x0FFFFFFFu}, {0x00FF0000u, 16, 0xFF}, {5, 0, 5},
      {0xFFFFFFFFu, 32, 0},
  };
  for (auto c : cases) EXPECT_EQ(cCPU::ShiftRight(c.value, c.count), c.result) << c.value;
}

TEST(CpuTest, IdentificationMatchesTheHost) {
  auto host = HostCpuInfo();
  if (!host.count("vendor_id")) GTEST_SKIP() << "no /proc/cpuinfo";
  cCPU cpu;
  uint32_t a, b, c, d;
  cpu.CpuID(0, a, b, c, d);
  char vendor[13] = {};
  // The vendor text lies in EBX, EDX, ECX order, low byte first; the 13th byte stays zero as
  // terminator.
  for (int i = 0; i < 4; ++i) {
    vendor[i] = char(b >> (8 * i));
    vendor[4 + i] = char(d >> (8 * i));
    vendor[8 + i] = char(c >> (8 * i));
  }
  EXPECT_EQ(std::string(vendor), host["vendor_id"]);
  EXPECT_EQ(cpu.HighestLevel(), a & 0xFF);

  cpu.CpuID(1, a, b, c, d);
  // For a = 0x906EA, family is 6 and model 0xE; extended model 9 makes it 0x9E, or 158.
  uint32_t family = (a >> 8) & 0xF, model = (a >> 4) & 0xF;
  if (family == 0xF) family += (a >> 20) & 0xFF;
  if (family >= 6) model |= ((a >> 16) & 0xF) << 4;
  EXPECT_EQ(std::to_string(family), host["cpu family"]);
  EXPECT_EQ(std::to_string(model), host["model"]);

  ASSERT_GT(cpu.HighestLevel(), 0u);
  auto logical = cpu.CpuLogicalCount();
  ASSERT_TRUE(logical.has_value());
  EXPECT_EQ(*logical, (b >> 16) & 0xFF);
}

TEST(CpuTest, ClockSpeedFromTheTimeStampCounter) {
  cCPU cpu;
  uint64_t t1, t2;
  cpu.CpuClk(t1);
  cpu.CpuClk(t2);
  EXPECT_GT(t2, t1);
  uint32_t mhz = cpu.CPUSpeed();
  EXPECT_GT(mhz, 100u);
  EXPECT_LT(mhz, 20000u);
  std::wstring name = cpu.CPUSpeedName();
  EXPECT_EQ(name.substr(name.size() - 4), L" MHz");
}

TEST(CpuTest, SpeedTextGroupsDigits) {
  struct Case {
    uint32_t mhz;
    const wchar_t* sep;
    const wchar_t* text;
  } cases[] = {
      {2394, L",", L"2,394 MHz"},        {999, L",", L"999 MHz"}, {1000, L",", L"1,000 MHz"},
      {1234567, L".", L"1.234.567 MHz"}, {800, L"", L"800 MHz"},  {12345, L"", L"12345 MHz"},
  };
  for (auto c : cases) EXPECT_EQ(cCPU::SpeedText(c.mhz, c.sep), c.text) << c.mhz;
}

}  // namespace
