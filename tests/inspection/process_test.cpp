/*
 * Checks the text helpers of cProcess and the counter table behind its CPU figures without reading
 * real performance data. The helpers are called as static functions over tables of cases. The
 * counter tests create a FakePdh, share it with the object under test, and then read the paths
 * that reached it or plant the values it will hand back. The fake derives counter handles from the
 * number of paths accepted so far, so a test can work out the key for a planted value. A counter
 * has to be added before its value is planted and read, because its row and handle come from the
 * order of adding.
 */
#include "inspection/process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A counter query in memory: paths are valid when listed, values are set by the test.
class FakePdh : public IPdhApi {
 public:
  std::vector<std::wstring> valid;  // empty: every path validates
  // Accepted paths in the order they came. Removing a counter does not shorten this list, so a
  // handle is not given out twice.
  std::vector<std::wstring> added;
  // Keyed by the handle AddCounter gave out. A handle with no entry here stands for a counter that
  // has no value yet.
  std::map<uintptr_t, PdhFormattedValue> values;
  int collects = 0;
  int32_t refuse_status = 0;  // AddCounter's status when not 0

  int32_t OpenQuery(uintptr_t& q) override {
    q = 77;
    return 0;
  }
  int32_t CloseQuery(uintptr_t) override { return 0; }
  int32_t ValidatePath(const std::wstring& p) override {
    if (valid.empty()) return 0;
    for (auto& v : valid)
      if (v == p) return 0;
    // The cast keeps the top bit, so the status is negative as an int32_t. The comparison above is
    // exact, case included.
    return static_cast<int32_t>(0xC0000BC0);
  }
  int32_t AddCounter(uintptr_t, const std::wstring& p, uintptr_t& c) override {
    // Refusing before the push keeps the path out of added and leaves the handle numbering where
    // it was.
    if (refuse_status) return refuse_status;
    added.push_back(p);
    // The size is taken after the push, so the first counter gets 1001 and the second 1002.
    c = 1000 + added.size();
    return 0;
  }
  int32_t RemoveCounter(uintptr_t c) override {
    values.erase(c);
    return 0;
  }
  int32_t CollectQueryData(uintptr_t) override {
    ++collects;
    return 0;
  }
  int32_t GetFormattedValue(uintptr_t c, PdhFormattedValue& v) override {
    auto it = values.find(c);
    // v is left untouched on this path, so a caller has to look at the status before using it.
    if (it == values.end()) return static_cast<int32_t>(0x800007D2);
    v = it->second;
    return 0;
  }
  int32_t LookupPerfNameByIndex(uint32_t i, std::wstring& name) override {
    name = i == 230 ? L"Process" : i == 6 ? L"% Processor Time" : L"?";
    return 0;
  }
};

// In the FormatValue cases further down, 0x20000000 goes with the "%" ending and 0x10000 with
// decimal output.
constexpr uint32_t kPercentDecimal = 0x20000000 | 0x10000 | 0x400;

// The result is a zero-based index, -1 for no match and -2 for a null array. Both spellings of
// beta are in the list, so the mode shows in the answer: comparing whole entries finds index 3,
// while searching inside the text stops earlier, at the path in index 1.
TEST(ArraySearch, FindsTheFirstMatchOrSaysWhy) {
  std::vector<std::wstring> arr = {L"Alpha.exe", L"C:\\Tools\\beta.EXE", L"gamma", L"beta.exe"};
  struct Case {
    const std::vector<std::wstring>* arr;
    std::wstring find;
    bool exact, partial;
    int32_t want;
  } cases[] = {
      {&arr, L"Alpha.exe", true, false, 0},
      {&arr, L"alpha.exe", true, false, -1},  // exact keeps case
      {&arr, L"ALPHA.EXE", false, false, 0},  // plain equality folds case
      {&arr, L"beta.exe", false, false, 3},
      {&arr, L"BETA", false, true, 1},        // partial: anywhere in the text
      {&arr, L"t??ls\\b*.exe", false, true, 1},  // wildcards inside the text act
      {&arr, L"delta", false, true, -1},
      {&arr, L"gamma", true, true, 2},  // exact wins over partial
      {nullptr, L"gamma", false, false, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cProcess::ArraySearch(c.arr, c.find, c.exact, c.partial), c.want) << c.find;
}

TEST(ConvertHex, EightUpperCaseDigits) {
  EXPECT_EQ(cProcess::ConvertHex(255), L"0x000000FF");
  EXPECT_EQ(cProcess::ConvertHex(-1), L"0xFFFFFFFF");
  EXPECT_EQ(cProcess::ConvertHex(0x140000000LL), L"0x40000000");  // low 32 bits
  EXPECT_EQ(cProcess::ConvertHex(std::wstring(L"255")), L"0x000000FF");
  EXPECT_EQ(cProcess::ConvertHex(std::wstring(L"&HFF")), L"0x000000FF");
  EXPECT_EQ(cProcess::ConvertHex(std::wstring(L"abc")), L"0x00000000");
  // Text beyond the 32-bit range gives zero, unlike the number 0x140000000 above, which loses its
  // high bits and keeps the rest.
  EXPECT_EQ(cProcess::ConvertHex(std::wstring(L"99999999999")), L"0x00000000");
}

// Covers quoted and bare program paths. In the third case the file name is four characters longer
// than the path in the command line, so counting its full length would eat into "sleep x". In the
// last case the command line is shorter than the file name and must give empty text.
TEST(ShortCommandLine, ArgumentsAfterTheProgram) {
  struct Case {
    std::wstring full, file, want;
  } cases[] = {
      {L"\"C:\\a b\\p.exe\" sleep \"arg 2\"", L"C:\\a b\\p.exe", L"sleep \"arg 2\""},
      {L"C:\\ab\\p.exe sleep x", L"C:\\ab\\p.exe", L"sleep x"},
      {L"C:\\ab\\p.exe sleep x", L"\\??\\C:\\ab\\p.exe", L"sleep x"},  // prefix not counted
      {L"\"C:\\ab\\p.exe\"", L"C:\\ab\\p.exe", L""},
      {L"p", L"C:\\ab\\p.exe", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(cProcess::ShortCommandLine(c.full, c.file), c.want);
}

TEST(ProcessMatches, BaseNameOnlyWhenOneSideHasAFolder) {
  cProcessInfo p;
  p.strFileName = L"C:\\Windows\\System32\\svchost.exe";
  p.strBaseName = L"svchost.exe";
  EXPECT_TRUE(cProcess::ProcessMatches(p, L"SVCHOST.exe"));
  EXPECT_TRUE(cProcess::ProcessMatches(p, L"c:\\windows\\system32\\svchost.EXE"));
  // The base name agrees, but a folder was given, so the whole path decides.
  EXPECT_FALSE(cProcess::ProcessMatches(p, L"D:\\svchost.exe"));
  EXPECT_FALSE(cProcess::ProcessMatches(p, L"svchost"));
  cProcessInfo bare;  // no folder on either side: the whole names
  bare.strFileName = L"System";
  EXPECT_TRUE(cProcess::ProcessMatches(bare, L"system"));
}

// The first process of a name has no suffix and the next ones get #1, #2 and so on. Upper and
// lower case count as one name, yet each path keeps the spelling it was given: SVCHOST.EXE is the
// second svchost and becomes SVCHOST#1.
TEST(CpuCounters, InstancesNumberProcessesOfOneName) {
  auto pdh = std::make_shared<FakePdh>();
  cProcess process(pdh);
  process.StartCpuCounters();
  EXPECT_EQ(process.AddCpuCounter(L"C:\\Windows\\System32\\svchost.exe"), 0);
  EXPECT_EQ(process.AddCpuCounter(L"C:\\Windows\\explorer.exe"), 1);
  EXPECT_EQ(process.AddCpuCounter(L"C:\\Windows\\System32\\SVCHOST.EXE"), 2);
  EXPECT_EQ(process.AddCpuCounter(L"C:\\Windows\\System32\\svchost.exe"), 3);
  std::vector<std::wstring> want = {
      L"\\Process(svchost)\\% Processor Time", L"\\Process(explorer)\\% Processor Time",
      L"\\Process(SVCHOST#1)\\% Processor Time", L"\\Process(svchost#2)\\% Processor Time"};
  EXPECT_EQ(pdh->added, want);
  // A new extended list starts the numbering again.
  process.StartCpuCounters();
  // Without the reset this would be the fourth svchost and come back as svchost#3.
  EXPECT_EQ(process.NextInstanceName(L"C:\\x\\svchost.exe"), L"svchost");
}

TEST(CpuCounters, RefusedCounterGivesMinusOne) {
  auto pdh = std::make_shared<FakePdh>();
  pdh->valid = {L"\\Process(a)\\% Processor Time"};
  cProcess process(pdh);
  process.StartCpuCounters();
  EXPECT_EQ(process.AddCpuCounter(L"C:\\b.exe"), -1);  // does not validate
  // The refused b.exe took no row, so a.exe still gets index 0.
  EXPECT_EQ(process.AddCpuCounter(L"C:\\a.exe"), 0);
  pdh->refuse_status = static_cast<int32_t>(0xC0000BB8);
  EXPECT_EQ(process.AddCpuCounter(L"C:\\a.exe"), -1);
  EXPECT_EQ(process.CounterQuery()->Count(), 1);
}

// Digits past the second decimal are dropped, not rounded: 99.999 becomes 99.99%, where rounding
// would show 100%. The query itself keeps the full 12.3456%, so the cut happens in cProcess.
TEST(CpuCounters, UsageTextCutToTwoDecimals) {
  auto pdh = std::make_shared<FakePdh>();
  cProcess process(pdh);
  EXPECT_EQ(process.GetPerformanceCounter(0), L"");  // no query yet
  process.StartCpuCounters();
  process.AddCpuCounter(L"C:\\a.exe");
  process.AddCpuCounter(L"C:\\b.exe");
  process.AddCpuCounter(L"C:\\c.exe");
  // Handles 1001 to 1003 belong to indexes 0 to 2, in the order the counters were added.
  pdh->values[1001] = {kPercentDecimal, 12.3456, L""};
  pdh->values[1002] = {kPercentDecimal, 0, L""};
  pdh->values[1003] = {kPercentDecimal, 99.999, L""};
  process.CollectPerformanceCounters();
  // One collection serves all three counters.
  EXPECT_EQ(pdh->collects, 1);
  EXPECT_EQ(process.CounterQuery()->GetCounterData(0), L"12.3456%");
  EXPECT_EQ(process.GetPerformanceCounter(0), L"12.34%");
  EXPECT_EQ(process.GetPerformanceCounter(1), L"0%");
  EXPECT_EQ(process.GetPerformanceCounter(2), L"99.99%");
  // Index 3 is one past the last row. It and -1 give empty text instead of an error.
  EXPECT_EQ(process.GetPerformanceCounter(3), L"");
  EXPECT_EQ(process.GetPerformanceCounter(-1), L"");
  EXPECT_EQ(cProcess::CpuText(L"5.5"), L"5.5%");
}

// The high bits choose the ending, and the 0x10000 and 0x20000 bits choose decimal output. With
// neither bit the value is rounded first and then written in hexadecimal, so 255.4 and 254.6 both
// become 255, which is FF. With 0x800 the text member is used in place of the number and can still
// take an ending.
TEST(PdhQuery, ValueTextByKindSubtypeAndSuffix) {
  struct Case {
    uint32_t type;
    double value;
    std::wstring text, want;
  } cases[] = {
      {0x20000000 | 0x10000 | 0x400, 12.3456, L"", L"12.3456%"},
      {0x10000000 | 0x20000, 3.5, L"", L"3.5/秒"},
      {0x30000000 | 0x10000, 2, L"", L"2秒"},
      {0x00010000, 0.1, L"", L"0.1"},
      {0x00000000, 255.4, L"", L"FF"},  // subtype 0: whole number in hexadecimal
      {0x00000000, 254.6, L"", L"FF"},
      {0x40000000 | 0x10000, 7, L"", L"7"},  // unknown suffix field adds nothing
      {0x800, 0, L"text value", L"text value"},
      {0x800 | 0x10000 | 0x20000000, 0, L"abc", L"abc%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cPDHQuery::FormatValue({c.type, c.value, c.text}), c.want) << std::hex << c.type;
}

TEST(PdhQuery, TableKeepsPositionsWithoutGaps) {
  auto pdh = std::make_shared<FakePdh>();
  cPDHQuery q(pdh);
  // Zero is a success status here, not a position, which is why three additions in a row all
  // return it. cProcess::AddCpuCounter returns the index instead.
  EXPECT_EQ(q.AddCounter(L"\\A"), 0);
  EXPECT_EQ(q.AddCounter(L"\\B"), 0);
  EXPECT_EQ(q.AddCounter(L"\\C"), 0);
  EXPECT_EQ(q.GetFormatedCounter(230, L"x#1", 6), L"\\Process(x#1)\\% Processor Time");
  EXPECT_FALSE(q.RemoveCounter(3));
  EXPECT_FALSE(q.RemoveCounter(-1));
  // Removing row 0 moves \B from 1 to 0 and \C from 2 to 1, so an index kept from before a removal
  // no longer names the same counter.
  EXPECT_TRUE(q.RemoveCounter(0));
  EXPECT_EQ(q.Count(), 2);
  EXPECT_EQ(q.FindCounter(L"\\B"), 0);
  EXPECT_EQ(q.FindCounter(L"\\C"), 1);
  EXPECT_EQ(q.FindCounter(L"\\A"), -1);
  pdh->valid = {L"\\D"};
  EXPECT_EQ(q.AddCounter(L"\\E"), -1);
  EXPECT_EQ(q.Count(), 2);
  EXPECT_EQ(q.GetCounterData(-1), L"");
  EXPECT_EQ(q.GetCounterData(0), L"");  // no value from the platform
  q.ClearCounters();
  EXPECT_EQ(q.Count(), 0);
}

// A null platform must not crash any of these calls. The path builder still returns its
// punctuation and the instance name, with both looked-up names empty.
TEST(PdhQuery, WithoutPlatformEverythingFailsQuietly) {
  cPDHQuery q(nullptr);
  EXPECT_FALSE(q.IsCounterPath(L"\\Processor(_Total)\\% Processor Time"));
  EXPECT_EQ(q.AddCounter(L"\\Processor(_Total)\\% Processor Time"), -1);
  EXPECT_NE(q.Collect(), 0);
  EXPECT_EQ(q.GetFormatedCounter(230, L"a", 6), L"\\(a)\\");
}

}  // namespace
