#include "detection/known_clean.h"

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "detection/own_files.h"
#include "detection/threat_db_support.h"
#include "detection/user_threat_list.h"
#include "threat_db_test_util.h"

namespace {

using namespace basCoreEngine;

// An MD5-like text from a number.
std::wstring Md5(uint32_t n) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  std::mt19937 g(n);
  std::wstring s;
  for (int k = 0; k < 32; ++k) s += kHex[g() % 16];
  return s;
}

std::string ReadText(const std::wstring& path) {
  auto b = os::ReadFile(path);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

class KnownCleanTest : public ::testing::Test {
 protected:
  void SetUp() override { CloseThreatCaches(); }
  void TearDown() override { CloseThreatCaches(); }
  // A build that always runs: one hash added (and so present in the result).
  void Build(int32_t mode = 0, bool checkCore = false) { BuildUserCache(mode, checkCore); }
  void WriteTemp(const std::string& text) {
    testing_support::WriteAll(GetUserTempCachePath(), text);
  }
  int32_t Offset() { return std::stoi(UserCacheHeader().Offset); }
  dbtest::DbFolder folder_;
};

TEST_F(KnownCleanTest, BuildMergesBufferTempListAndOldCache) {
  // Temp list from an earlier run: duplicates, empty lines, a line that is no MD5 text.
  WriteTemp("\r\n" + text::ToAnsi(Md5(1)) + "\r\n\r\n" + text::ToAnsi(Md5(2)) + "\r\n" +
            text::ToAnsi(Md5(1)) + "\r\nnot an md5\r\n\r\n");
  LoadHashCaches();
  ASSERT_TRUE(UserTempCacheOpen());
  ASSERT_FALSE(UserCacheOpen());
  for (int k = 0; k < 5; ++k) AddCleanHash(Md5(3));
  AddCleanHash(Md5(1));
  EXPECT_TRUE(UserCacheDirty());
  Build();
  ASSERT_TRUE(UserCacheOpen());
  EXPECT_FALSE(UserCacheDirty());
  EXPECT_EQ(UserCacheCount(), 3);
  for (uint32_t n : {1u, 2u, 3u}) EXPECT_TRUE(InUserCache(Md5(n))) << n;
  EXPECT_FALSE(InUserCache(Md5(4)));
  // Other letter case is another text.
  std::wstring upper = text::Upper(Md5(1));
  EXPECT_FALSE(InUserCache(upper));
  // A new temp list, its first line empty.
  EXPECT_EQ(ReadText(GetUserTempCachePath()), "\r\n");

  uint64_t size = *os::FileSize(GetUserCachePath());
  EXPECT_EQ(size, 2u * Offset() + 34u * 3 + 2);
  EXPECT_GE(Offset(), 10000);
  EXPECT_LE(Offset(), 30000);

  // The old entries are carried into the next build.
  AddCleanHash(Md5(5));
  Build();
  EXPECT_EQ(UserCacheCount(), 4);
  for (uint32_t n : {1u, 2u, 3u, 5u}) EXPECT_TRUE(InUserCache(Md5(n))) << n;
}

TEST_F(KnownCleanTest, BuildWithoutNewHashLeavesFileUntouched) {
  LoadHashCaches();
  AddCleanHash(Md5(7));
  Build();
  auto before = testing_support::ReadAll(GetUserCachePath());
  Build();
  Build(0, true);
  EXPECT_EQ(testing_support::ReadAll(GetUserCachePath()), before);
}

TEST_F(KnownCleanTest, BuildWhileUserCacheClosedKeepsOnlyTempList) {
  LoadHashCaches();
  AddCleanHash(Md5(10));
  Build();
  ASSERT_TRUE(InUserCache(Md5(10)));
  CloseUserCache();
  AddCleanHash(Md5(11));
  Build();
  EXPECT_TRUE(InUserCache(Md5(11)));
  EXPECT_FALSE(InUserCache(Md5(10)));
}

TEST_F(KnownCleanTest, NothingSurvivingGivesEmptyCache) {
  WriteTemp("\r\n\r\n\r\n");
  LoadHashCaches();
  Build(1, false);  // mode 1 runs without a new hash
  ASSERT_TRUE(UserCacheOpen());
  EXPECT_EQ(UserCacheCount(), 0);
  EXPECT_EQ(*os::FileSize(GetUserCachePath()), 2u * Offset() + 2);
  EXPECT_FALSE(InUserCache(Md5(1)));
}

TEST_F(KnownCleanTest, ManyHashesFlushThroughTempList) {
  LoadHashCaches();
  std::set<std::wstring> all;
  for (uint32_t n = 0; n < 4500; ++n) {
    AddCleanHash(Md5(n % 3000));
    all.insert(Md5(n % 3000));
  }
  // Two flushes of 2,000 went to the temp list, 500 wait in the buffer.
  EXPECT_EQ(CleanHashBufferCount(), 500);
  Build();
  EXPECT_EQ(UserCacheCount(), static_cast<int32_t>(all.size()));
  // Every hash, present and absent, twice: the second round is answered
  // partly from the records kept from the first (more than are kept).
  for (int round = 0; round < 2; ++round) {
    int found = 0, missed = 0;
    for (uint32_t n = 0; n < 3000; ++n) found += InUserCache(Md5(n));
    for (uint32_t n = 3000; n < 6000; ++n) missed += !InUserCache(Md5(n));
    EXPECT_EQ(found, 3000) << round;
    EXPECT_EQ(missed, 3000) << round;
  }
}

// Scans on several threads look up and add marks at once (the headless
// scan's workers): no mark is lost and every look-up answers as alone.
TEST_F(KnownCleanTest, ScansOnSeveralThreadsAtOnce) {
  LoadHashCaches();
  for (uint32_t n = 0; n < 500; ++n) AddCleanHash(Md5(n));
  Build();
  ASSERT_EQ(UserCacheCount(), 500);
  constexpr uint32_t kThreads = 4, kEach = 1500;  // past a flush of the buffer each
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (uint32_t n = 0; n < kEach; ++n) {
        AddCleanHash(Md5(1000 + t * kEach + n));
        wrong[t] += !InUserCache(Md5(n % 500)) + InUserCache(Md5(100000 + n));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (uint32_t t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
  Build();
  EXPECT_EQ(UserCacheCount(), static_cast<int32_t>(500 + kThreads * kEach));
  int missing = 0;
  for (uint32_t n = 0; n < kThreads * kEach; ++n) missing += !InUserCache(Md5(1000 + n));
  EXPECT_EQ(missing, 0);
}

TEST_F(KnownCleanTest, ModeOneDropsWhatTheDatabaseKnows) {
  dbtest::InstallFixtureDb(folder_, "lookup_db");
  dbtest::CompileAndOpen();
  const std::wstring core = L"0123456789abcdef0123456789abcdef";    // a core record
  const std::wstring update = L"cccccccccccccccccccccccccccccccc";  // an update record
  LoadHashCaches();
  AddCleanHash(core);
  AddCleanHash(update);
  AddCleanHash(Md5(20));
  Build();
  ASSERT_EQ(UserCacheCount(), 3);
  // In the temp list at the time of the update, not yet built.
  AddCleanHash(Md5(21));
  FlushUserTempCache();
  AddCleanHash(update);
  FlushUserTempCache();

  Build(1, false);  // update groups only
  EXPECT_TRUE(InUserCache(core));
  EXPECT_FALSE(InUserCache(update));
  EXPECT_TRUE(InUserCache(Md5(20)));
  EXPECT_TRUE(InUserCache(Md5(21)));
  Build(1, true);  // core groups too
  EXPECT_FALSE(InUserCache(core));
  EXPECT_EQ(UserCacheCount(), 2);
}

TEST_F(KnownCleanTest, SystemCacheFromShippedList) {
  std::wstring fx = testing_support::FixtureDir("detection") + L"detection_data\\";
  folder_.Copy(fx + L"KorvantaCore.ksc", GetSystemCachePath());
  LoadHashCaches();
  ASSERT_TRUE(SystemCacheOpen());
  // The listed hashes: the first 32 characters of each line that is no comment.
  auto raw =
      testing_support::ReadAll(testing_support::SourcePath("data\\known_clean\\known_clean.txt"));
  std::string all(raw.begin(), raw.end());
  std::vector<std::wstring> md5s;
  int listed = 0;
  for (size_t pos = 0; pos < all.size();) {
    size_t e = std::min(all.find('\n', pos), all.size());
    std::string line = all.substr(pos, e - pos);
    pos = e + 1;
    if (line.size() >= 32 && line[0] != '#') md5s.push_back(text::FromUtf8(line.substr(0, 32)));
  }
  for (const auto& m : md5s) {
    ++listed;
    EXPECT_TRUE(InSystemCache(m)) << text::ToUtf8(m);
    std::wstring other = m;
    other[31] = other[31] == L'0' ? L'1' : L'0';
    if (std::find(md5s.begin(), md5s.end(), other) == md5s.end()) {
      EXPECT_FALSE(InSystemCache(other));
    }
  }
  EXPECT_EQ(SystemCacheCount(), listed);
  EXPECT_GT(listed, 10);
}

TEST_F(KnownCleanTest, SmallAndDamagedCaches) {
  std::mt19937 random(5);
  HashCacheHeader h;
  auto write = [&](const std::vector<std::string>& entries) {
    auto bytes = AssembleHashCache(entries, random, h);
    testing_support::WriteAll(GetSystemCachePath(), bytes);
    return bytes;
  };
  auto reload = [&] {
    CloseThreatCaches();
    LoadHashCaches();
  };
  std::string one = text::ToAnsi(Md5(1));
  write({one});
  reload();
  EXPECT_TRUE(InSystemCache(Md5(1)));
  EXPECT_FALSE(InSystemCache(Md5(2)));
  write({});
  reload();
  EXPECT_TRUE(SystemCacheOpen());
  EXPECT_FALSE(InSystemCache(Md5(1)));

  // A header that claims more records than the file holds, a damaged header,
  // a cut file: look-ups answer false, nothing breaks.
  std::vector<std::string> many;
  for (uint32_t n = 0; n < 50; ++n) many.push_back(text::ToAnsi(Md5(n)));
  std::sort(many.begin(), many.end());
  auto bytes = write(many);
  int32_t offset = std::stoi(h.Offset);
  bytes.resize(static_cast<size_t>(offset) + 34 * 10);
  testing_support::WriteAll(GetSystemCachePath(), bytes);
  reload();
  for (uint32_t n = 0; n < 50; ++n) InSystemCache(Md5(n));
  EXPECT_FALSE(InSystemCache(L"ffffffffffffffffffffffffffffffff"));
  testing_support::WriteAll(GetSystemCachePath(), std::string("\x05\x00garb", 6));
  reload();
  EXPECT_EQ(SystemCacheCount(), 0);
  EXPECT_FALSE(InSystemCache(Md5(1)));
  // A missing system cache finds nothing.
  CloseThreatCaches();
  ASSERT_TRUE(os::RemoveFile(GetSystemCachePath()));
  LoadHashCaches();
  EXPECT_FALSE(SystemCacheOpen());
  EXPECT_FALSE(InSystemCache(Md5(1)));
}

// A clean mark lets a later scan skip a file only when the scan that made
// it ran every step of the later one and a heuristic at least as keen (a
// lower threshold reports more; 0 is none).
TEST(CleanMarkDepthTest, CoversTable) {
  struct Case {
    CleanMarkDepth mark, scan;
    bool covers;
  } cases[] = {
      {{0, 0}, {0, 0}, true},           // nothing run, nothing asked
      {{0b111, 0}, {0b101, 0}, true},   // the later scan runs fewer steps
      {{0b101, 0}, {0b111, 0}, false},  // the later scan runs one step more
      {{0b011, 0}, {0b110, 0}, false},  // neither ran all the other's steps
      {{0b1, 0}, {0b1, 50}, false},     // no heuristic then, one now
      {{0b1, 50}, {0b1, 0}, true},      // a heuristic then, none now
      {{0b1, 50}, {0b1, 70}, true},     // a keener heuristic then
      {{0b1, 70}, {0b1, 50}, false},    // a keener heuristic now
      {{0b1, 50}, {0b1, 50}, true},     // the same heuristic
      {{0b0, 50}, {0b1, 70}, false},    // a step missing, whatever the heuristic
  };
  for (const auto& c : cases)
    EXPECT_EQ(CleanMarkCovers(c.mark, c.scan), c.covers)
        << c.mark.steps << ":" << c.mark.heuristic << " for " << c.scan.steps << ":"
        << c.scan.heuristic;
}

const CleanMarkDepth kShallow{0b01, 0}, kDeep{0b11, 60}, kOther{0b10, 0};

// The cache holds marks of one depth, written beside it: of its old entries
// and the new marks the deeper set stays, both when of one depth, the new
// marks when neither is deeper. A cache whose depth is not beside it counts
// as marked by the shallowest scan.
TEST_F(KnownCleanTest, BuildKeepsTheDeeperMarks) {
  struct Case {
    const char* name;
    CleanMarkDepth old_depth, new_depth;
    bool keeps_old, keeps_new;
    CleanMarkDepth built;
  } cases[] = {
      {"same depth", kShallow, kShallow, true, true, kShallow},
      {"deeper new marks", kShallow, kDeep, false, true, kDeep},
      {"shallower new marks", kDeep, kShallow, true, false, kDeep},
      {"neither deeper", kShallow, kOther, false, true, kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloseThreatCaches();
    os::RemoveFile(GetUserCachePath());
    os::RemoveFile(GetUserCacheDepthPath());
    LoadHashCaches();
    AddCleanHash(Md5(1), c.old_depth);
    Build();
    ASSERT_TRUE(InUserCache(Md5(1)));
    ASSERT_EQ(UserCacheDepth(), c.old_depth);
    AddCleanHash(Md5(2), c.new_depth);
    Build();
    EXPECT_EQ(InUserCache(Md5(1)), c.keeps_old);
    EXPECT_EQ(InUserCache(Md5(2)), c.keeps_new);
    EXPECT_EQ(UserCacheDepth(), c.built);
    // Read back with the cache at the next start.
    CloseThreatCaches();
    LoadHashCaches();
    EXPECT_EQ(UserCacheDepth(), c.built);
  }
  CloseThreatCaches();
  ASSERT_TRUE(os::RemoveFile(GetUserCacheDepthPath()));
  LoadHashCaches();
  ASSERT_TRUE(UserCacheOpen());
  EXPECT_EQ(UserCacheDepth(), CleanMarkDepth());
}

// Clean marks are the verdicts of the program that made them: a cache
// another program wrote (an earlier version, or one that says nothing of its
// program) is dropped when the caches are loaded, with its depth and the
// marks waiting; the running program's own cache is kept.
TEST_F(KnownCleanTest, MarksOfAnotherProgramAreDropped) {
  struct Forget {
    ~Forget() { basOwnFiles::RecordOwnFiles(L"", {}); }
  } forget;
  testing_support::TempFolder programs;
  const std::wstring first = programs / L"first.exe", second = programs / L"second.exe";
  testing_support::WriteAll(first, std::string("first build"));
  testing_support::WriteAll(second, std::string("second build"));
  auto marked_by = [&](const std::wstring& program, const std::string& waiting = "") {
    CloseHashCaches();
    if (!waiting.empty()) WriteTemp(waiting);
    basOwnFiles::RecordOwnFiles(program, {});
    LoadHashCaches();
    return UserCacheOpen() && InUserCache(Md5(1));
  };

  basOwnFiles::RecordOwnFiles(first, {});
  LoadHashCaches();
  AddCleanHash(Md5(1), kDeep);
  Build();
  ASSERT_TRUE(InUserCache(Md5(1)));
  EXPECT_NE(ReadText(GetUserCacheDepthPath()).find(text::ToAnsi(basOwnFiles::ProgramIdentity())),
            std::string::npos);
  EXPECT_TRUE(marked_by(first));
  EXPECT_FALSE(marked_by(second, "\r\n" + text::ToAnsi(Md5(2)) + "\r\n"));
  EXPECT_FALSE(os::FileExists(GetUserCachePath()));
  EXPECT_FALSE(os::FileExists(GetUserCacheDepthPath()));
  EXPECT_NE(ReadText(GetUserTempCachePath()).find("\r\n"), std::string::npos);
  EXPECT_EQ(ReadText(GetUserTempCachePath()).find(text::ToAnsi(Md5(2))), std::string::npos);

  // A cache whose depth names no program (as the earlier versions wrote it).
  AddCleanHash(Md5(1), kDeep);
  Build();
  ASSERT_TRUE(InUserCache(Md5(1)));
  CloseHashCaches();
  testing_support::WriteAll(GetUserCacheDepthPath(), std::string("3:60"));
  EXPECT_FALSE(marked_by(second));
  // Without a program taken (the tools, the tests) nothing is compared.
  AddCleanHash(Md5(1), kDeep);
  Build();
  CloseHashCaches();
  testing_support::WriteAll(GetUserCacheDepthPath(), std::string("3:60"));
  EXPECT_TRUE(marked_by(L""));
  EXPECT_EQ(UserCacheDepth(), kDeep);
}

// The marks waiting for a build are of one depth: a deeper mark drops the
// shallower ones waiting, in the buffer and in the temp list alike, and
// shallower or other marks after it are not kept.
TEST_F(KnownCleanTest, WaitingMarksAreOfOneDepth) {
  LoadHashCaches();
  AddCleanHash(Md5(1), kShallow);
  FlushUserTempCache();
  AddCleanHash(Md5(2), kShallow);
  AddCleanHash(Md5(3), kDeep);
  AddCleanHash(Md5(4), kShallow);
  AddCleanHash(Md5(5), kOther);
  AddCleanHash(Md5(6), kDeep);
  Build();
  EXPECT_EQ(UserCacheDepth(), kDeep);
  for (uint32_t n = 1; n <= 6; ++n) EXPECT_EQ(InUserCache(Md5(n)), n == 3 || n == 6) << n;
}

// A file the user declared a threat loses its clean mark at once and never
// gets one again while it is listed.
TEST_F(KnownCleanTest, AListedFileIsNeverKeptClean) {
  struct Unlist {
    ~Unlist() {
      basUserThreatDB::UserThreats = UserThreatListRecord();
      basUserThreatDB::HasUserThreats = false;
    }
  } unlist;
  LoadHashCaches();
  AddCleanHash(Md5(1));
  AddCleanHash(Md5(2));
  Build();
  ASSERT_TRUE(InUserCache(Md5(1)));
  basUserThreatDB::UserThreats.Entries = {{L"C:\\x.exe", 1, Md5(1)}};
  basUserThreatDB::UserThreats.EntryCount = 1;
  basUserThreatDB::HasUserThreats = true;
  ForgetCleanHash(Md5(1));
  EXPECT_FALSE(InUserCache(Md5(1)));
  EXPECT_TRUE(InUserCache(Md5(2)));
  AddCleanHash(Md5(1));
  AddCleanHash(Md5(3));
  Build();
  EXPECT_FALSE(InUserCache(Md5(1)));
  EXPECT_TRUE(InUserCache(Md5(2)));
  EXPECT_TRUE(InUserCache(Md5(3)));
}

TEST(SuperQuickSortTest, MatchesBinaryOrderAndLeavesOtherEntries) {
  std::mt19937 g(3);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::wstring> v(2 + g() % 300);
    for (auto& s : v) {
      size_t len = g() % 5;
      for (size_t k = 0; k < len; ++k) s += static_cast<wchar_t>(L'a' + g() % 3);
    }
    v.push_back(L"\xFF01");  // above every ASCII character in code units
    v.push_back(L"");
    int32_t from = 1, thru = static_cast<int32_t>(v.size()) - 2;
    auto expect = v;
    std::sort(expect.begin() + from, expect.begin() + thru + 1);
    cSuperQuickSort().SuperQuickie(v, from, thru);
    EXPECT_EQ(v, expect);
  }
  std::vector<std::wstring> one{L"b"}, none;
  cSuperQuickSort().SuperQuickie(one, 0, 0);
  cSuperQuickSort().SuperQuickie(none, 0, -1);
  EXPECT_EQ(one, std::vector<std::wstring>{L"b"});
}

TEST(RemoveDuplicatesTest, Table) {
  struct Case {
    std::vector<std::wstring> in;
    int32_t first, end;
    std::vector<std::wstring> out;
  };
  std::wstring nul(1, L'\0');
  const Case cases[] = {
      {{L"", L"a", L"a", L"b", L"", L"b", L"c"}, 1, 7, {L"a", L"b", L"b", L"c"}},
      {{L"x", L"x", L"y"}, 1, 3, {L"y"}},  // the entry before first counts
      {{L"", nul + L"a", L"a"}, 1, 3, {L"a"}},
      {{L"", L"", L""}, 1, 3, {L"", L"", L""}},  // nothing kept: unchanged
  };
  for (const auto& c : cases) {
    auto v = c.in;
    RemoveDuplicates(v, c.first, c.end);
    EXPECT_EQ(v, c.out);
  }
}

}  // namespace
