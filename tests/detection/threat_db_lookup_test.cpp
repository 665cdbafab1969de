/*
 * Tests threat lookup by MD5 signature and by file pattern, from a compiled database down to
 * damaged cache files. The first tests compile a fixture database, open its caches and compare
 * names, indices and positions with tables. The next ones write generated caches and require the
 * same answers as the simple reference lookups in dbtest, which work on the cache bytes in memory.
 * The last ones cut or spoil caches and expect a plain miss. The registry, the open caches and the
 * in-memory record arrays are global, so each test creates a DbFolder first and opens its caches
 * before it asks.
 */
#include "detection/threat_db_lookup.h"

#include <random>

#include "detection/threat_db_support.h"
#include "threat_db_test_util.h"

namespace {

using dbtest::DbFolder;
using dbtest::HexText;
using dbtest::RawText;

// Fixes the arguments these tests do not vary. The name and index outputs are passed straight
// through, so callers can see what a miss leaves in them.
bool Hash(const std::wstring& md5, bool includeCore, std::wstring& name, int32_t& index) {
  return basCoreEngine::ScanHash(0, md5, name, index, includeCore, false);
}

// Hands over the same bytes twice, as hex text and as raw text, together with the byte count, so
// callers need to give only the file's content. The risk output is dropped.
bool Pattern(int32_t type, const std::string& bytes, std::wstring& name, int32_t& index,
             int32_t& pos) {
  int32_t risk = 0;
  return basCoreEngine::ScanPattern(type, HexText(bytes), RawText(bytes),
                                    static_cast<int32_t>(bytes.size()), pos, name, index, risk,
                                    false);
}

// Gives each test a freshly installed and compiled database with its caches open.
class LookupDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbtest::InstallFixtureDb(folder_, "lookup_db");
    snaps_ = dbtest::CompileAndOpen();
  }
  DbFolder folder_;
  // Indexed by group number, and used to work out the index a record should have in its cache.
  dbtest::Snapshots snaps_;
};

// Groups of the lookup database: 0 fix, 1 and 2 core, 3 update, 4 pattern.
TEST_F(LookupDbTest, ScanHashTable) {
  // The signature on the fix list. IndexOf gets it along with the snapshot, because the caches do
  // not hold that record and the indices behind it shift.
  const std::wstring fixed = L"77777777777777777777777777777777";
  struct Case {
    // Some queries are not MD5 texts at all: one is a digit short and one is empty. Both must
    // simply miss.
    const wchar_t* md5;
    bool includeCore;
    const wchar_t* name;  // null: not found
    int group;
  };
  const Case cases[] = {
      {L"cccccccccccccccccccccccccccccccc", false, L"Update.Only", 3},
      {L"dddddddddddddddddddddddddddddddd", false, L"Update.Second", 3},
      {L"0123456789abcdef0123456789abcdef", false, nullptr, 0},
      {L"0123456789abcdef0123456789abcdef", true, L"Alpha.Core", 1},
      // In three caches: the first searched group reports it, with its index there.
      {L"55555555555555555555555555555555", true, L"Shared.First", 1},
      {L"55555555555555555555555555555555", false, L"Shared.Update", 3},
      {L"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", true, L"Beta.Core", 2},
      {L"90000000000000000000000000000004", true, L"Core.Only.D", 1},
      {L"e0000000000000000000000000000000", true, L"中文.病毒", 1},
      // The fix list leaves its signature out of every MD5 cache.
      {fixed.c_str(), true, nullptr, 0},
      // Binary comparison: other letter case is another signature.
      {L"ABCDEFABCDEFABCDEFABCDEFABCDEF12", true, nullptr, 0},
      {L"abcdefabcdefabcdefabcdefabcdef12", true, L"Letters.Core", 1},
      {L"0123456789abcdef0123456789abcde", true, nullptr, 0},
      {L"", true, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(text::ToUtf8(c.md5) + (c.includeCore ? " core" : " update only"));
    // Seeding both outputs shows what a miss does: the index becomes -1 and the name stays as the
    // caller had it.
    std::wstring name = L"unchanged";
    int32_t index = 99;
    bool found = Hash(c.md5, c.includeCore, name, index);
    if (!c.name) {
      EXPECT_FALSE(found);
      EXPECT_EQ(index, -1);
      EXPECT_EQ(name, L"unchanged");
      continue;
    }
    // A fatal check, as the name and index mean nothing after a miss.
    ASSERT_TRUE(found);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(index, dbtest::IndexOf(snaps_[c.group], c.name, {fixed}));
  }
  // Hand-checked positions in the sorted caches.
  std::wstring name;
  // These two do not go through IndexOf, so a mistake in that helper cannot hide one in the
  // lookup. The update cache holds three signatures, starting with 5, c and d, so the one made of
  // c has index 1.
  int32_t index = -1;
  ASSERT_TRUE(Hash(L"90000000000000000000000000000004", true, name, index));
  EXPECT_EQ(index, 5);
  ASSERT_TRUE(Hash(L"cccccccccccccccccccccccccccccccc", false, name, index));
  EXPECT_EQ(index, 1);
}

TEST_F(LookupDbTest, ScanPatternTable) {
  // The explicit length keeps the zero byte, at which a plain literal would end. The file is 4 +
  // 60 = 64 bytes long.
  const std::string mz = std::string("MZ\x90\x00", 4) + std::string(60, 'A');
  struct Case {
    int32_t type;
    std::string file;
    const wchar_t* name;  // null: no match
    // Counted differently for the two kinds of pattern. For bytes it is the zero-based offset
    // behind the match, so four X and four matched bytes give 8. For text it is the one-based
    // start: in "<script>x=1;Eval(" twelve characters come first, which gives 13.
    int32_t position;
  };
  const Case cases[] = {
      // A byte pattern at offset 0: the position is the byte just after it.
      {2, mz, L"Byte.MZ", 3},
      {2, "XXXX" + std::string("\xde\xad\xbe\xef", 4), L"Byte.Later", 8},
      // Both byte patterns match: the lower record index is reported.
      {2, std::string("MZ\x90\0", 4) + std::string("\xde\xad\xbe\xef", 4), L"Byte.MZ", 3},
      {2, "M", nullptr, 0},
      {2, std::string("ZZZZ\xde\xad\xbe", 7), nullptr, 0},
      // Text patterns ignore case on both sides; the position is where the match starts.
      {22, "<script>x=1;Eval(\"a\");</script>", L"Text.Eval", 13},
      {22, "<p>DOCUMENT.WRITE(UNESCAPE('%41'))", L"Text.Script", 4},
      {22, "document.write(unescape(eval(1)))", L"Text.Eval", 25},
      {22, "id=0012345", L"Text.Digits", 6},
      // Patterns of another file type are never matched.
      {22, "an evil-marker here", nullptr, 0},
      {1, "an EVIL-marker here", L"Text.Other", 4},
      {1, mz, L"Byte.Other", 4},
      {4, mz, nullptr, 0},
      {300, mz, nullptr, 0},
      {22, "", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " file " + c.file);
    std::wstring name = L"unchanged";
    // Only the index has a promised value after a miss, so the position is checked on hits alone.
    int32_t index = 99, pos = 0;
    bool found = Pattern(c.type, c.file, name, index, pos);
    if (!c.name) {
      EXPECT_FALSE(found);
      EXPECT_EQ(index, -1);
      EXPECT_EQ(name, L"unchanged");
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(pos, c.position);
    // The index counts within the pattern cache, group 4, whatever the file type.
    EXPECT_EQ(index, dbtest::IndexOf(snaps_[4], c.name));
  }
}

TEST_F(LookupDbTest, FiguresAndGroups) {
  // Records of every cache plus the fix group's stored count.
  EXPECT_EQ(basCoreEngine::GetSignatureCount(), 11 + 2 + 3 + 7 + 1);
  // The group reports the highest version and date among its sources, next to its record count.
  auto g = basCoreEngine::GetThreatDBGroup(kThreatDBUpdate);
  EXPECT_EQ(g.RecordCount, 3);
  EXPECT_EQ(g.MaxVersion, L"66000");
  EXPECT_EQ(g.MaxDate, L"2008-8-4 15:50:30");
  // No group has this type, and the answer is an empty record rather than a failure.
  auto none = basCoreEngine::GetThreatDBGroup(7);
  EXPECT_TRUE(none.CacheFile.empty());
  EXPECT_EQ(none.RecordCount, 0);
  EXPECT_TRUE(none.Sources.empty());
}

TEST_F(LookupDbTest, ClearAndKill) {
  // A copy, not a reference, so the paths stay at hand whatever the calls below do to the global
  // registry.
  auto reg = basThreatDBCacheFile::ThreatDBRegistry;
  basCoreEngine::ClearDBCaches();
  // Starts at 1 because group 0, the fix list, has no cache of its own.
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(os::FileExists(reg.Groups[i].CacheFile));
  // Deletes the sources of the given type only: the fix list's file goes and the core group's
  // stays.
  basCoreEngine::KillDBFiles(false, kThreatDBFix);
  EXPECT_FALSE(os::FileExists(reg.Groups[0].Sources[0].File));
  EXPECT_TRUE(os::FileExists(reg.Groups[1].Sources[0].File));
}

// Runs the same checks on two fixture databases, each in a folder of its own, so the answers may
// not depend on which one was installed.
TEST(DefaultDbTest, EicarFoundByHashAndPattern) {
  for (const char* db : {"default_db", "zlib_db"}) {
    SCOPED_TRACE(db);
    DbFolder folder;
    dbtest::InstallFixtureDb(folder, db);
    dbtest::CompileAndOpen();
    std::wstring name;
    int32_t index = -1, pos = 0;
    // This is the well-known MD5 of the EICAR test file, so hash and pattern lookup must agree on
    // the name.
    ASSERT_TRUE(Hash(L"44d88612fea8a8f36de82e1278abb02f", true, name, index));
    EXPECT_EQ(name, L"EICAR.Test.File");
    EXPECT_EQ(index, 0);
    const std::string eicar =
        "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    // The line break added at the end does not disturb the match, and position 1 is the one-based
    // start of the text.
    ASSERT_TRUE(Pattern(4, eicar + "\r\n", name, index, pos));
    EXPECT_EQ(name, L"EICAR.Test.File");
    EXPECT_EQ(pos, 1);
    // A file that ends inside the pattern is no match.
    EXPECT_FALSE(Pattern(4, "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR", name, index, pos));
  }
}

// ---- Answers equal to reading one record per probe, on generated caches ----

struct GeneratedCache {
  // The engine reads the cache from this path, while the reference lookups use the copy in bytes.
  std::wstring path;
  // The offset is one-based: the first record starts at bytes[offset - 1]. The count is what was
  // really stored and can be lower than the number of records handed in.
  int32_t offset = 0, count = 0;
  std::vector<uint8_t> bytes;
};

// Assembles a cache, writes it and reads its header back, so offset and count are known to match
// the file. The fixed seed makes each run produce the same bytes. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
GeneratedCache WriteCache(int32_t type, const std::vector<ThreatDBRecord>& records,
                          const std::wstring& path, uint32_t seed) {
  std::mt19937 rng(seed);
  GeneratedCache c;
  c.bytes = basCoreEngine::AssembleDBCache(type, records, nullptr, L"1", L"2008-1-1", rng, c.count);
  EXPECT_TRUE(os::WriteFile(path, c.bytes.data(), c.bytes.size()));
  basCoreEngine::DBCacheHeader h;
  EXPECT_TRUE(basCoreEngine::ReadDBCacheHeader(path, h));
  c.offset = std::stoi(text::ToUtf8(h.RecordOffsetText));
  EXPECT_EQ(std::stoi(text::ToUtf8(h.RecordCountText)), c.count);
  c.path = path;
  return c;
}

// Registry of one group per cache, opened.
void OpenGroups(const std::vector<std::pair<int32_t, const GeneratedCache*>>& groups) {
  auto& r = basThreatDBCacheFile::ThreatDBRegistry;
  // Starts from an empty registry, so groups from an earlier call in the same test are gone.
  r = ThreatDBRegistryRecord();
  for (auto [type, c] : groups) {
    // Offset and count are set by hand here, without LoadDBCacheHeaders. A test can therefore
    // shorten the file and still have the engine expect the full number of records.
    ThreatDBGroupRecord g;
    g.GroupType = type;
    g.CacheFile = c->path;
    g.RecordOffset = c->offset;
    g.RecordCount = c->count;
    r.Groups.push_back(g);
  }
  // Kept equal to the size of Groups, as the registry stores the count separately.
  r.GroupCount = static_cast<int32_t>(r.Groups.size());
  basCoreEngine::OpenDBCaches();
  ASSERT_TRUE(basCoreEngine::DBCachesOpen());
}

std::wstring RandomMd5(std::mt19937& rng) {
  // Lower case only, because signatures are compared exactly.
  static const wchar_t d[] = L"0123456789abcdef";
  std::wstring s;
  for (int k = 0; k < 32; ++k) s += d[rng() % 16];
  return s;
}

TEST(LookupEquivalenceTest, ScanHashAnswersAsOneProbePerRecord) {
  DbFolder folder;
  std::mt19937 rng(7);
  std::vector<ThreatDBRecord> recs;
  // Record 10 repeats the signature of record 9, and so on for every tenth one. The test of k
  // keeps record 0 from reaching before the start of the list. The two lines after that may still
  // replace the signature with a short one.
  for (int k = 0; k < 3000; ++k) {
    ThreatDBRecord r;
    r.Name = L"Threat." + std::to_wstring(k) + (k % 7 == 0 ? L".木马" : L"");
    // Repeats, shared prefixes and a few signatures that are not MD5 texts at all.
    r.Signature = k % 10 == 0 && k ? recs[k - 1].Signature : RandomMd5(rng);
    if (k % 97 == 0) r.Signature = L"短";
    if (k % 89 == 0) r.Signature = r.Signature.substr(0, 20);
    recs.push_back(r);
  }
  ThreatDBRecords arr;
  arr.Reset();
  arr.items = recs;
  // The lookup is a binary search, so the records must be in order before they are written. The
  // last argument is the index of the last record, not the count.
  basCoreEngine::SortThreatRecords(arr, 0, static_cast<int32_t>(arr.items.size()) - 1);
  auto c = WriteCache(kThreatDBCore, arr.items, ConfigFolder() + L"h.kcf", 1);
  auto empty = WriteCache(kThreatDBUpdate, {}, ConfigFolder() + L"e.kcf", 2);
  // The empty group comes first, so the search has to get past it to reach the records.
  OpenGroups({{kThreatDBUpdate, &empty}, {kThreatDBCore, &c}});
  // Each stored signature is asked for, then 1500 random ones that will hardly be there, then two
  // extremes: the empty text and the highest UTF-16 unit.
  std::vector<std::wstring> queries;
  for (const auto& r : arr.items) queries.push_back(r.Signature);
  for (int k = 0; k < 1500; ++k) queries.push_back(RandomMd5(rng));
  queries.push_back(L"");
  queries.push_back(L"\xFFFF");
  for (const auto& q : queries) {
    // With repeated signatures more than one index would be correct. Comparing with the reference
    // settles which of them is reported.
    auto want = dbtest::RefScanHash(c.bytes, c.offset, c.count, q);
    auto none = dbtest::RefScanHash(empty.bytes, empty.offset, 0, q);
    ASSERT_FALSE(want.failed || none.failed);
    ASSERT_FALSE(none.found);  // an empty cache takes one probe and finds nothing
    std::wstring name;
    int32_t index = -1;
    bool found = Hash(q, true, name, index);
    ASSERT_EQ(found, want.found) << text::ToUtf8(q);
    if (found) {
      ASSERT_EQ(name, want.name);
      ASSERT_EQ(index, want.index);
    }
  }
}

TEST(LookupEquivalenceTest, ScanPatternAnswersAsWalkingEveryRecord) {
  DbFolder folder;
  std::mt19937 rng(11);
  // Several words contain one another, such as ab, bab and abab, so one file often matches many
  // records and the choice between them is tested.
  const std::vector<std::string> words = {"eval(",      "unescape", "shell", "cmd.exe",
                                          "powershell", "ab",       "bab",   "abab",
                                          "xyz",        "ИМЯ",      "病毒",  "a"};
  std::vector<ThreatDBRecord> recs;
  // About half the records are text patterns, marked by offset -1 with the ANSI bytes of one or
  // two words as hex. The others are one to three bytes expected at a fixed offset from 0 to 7.
  for (int k = 0; k < 400; ++k) {
    ThreatDBRecord r;
    r.Name = L"P." + std::to_wstring(k);
    // Kinds run from 0 to 3, while the probes below use types 0 to 4, so type 4 has no pattern to
    // find.
    r.Kind = static_cast<int32_t>(rng() % 4);
    if (rng() % 2) {
      std::string w = words[rng() % words.size()];
      if (rng() % 3 == 0) w += words[rng() % words.size()];
      std::string a = text::ToAnsi(text::FromUtf8(w));
      r.OffsetText = L"-1";
      r.Signature = cHelp::EnHexEx(std::vector<uint8_t>(a.begin(), a.end()));
    } else {
      r.OffsetText = std::to_wstring(rng() % 8);
      // Emptied first because the loop appends. The bytes come from a small set, so that short
      // random files match often enough.
      r.Signature.clear();
      for (uint32_t n = 1 + rng() % 3; n; --n)
        r.Signature += HexText(std::string(1, static_cast<char>("abMZ\x90"[rng() % 5])));
      // Some signatures use upper-case hex digits, to show whether the digits' case matters.
      if (rng() % 4 == 0) r.Signature = text::Upper(r.Signature);
    }
    recs.push_back(r);
  }
  auto c = WriteCache(kThreatDBPattern, recs, ConfigFolder() + L"p.kcf", 3);
  // None may be dropped: the indices in the cache must equal those in recs for the later pass over
  // the in-memory array.
  ASSERT_EQ(c.count, 400);
  OpenGroups({{kThreatDBPattern, &c}});
  // Keeps each question with its answer, so the same ones can be put again after the caches are
  // closed.
  struct Probe {
    int32_t type;
    std::string file;
    bool found;
    std::wstring name;
    int32_t index, pos;
  };
  std::vector<Probe> probes;
  for (int k = 0; k < 600; ++k) {
    std::string file;
    // Zero rounds leave an empty file, which is a case worth having. In the literal below, the
    // space after \x90 is one of the seven characters and also ends the hex escape, which would
    // otherwise swallow the E.
    for (uint32_t n = rng() % 40; n; --n) {
      if (rng() % 3 == 0)
        file += text::ToAnsi(text::FromUtf8(words[rng() % words.size()]));
      else
        file += "abMZ\x90 E"[rng() % 7];
    }
    // Half the files are turned to upper case, which text patterns must ignore and byte patterns
    // must not.
    if (rng() % 2) file = text::ToAnsi(text::Upper(text::FromAnsi(file)));
    int32_t type = static_cast<int32_t>(rng() % 5);
    auto want =
        dbtest::RefScanPattern(c.bytes, c.offset, c.count, type, HexText(file), RawText(file));
    ASSERT_FALSE(want.failed);
    Probe p{type, file, false, L"", -1, 0};
    p.found = Pattern(type, file, p.name, p.index, p.pos);
    ASSERT_EQ(p.found, want.found) << file;
    if (p.found) {
      ASSERT_EQ(p.name, want.name) << file;
      ASSERT_EQ(p.index, want.index) << file;
      ASSERT_EQ(p.pos, want.position) << file;
    }
    probes.push_back(p);
  }
  // The in-memory branch (before caches are opened) gives the same answers.
  basCoreEngine::CloseDBCaches();
  // The array is given the records in the order they had in the cache, so the indices have to
  // agree as well.
  basCoreEngine::PatternRecords.Reset();
  basCoreEngine::PatternRecords.items = recs;
  for (const auto& p : probes) {
    std::wstring name;
    int32_t index = -1, pos = 0;
    ASSERT_EQ(Pattern(p.type, p.file, name, index, pos), p.found) << p.file;
    if (p.found) {
      ASSERT_EQ(name, p.name);
      ASSERT_EQ(index, p.index);
      ASSERT_EQ(pos, p.pos);
    }
  }
}

// ---- Damaged caches and records ----

TEST(DamagedCacheTest, ShortenedCachesFailCleanly) {
  DbFolder folder;
  std::mt19937 rng(5);
  std::vector<ThreatDBRecord> recs;
  for (int k = 0; k < 200; ++k)
    recs.push_back({L"T" + std::to_wstring(k), RandomMd5(rng), 0, L"", 0, 0});
  ThreatDBRecords arr;
  arr.Reset();
  arr.items = recs;
  basCoreEngine::SortThreatRecords(arr, 0, 199);
  auto c = WriteCache(kThreatDBCore, arr.items, ConfigFolder() + L"h.kcf", 9);
  // Cut the file in the middle of record 150.
  std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + (c.offset - 1 + 150 * 150 + 70));
  // The offset is one-based and a hash record takes 150 bytes, so records 0 to 149 remain whole,
  // followed by 70 bytes of record 150. The count given to OpenGroups is still 200, which sends
  // some probes past the end of the file.
  ASSERT_TRUE(os::WriteFile(c.path, cut.data(), cut.size()));
  OpenGroups({{kThreatDBCore, &c}});
  for (int k = 0; k < 200; ++k) {
    const auto& q = arr.items[k].Signature;
    // The reference works on the same shortened bytes and reports failed when it needs a record
    // that is not there.
    auto want = dbtest::RefScanHash(cut, c.offset, c.count, q);
    std::wstring name;
    int32_t index = -1;
    bool found = Hash(q, true, name, index);
    // A probe into the missing part is the failure result: not found.
    EXPECT_EQ(found, want.found && !want.failed);
    if (want.failed) {
      EXPECT_EQ(index, -1);
    }
  }

  std::vector<ThreatDBRecord> pats;
  // The zero keeps each name three characters long. Without it "k4" would also match at the start
  // of "k40".
  for (int k = 0; k < 50; ++k) {
    std::string id = (k < 10 ? "k0" : "k") + std::to_string(k);
    pats.push_back({L"P" + std::to_wstring(k), HexText(id), 1, L"0", 0, 0});
  }
  auto p = WriteCache(kThreatDBPattern, pats, ConfigFolder() + L"p.kcf", 4);
  // A pattern record takes 283 bytes, so records 0 to 29 stay whole and five bytes of record 30
  // follow.
  std::vector<uint8_t> pcut(p.bytes.begin(), p.bytes.begin() + (p.offset - 1 + 30 * 283 + 5));
  ASSERT_TRUE(os::WriteFile(p.path, pcut.data(), pcut.size()));
  OpenGroups({{kThreatDBPattern, &p}});
  std::wstring name;
  int32_t index = -1, pos = 0;
  // Record 7 matches before the walk gets to the missing part.
  ASSERT_TRUE(Pattern(1, "k07", name, index, pos));  // before the damage: found
  EXPECT_EQ(name, L"P7");
  EXPECT_FALSE(Pattern(1, "k40", name, index, pos));  // behind it: the failure result
  // A file that matches nothing runs into the damage as well, and the answer is still a plain
  // miss.
  EXPECT_FALSE(Pattern(1, "none", name, index, pos));
  EXPECT_EQ(index, -1);
}

TEST(DamagedCacheTest, BadPatternRecordsAreLeftOutAlone) {
  DbFolder folder;
  // Five of the seven cannot be used: a kind of 300, an offset beyond 32 bits, an odd number of
  // hex digits, and two empty signatures.
  std::vector<ThreatDBRecord> recs = {
      {L"Good.A", HexText("alpha"), 1, L"0", 0, 0},
      {L"Kind.Too.Big", HexText("beta"), 300, L"0", 0, 0},
      {L"Offset.Too.Big", HexText("beta"), 1, L"99999999999", 0, 0},
      {L"Odd.Digits", L"123", 1, L"-1", 0, 0},
      {L"Empty", L"", 1, L"-1", 0, 0},
      {L"Empty.Bytes", L"", 1, L"0", 0, 0},
      {L"Good.B", HexText("gamma"), 1, L"-1", 0, 0},
  };
  auto c = WriteCache(kThreatDBPattern, recs, ConfigFolder() + L"p.kcf", 1);
  // Only the two good records are stored, and they are numbered anew: Good.B is the seventh in the
  // list but has index 1.
  EXPECT_EQ(c.count, 2);
  OpenGroups({{kThreatDBPattern, &c}});
  std::wstring name;
  int32_t index = -1, pos = 0;
  ASSERT_TRUE(Pattern(1, "alpha", name, index, pos));
  EXPECT_EQ(name, L"Good.A");
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(Pattern(1, "xx GAMMA", name, index, pos));
  EXPECT_EQ(name, L"Good.B");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(pos, 4);
  // Nothing matches every file.
  EXPECT_FALSE(Pattern(1, "anything else", name, index, pos));
}

TEST(DamagedCacheTest, UnreadableHeaderLeavesOnlyThatGroupOut) {
  DbFolder folder;
  std::vector<ThreatDBRecord> recs = {
      {L"Found", L"0123456789abcdef0123456789abcdef", 0, L"", 0, 0}};
  auto good = WriteCache(kThreatDBUpdate, recs, ConfigFolder() + L"good.kcf", 1);
  testing_support::WriteAll(ConfigFolder() + L"bad.kcf", std::string(5000, '\x07'));
  // The groups are appended without a reset, so the indices 0 and 1 used below rely on the
  // registry being empty at this point.
  auto& r = basThreatDBCacheFile::ThreatDBRegistry;
  for (const wchar_t* f : {L"bad.kcf", L"good.kcf"}) {
    ThreatDBGroupRecord g;
    g.GroupType = kThreatDBUpdate;
    g.CacheFile = ConfigFolder() + f;
    r.Groups.push_back(g);
  }
  r.GroupCount = 2;
  // Takes offset and count from the files' headers, which OpenGroups does by hand in other tests.
  // The bad header leaves its group with no records and does not stop the loop from reaching the
  // next one.
  basCoreEngine::LoadDBCacheHeaders();
  EXPECT_EQ(r.Groups[0].RecordCount, 0);
  EXPECT_EQ(r.Groups[1].RecordOffset, good.offset);
  basCoreEngine::OpenDBCaches();
  // A handle of 0 stands for a cache that is not open.
  EXPECT_EQ(r.Groups[0].CacheHandle, 0);
  std::wstring name;
  int32_t index = -1;
  ASSERT_TRUE(Hash(L"0123456789abcdef0123456789abcdef", false, name, index));
  EXPECT_EQ(name, L"Found");
}

TEST(DamagedCacheTest, FailedWriteLeavesNoCache) {
  DbFolder folder;
  auto& r = basThreatDBCacheFile::ThreatDBRegistry;
  ThreatDBGroupRecord g;
  g.GroupType = kThreatDBCore;
  // Without this mark the group would be passed over, and the call would return false before it
  // tried to write.
  g.Rebuild = true;
  g.CacheFile = ConfigFolder() + L"missing folder\\c.kcf";
  r.Groups.push_back(g);
  r.GroupCount = 1;
  basCoreEngine::CoreRecords.Reset();
  // A valid record is supplied, so the failure comes from the missing folder and not from having
  // nothing to store.
  basCoreEngine::CoreRecords.items.push_back(
      {L"A", L"0123456789abcdef0123456789abcdef", 0, L"", 0, 0});
  EXPECT_FALSE(basCoreEngine::BuildDBCache(kThreatDBCore, 0));
  EXPECT_FALSE(os::FileExists(g.CacheFile));
  EXPECT_FALSE(basCoreEngine::DBCachesOpen());
  // A group not marked for rebuild, or of another type, is passed over.
  r.Groups[0].Rebuild = false;
  EXPECT_FALSE(basCoreEngine::BuildDBCache(kThreatDBCore, 0));
}

TEST(DamagedCacheTest, NoCacheWithoutRecordArrays) {
  DbFolder folder;
  // Starts with an index other than -1, so the check shows that the lookup sets it even with
  // nothing to search.
  std::wstring name = L"x";
  int32_t index = 5;
  EXPECT_FALSE(Hash(L"44d88612fea8a8f36de82e1278abb02f", true, name, index));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(basCoreEngine::GetSignatureCount(), 0);
}

}  // namespace
