// Our help-file reader against a help file made by chmcmd and one written
// byte by byte (fixtures/chm_make.py), with what extract_chmLib extracts as
// the answer; and against damaged shapes that must end, keep what they can
// and say they were not read whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/os.h"
#include "readers/archive/archive_test_util.h"
#include "readers/archive/memory_entries.h"
#include "readers/archive/unpack_budget.h"
#include "readers/chm/chm_parser.h"

namespace {

using archive_test::Fixture;

std::wstring Chm(const std::string& name) { return Fixture("chm", name); }

// The files of a tree (folders left out), by relative path.
std::map<std::string, std::vector<uint8_t>> Files(const std::wstring& root) {
  std::map<std::string, std::vector<uint8_t>> out;
  if (!os::FolderExists(root)) return out;
  for (auto& [rel, item] : archive_test::ListTree(root))
    if (!item.folder) out[rel] = item.bytes;
  return out;
}

std::vector<std::string> Lines(const std::string& name) {
  std::vector<std::string> out;
  std::string cur;
  for (uint8_t b : testing_support::ReadAll(Chm(name))) {
    if (b == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(b));
    }
  }
  return out;
}

// What extract_chmLib wrote for a help file, by relative path.
std::map<std::string, std::vector<uint8_t>> Answer(const std::string& list,
                                                   const std::string& folder) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const std::string& rel : Lines(list))
    out[rel] = testing_support::ReadAll(Chm(folder + "/" + rel));
  return out;
}

// The contents of the entries chm_make.py says a reader can reach.
std::multiset<std::vector<uint8_t>> Reachable(const std::string& shape) {
  std::multiset<std::vector<uint8_t>> out;
  for (const std::string& line : Lines("made_" + shape + ".files")) {
    const std::string hex = line.substr(line.find('\t') + 1);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.insert(bytes);
  }
  return out;
}

TEST(ChmParser, ExtractsLikeExtractChmLib) {
  struct Case {
    const char* file;
    const char* list;
    const char* answer;
  } cases[] = {
      {"help.chm", "help.files", "answer"},             // chmcmd: LZX compressed frames
      {"made_good.chm", "made_good.answer", "made_answer"},  // stored and uncompressed LZX blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing_support::TempFolder tmp;
    cCHMParser parser;
    ASSERT_TRUE(parser.ParseCHM(Chm(c.file), tmp.path() + L"out"));
    EXPECT_FALSE(parser.Faulted()) << text::ToUtf8(errors::Current().description);
    EXPECT_FALSE(parser.Cut());
    const auto answer = Answer(c.list, c.answer);
    ASSERT_FALSE(answer.empty());
    // Byte for byte, and nothing else: the internal storage is not written.
    EXPECT_EQ(Files(tmp.path() + L"out"), answer);
    // Empty streams leave nothing, not even their folder.
    EXPECT_FALSE(os::FolderExists(tmp.path() + L"out\\empty"));
  }
}

TEST(ChmParser, NotAHelpFileExtractsNothing) {
  testing_support::TempFolder tmp;
  cCHMParser parser;
  for (const char* name : {"fake.chm", "missing.chm"}) {
    EXPECT_TRUE(parser.ParseCHM(Chm(name), tmp.path() + L"out"));
    EXPECT_FALSE(parser.Faulted());
    EXPECT_FALSE(os::FolderExists(tmp.path() + L"out"));
  }
}

// Every entry a reader can reach is written to a file of its own below the
// folder; a damaged directory or section ends (no loop, no claimed size
// believed) and is said.
TEST(ChmParser, KeepsEveryEntryAndEndsOnDamage) {
  struct Case {
    const char* shape;
    bool damaged;
  } cases[] = {
      {"dups", false},        // same name, case twins, same after cleaning, a file as a folder
      {"selfchunk", true},    // a directory chunk whose next chunk is itself
      {"loop", true},         // two chunks naming each other
      {"hugeencint", true},   // lengths and offsets of 2^62 and more, a name longer than its chunk
      {"resetpast", true},    // frames the reset table puts past the section
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    testing_support::TempFolder tmp;
    cCHMParser parser;
    ASSERT_TRUE(parser.ParseCHM(Chm(std::string("made_") + c.shape + ".chm"), tmp.path() + L"out"));
    EXPECT_EQ(parser.Faulted(), c.damaged);
    EXPECT_FALSE(parser.Cut());
    std::multiset<std::vector<uint8_t>> written;
    for (auto& [rel, bytes] : Files(tmp.path() + L"out")) written.insert(bytes);
    for (const auto& want : Reachable(c.shape))
      EXPECT_TRUE(written.count(want) >= Reachable(c.shape).count(want))
          << std::string(want.begin(), want.end());
    // Nothing lands outside the output folder.
    for (auto& e : std::filesystem::directory_iterator(archive_test::HostPath(tmp.path())))
      EXPECT_EQ(e.path().filename(), "out");
  }
}

// The extraction asks the budget before each entry, each chunk written and
// each compressed frame decoded; the first refusal ends it.
TEST(ChmParser, StopsWhereTheBudgetRefuses) {
  struct Case {
    const char* name;
    uint64_t max_bytes, max_entries;
    int stop_after;  // stop-test answers before it says stop; -1: never
    uint64_t most_written;
  } cases[] = {
      {"bytes", 40000, 0, -1, 40000},
      {"entries", 0, 2, -1, 200000},
      {"time", 0, 0, 3, 200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder tmp;
    cUnpackBudget budget(c.max_bytes, c.max_entries);
    int asked = 0;
    if (c.stop_after >= 0) budget.SetStopTest([&] { return ++asked > c.stop_after; });
    cCHMParser parser;
    parser.SetBudget(&budget);
    ASSERT_TRUE(parser.ParseCHM(Chm("made_good.chm"), tmp.path() + L"out"));
    EXPECT_TRUE(parser.Cut());
    EXPECT_FALSE(parser.Faulted());
    uint64_t total = 0;
    size_t files = 0;
    for (auto& [rel, bytes] : Files(tmp.path() + L"out")) {
      total += bytes.size();
      ++files;
    }
    EXPECT_LE(total, c.most_written);
    if (c.max_entries) {
      EXPECT_LE(files, c.max_entries);
    }
  }
}

// A caller that scans each file as it ends is told of it at once, with the
// place it has or would have; files that fit the memory store are kept there
// and nothing is written for them, larger ones are written as ever. An
// answer of False ends the extraction at that file.
TEST(ChmParser, TellsEachFileAsItEndsAndKeepsSmallOnesInMemory) {
  struct Case {
    const char* name;
    size_t entry_limit;  // of the memory store; 0 keeps only empty files
    int stop_at;         // the place answered False; 0: never
  } cases[] = {{"memory", 1 << 20, 0}, {"files", 0, 0}, {"stopped", 1 << 20, 2}};
  const auto answer = Answer("made_good.answer", "made_answer");
  ASSERT_GT(answer.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempFolder tmp;
    const std::wstring out = tmp.path() + L"out";
    cMemoryEntries memory(c.entry_limit, c.entry_limit);
    std::map<std::string, std::vector<uint8_t>> told;
    std::vector<int32_t> places;
    int32_t total = 0;
    size_t kept = 0;
    cCHMParser parser;
    parser.SetMemoryEntries(&memory);
    parser.SetEntryDone([&](const std::wstring& path, int32_t number, int32_t place,
                            int32_t listed) {
      std::string rel = text::ToUtf8(path.substr(out.size() + 1));
      std::replace(rel.begin(), rel.end(), '\\', '/');
      if (const auto* bytes = memory.Find(number)) {
        EXPECT_FALSE(os::FileExists(path)) << rel;
        told[rel] = *bytes;
        ++kept;
      } else {
        told[rel] = testing_support::ReadAll(path);
      }
      memory.Clear();
      places.push_back(place);
      total = listed;
      return place != c.stop_at;
    });
    ASSERT_TRUE(parser.ParseCHM(Chm("made_good.chm"), out));
    EXPECT_FALSE(parser.Faulted());
    EXPECT_EQ(parser.Stopped(), c.stop_at != 0);
    if (c.stop_at) {
      EXPECT_EQ(places, (std::vector<int32_t>{1, 2}));
      continue;
    }
    EXPECT_EQ(told, answer);
    EXPECT_EQ(total, static_cast<int32_t>(answer.size()));
    EXPECT_EQ(places.back(), total);
    if (c.entry_limit) {
      EXPECT_EQ(kept, answer.size());
      EXPECT_FALSE(os::FolderExists(out));
    } else {
      EXPECT_EQ(Files(out), answer);
    }
  }
}

}  // namespace
