/*
 * Checks how cPE::ExtractStreams cuts a file of several executables laid end to end into
 * cFileBindItem pieces. The tests take the pieces one call at a time, all in one call held in
 * memory, and under a cap on their number. Positions in an item count from 1 and include the last
 * byte, so a piece's length is end - start + 1 and the next piece starts at end + 1.
 */
#include "scanner/pe/file_bind.h"

#include <gtest/gtest.h>

#include "scanner/pe/pe_analyser.h"
#include "../scanner_test_util.h"

namespace {

using Items = std::vector<std::shared_ptr<cFileBindItem>>;

std::vector<uint8_t> Bytes(const std::string& fixture) {
  return testing_support::ReadAll(scanner_test::PEFixture(fixture));
}

TEST(FileBind, FirstPieceThenTheRest) {
  testing_support::TempFolder out;
  const auto host = Bytes("hello64.exe"), bound = Bytes("suspicious64.exe");
  const int32_t n = static_cast<int32_t>(host.size());
  cPE pe;
  Items items;
  ASSERT_TRUE(pe.ExtractStreams(scanner_test::PEFixture("joined.exe"), out.path(), false,
                                kExtractFirstOnly, 1, items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->strBaseName, L"Stream0001");
  EXPECT_EQ(items[0]->lngStartPos, 1);
  EXPECT_EQ(items[0]->lngEndPos, n);
  EXPECT_EQ(items[0]->lngLength, n);
  EXPECT_EQ(items[0]->strFile, out / L"Stream0001.exe");
  EXPECT_EQ(testing_support::ReadAll(items[0]->strFile), host);

  // Continuing needs the position after the last piece and the same vector: the new item is
  // appended, so items[0] stays valid and the numbering goes on at Stream0002.
  ASSERT_TRUE(pe.ExtractStreams(scanner_test::PEFixture("joined.exe"), out.path(), false,
                                kExtractContinue, items[0]->lngEndPos + 1, items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]->strBaseName, L"Stream0002");
  EXPECT_EQ(items[1]->lngStartPos, n + 1);
  EXPECT_EQ(testing_support::ReadAll(items[1]->strFile), bound);
}

TEST(FileBind, AllPiecesInMemoryAndFalseBoundaries) {
  testing_support::TempFolder dir;
  // An "MZ" whose e_lfanew points past the end, then one at bytes that are
  // not "PE\0\0": neither is a boundary.
  auto host = Bytes("hello64.exe"), tail = Bytes("hello32.exe");
  std::vector<uint8_t> file = host;
  std::vector<uint8_t> fake(64, 0);
  fake[0] = 'M';
  fake[1] = 'Z';
  scanner_test::Put32(fake, 60, 0x7FFFFFF0);
  file.insert(file.end(), fake.begin(), fake.end());
  // The first copy is already in the file, so the array can be reused. Offset 4 counts from this
  // stub's own "MZ" and lands on its zero bytes.
  scanner_test::Put32(fake, 60, 4);
  file.insert(file.end(), fake.begin(), fake.end());
  file.insert(file.end(), tail.begin(), tail.end());
  std::wstring path = dir / L"x.exe";
  testing_support::WriteAll(path, file);

  cPE pe;
  Items items;
  ASSERT_TRUE(pe.ExtractStreams(path, L"", true, kExtractAll, 1, items));
  ASSERT_EQ(items.size(), 2u);
  // Both 64-byte stubs stay at the end of the host's piece: 2 x 64 = 128.
  EXPECT_EQ(items[0]->Content().size(), host.size() + 128);
  EXPECT_EQ(items[1]->Content(), tail);
  EXPECT_EQ(items[1]->strFile, L"");

  // A file holding a single program has nothing to cut: the call returns false and adds no item,
  // not even the whole file.
  for (int32_t mode : {kExtractFirstOnly, kExtractAll}) {
    Items none;
    EXPECT_FALSE(
        pe.ExtractStreams(scanner_test::PEFixture("hello64.exe"), L"", false, mode, 1, none));
    EXPECT_TRUE(none.empty());
  }
  Items missing;
  EXPECT_FALSE(pe.ExtractStreams(dir / L"missing.exe", L"", false, kExtractAll, 1, missing));
}

// A file of hundreds of embedded headers is cut at the first few only; the
// rest of the file is one last piece, so nothing is lost and little written.
TEST(FileBind, PiecesAreCappedWhileCutting) {
  testing_support::TempFolder dir;
  const auto tail = Bytes("hello32.exe");
  std::vector<uint8_t> file = Bytes("hello64.exe");
  for (int i = 0; i < 300; ++i) file.insert(file.end(), tail.begin(), tail.end());
  const std::wstring path = dir / L"many.exe";
  testing_support::WriteAll(path, file);

  cPE pe;
  pe.SetMaxPieces(5);
  Items items;
  ASSERT_TRUE(pe.ExtractStreams(path, dir / L"out", false, kExtractAll, 1, items));
  // Five pieces are cut, the host and four copies of the tail; the sixth holds the other 296
  // copies uncut.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(testing_support::ReadAll(items[4]->strFile), tail);
  EXPECT_EQ(items[5]->lngEndPos, static_cast<int32_t>(file.size()));
  EXPECT_EQ(testing_support::ReadAll(items[5]->strFile).size(),
            file.size() - static_cast<size_t>(items[5]->lngStartPos) + 1);
}

}  // namespace
