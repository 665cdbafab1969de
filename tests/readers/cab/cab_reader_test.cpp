// Our own cabinet reader against cabinets made by gcab (fixtures/cab.sh), with
// what cabextract lists and extracts as the answer, intact and damaged.
#include <gtest/gtest.h>

#include <set>

#include "readers/archive/archive_test_util.h"
#include "readers/cab/cab_reader.h"

namespace {

using archive_test::All;
using archive_test::Fixture;

// The files (not folders) of a tree, by relative path.
std::map<std::string, std::vector<uint8_t>> Files(const std::wstring& root) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (auto& [rel, item] : archive_test::ListTree(root))
    if (!item.folder) out[rel] = item.bytes;
  return out;
}

// The lines of an answer file, "\" separators as stored in cabinets.
std::set<std::wstring> Lines(const std::string& relative, const std::string& family = "cab") {
  std::set<std::wstring> out;
  std::string cur;
  for (uint8_t b : testing_support::ReadAll(Fixture(family, relative))) {
    if (b == '\n') {
      out.insert(text::FromUtf8(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(b));
    }
  }
  return out;
}

TEST(CabReader, ListsAndUnpacksLikeCabextract) {
  for (std::string kind : {"stored", "mszip", "one"}) {
    SCOPED_TRACE(kind);
    cCabReader cab;
    archive_test::Messages msgs(cab);
    ASSERT_TRUE(cab.GetContents(Fixture("cab", kind + ".cab")));
    const std::set<std::wstring> names = Lines(kind + ".names");
    ASSERT_EQ(static_cast<size_t>(cab.FileCount()), names.size());
    for (int32_t i = 1; i <= cab.FileCount(); ++i) EXPECT_TRUE(names.count(cab.FileName(i)));
    testing_support::TempFolder tmp;
    ASSERT_EQ(cab.Unpack(All(cab.FileCount()), tmp.path()), kUnpackDone);
    EXPECT_TRUE(msgs.texts.empty());
    EXPECT_EQ(Files(tmp.path()), Files(Fixture("cab", kind + ".out")));
  }
}

// One file at a time, in order and backwards, as the scanner's batches ask:
// the same bytes as one whole unpack.
TEST(CabReader, FileByFileInAnyOrder) {
  cCabReader cab;
  ASSERT_TRUE(cab.GetContents(Fixture("cab", "mszip.cab")));
  const int32_t n = cab.FileCount();
  for (bool backwards : {false, true}) {
    testing_support::TempFolder tmp;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = backwards ? n - k : k + 1;
      std::vector<bool> one(static_cast<size_t>(n) + 1, false);
      one[static_cast<size_t>(i)] = true;
      ASSERT_EQ(cab.Unpack(one, tmp.path()), kUnpackDone);
      EXPECT_FALSE(cab.WrittenPath(i).empty());
    }
    EXPECT_EQ(Files(tmp.path()), Files(Fixture("cab", "mszip.out")));
  }
}

// Records that alternate between the two ends of one folder: the folder is
// decoded once, in order, and every file comes out as cabextract writes it.
TEST(CabReader, FilesAlternatingBetweenTheEndsOfAFolder) {
  cCabReader cab;
  archive_test::Messages msgs(cab);
  ASSERT_TRUE(cab.GetContents(Fixture("cab", "alternating.cab")));
  testing_support::TempFolder tmp;
  ASSERT_EQ(cab.Unpack(All(cab.FileCount()), tmp.path()), kUnpackDone);
  EXPECT_TRUE(msgs.texts.empty());
  EXPECT_EQ(Files(tmp.path()), Files(Fixture("cab", "alternating.out")));
}

// A damaged record or block costs only the files it touches: the rest is
// unpacked as cabextract unpacks it, the lost files are the ones cabextract
// fails, each with a note and no written path. (cabextract refuses the whole
// of stored_bad_folder; its answer is the intact cabinet less that file.)
TEST(CabReader, ADamagedRecordOrBlockCostsOnlyItsFiles) {
  for (std::string kind : {"stored_bad_offset", "mszip_bad_offset", "stored_bad_size",
                           "stored_bad_block", "stored_bad_folder", "mszip_as_lzx"}) {
    SCOPED_TRACE(kind);
    cCabReader cab;
    archive_test::Messages msgs(cab);
    ASSERT_TRUE(cab.GetContents(Fixture("cab", kind + ".cab")));
    ASSERT_EQ(cab.FileCount(), 4);
    testing_support::TempFolder tmp;
    EXPECT_EQ(cab.Unpack(All(cab.FileCount()), tmp.path()), kUnpackDone);
    EXPECT_EQ(Files(tmp.path()), Files(Fixture("cab", kind + ".out")));
    std::set<std::wstring> lost;
    for (int32_t i = 1; i <= cab.FileCount(); ++i)
      if (cab.WrittenPath(i).empty()) lost.insert(cab.FileName(i));
    EXPECT_EQ(lost, Lines(kind + ".failed"));
    std::set<std::wstring> noted(msgs.entries.begin(), msgs.entries.end());
    EXPECT_EQ(noted, lost);
  }
}

// LZX folders (fixtures/lzx.sh: our own compressor, checked by cabextract):
// every window size and block kind, E8 translation, decoded as cabextract
// decodes them, also file by file from the back, which restarts the folder.
TEST(CabReader, LzxFoldersUnpackLikeCabextract) {
  for (std::string kind : {"lzx15_verbatim", "lzx16_mixed", "lzx21_aligned", "lzx15_e8_aligned"}) {
    SCOPED_TRACE(kind);
    cCabReader cab;
    archive_test::Messages msgs(cab);
    ASSERT_TRUE(cab.GetContents(Fixture("lzx", kind + ".cab")));
    ASSERT_EQ(cab.FileCount(), 3);
    testing_support::TempFolder tmp;
    ASSERT_EQ(cab.Unpack(All(cab.FileCount()), tmp.path()), kUnpackDone);
    EXPECT_TRUE(msgs.texts.empty());
    const auto answer = Files(Fixture("lzx", kind + ".out"));
    EXPECT_EQ(Files(tmp.path()), answer);
    testing_support::TempFolder back;
    for (int32_t i = cab.FileCount(); i >= 1; --i) {
      std::vector<bool> one(4, false);
      one[static_cast<size_t>(i)] = true;
      ASSERT_EQ(cab.Unpack(one, back.path()), kUnpackDone);
    }
    EXPECT_EQ(Files(back.path()), answer);
  }
}

// A frame of garbage that passes its checksum: the LZX decoder refuses it,
// the files before it are unpacked, the files it touches and the ones after
// are lost with a note, as cabextract loses them.
TEST(CabReader, DamagedLzxFrameCostsTheFilesFromItOn) {
  cCabReader cab;
  archive_test::Messages msgs(cab);
  ASSERT_TRUE(cab.GetContents(Fixture("lzx", "lzx_bad_frame.cab")));
  testing_support::TempFolder tmp;
  EXPECT_EQ(cab.Unpack(All(cab.FileCount()), tmp.path()), kUnpackDone);
  EXPECT_EQ(Files(tmp.path()), Files(Fixture("lzx", "lzx_bad_frame.out")));
  std::set<std::wstring> lost;
  for (int32_t i = 1; i <= cab.FileCount(); ++i)
    if (cab.WrittenPath(i).empty()) lost.insert(cab.FileName(i));
  EXPECT_EQ(lost, Lines("lzx_bad_frame.failed", "lzx"));
  std::set<std::wstring> noted(msgs.entries.begin(), msgs.entries.end());
  EXPECT_EQ(noted, lost);
}

// The budget is asked at every frame while an LZX folder is decoded.
TEST(CabReader, BudgetStopsAnLzxUnpack) {
  cCabReader cab;
  archive_test::Messages msgs(cab);
  ASSERT_TRUE(cab.GetContents(Fixture("lzx", "lzx21_aligned.cab")));
  cUnpackBudget budget(100000, 0);
  cab.SetBudget(&budget);
  testing_support::TempFolder tmp;
  EXPECT_EQ(cab.Unpack(All(cab.FileCount()), tmp.path()), kUnpackStoppedBudget);
  EXPECT_TRUE(msgs.Has(kBudgetSpentMessage));
  EXPECT_TRUE(Files(tmp.path()).empty());
}

// A record table cut short: the records that exist are listed, the others
// are listed unnamed and never written.
TEST(CabReader, CutRecordTableListsEveryDeclaredFile) {
  auto bytes = testing_support::ReadAll(Fixture("cab", "stored.cab"));
  const uint32_t files_at = bytes[16] | bytes[17] << 8 | bytes[18] << 16;
  testing_support::TempFolder tmp;
  const std::wstring cut = tmp / L"cut.cab";
  testing_support::WriteAll(
      cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + files_at + 16 + 8));
  cCabReader cab;
  ASSERT_TRUE(cab.GetContents(cut));
  ASSERT_EQ(cab.FileCount(), 4);
  EXPECT_EQ(cab.FileName(1), L"a.txt");
  EXPECT_EQ(cab.FileName(2), L"");
  testing_support::TempFolder dest;
  EXPECT_EQ(cab.Unpack(All(4), dest.path()), kUnpackDone);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_TRUE(cab.WrittenPath(i).empty()) << i;
  EXPECT_TRUE(Files(dest.path()).empty());
}

// The unpack budget stops the reader before a file that does not fit; no
// part of that file is left behind.
TEST(CabReader, BudgetStopsTheUnpack) {
  cCabReader cab;
  archive_test::Messages msgs(cab);
  ASSERT_TRUE(cab.GetContents(Fixture("cab", "mszip.cab")));
  cUnpackBudget budget(1000, 0);
  cab.SetBudget(&budget);
  testing_support::TempFolder tmp;
  EXPECT_EQ(cab.Unpack(All(cab.FileCount()), tmp.path()), kUnpackStoppedBudget);
  EXPECT_TRUE(msgs.Has(kBudgetSpentMessage));
  auto written = Files(tmp.path());
  EXPECT_EQ(written.size(), 2u);
  EXPECT_TRUE(written.count("a.txt"));
  EXPECT_TRUE(written.count("sub/b.txt"));
}

TEST(CabReader, NotACabinet) {
  cCabReader cab;
  archive_test::Messages msgs(cab);
  EXPECT_FALSE(cab.GetContents(Fixture("cab", "stored.names")));
  EXPECT_FALSE(msgs.texts.empty());
  EXPECT_EQ(cab.FileCount(), 0);
}

}  // namespace
