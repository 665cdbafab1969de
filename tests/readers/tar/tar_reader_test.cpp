#include <gtest/gtest.h>

#include <cstring>

#include "readers/archive/archive_test_util.h"
#include "readers/tar/tar_reader.h"

namespace {

using archive_test::All;
using archive_test::Fixture;

TEST(TarReader, UnpacksWhatTarUnpacks) {
  for (std::string name : {"gnu", "ustar", "bsd"}) {
    SCOPED_TRACE(name);
    cTar tar;
    archive_test::Messages msgs(tar);
    ASSERT_TRUE(tar.GetContents(Fixture("tar", name + ".tar")));
    testing_support::TempFolder tmp;
    ASSERT_EQ(tar.Unpack(All(tar.FileCount()), tmp.path()), kUnpackDone);
    EXPECT_TRUE(msgs.texts.empty()) << (msgs.texts.empty() ? "" : text::ToUtf8(msgs.texts[0]));
    auto ours = archive_test::ListTree(tmp.path());
    auto theirs = archive_test::ListTree(Fixture("tar", "expected_" + name));
    ASSERT_EQ(ours.size(), theirs.size());
    for (auto& [rel, item] : theirs) {
      ASSERT_TRUE(ours.count(rel)) << rel;
      EXPECT_TRUE(ours[rel] == item) << rel;
      EXPECT_EQ(ours[rel].dos_date, item.dos_date) << rel;
      EXPECT_EQ(ours[rel].dos_time, item.dos_time) << rel;
    }
  }
}

// A header is known by its checksum, in every format GNU tar and bsdtar
// write; a header with one byte changed, a block of zeros and other files'
// first bytes are not headers.
TEST(TarReader, HeaderIsKnownByItsChecksum) {
  for (const char* name : {"v7", "gnu", "ustar", "bsd"}) {
    SCOPED_TRACE(name);
    auto bytes = testing_support::ReadAll(Fixture("tar", std::string(name) + ".tar"));
    ASSERT_GE(bytes.size(), 512u);
    EXPECT_TRUE(cTar::IsHeader(bytes.data(), bytes.size()));
    EXPECT_FALSE(cTar::IsHeader(bytes.data(), 511));
    bytes[10] ^= 0x20;
    EXPECT_FALSE(cTar::IsHeader(bytes.data(), bytes.size()));
  }
  std::vector<uint8_t> zeros(512, 0), text(512, 'a');
  EXPECT_FALSE(cTar::IsHeader(zeros.data(), zeros.size()));
  EXPECT_FALSE(cTar::IsHeader(text.data(), text.size()));
  auto file = testing_support::ReadAll(Fixture("tar", "src/a.txt"));
  EXPECT_FALSE(cTar::IsHeader(file.data(), file.size()));
}

TEST(TarReader, NumbersAndWalk) {
  auto field = [](const char* s) {
    std::vector<uint8_t> f(12, 0);
    std::memcpy(f.data(), s, std::strlen(s));
    return f;
  };
  EXPECT_EQ(cTar::ParseNumber(field("00000001750 ").data(), 12), 1000);
  EXPECT_EQ(cTar::ParseNumber(field("           ").data(), 12), 0);
  std::vector<uint8_t> b256 = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00};
  EXPECT_EQ(cTar::ParseNumber(b256.data(), 12), 256);

  // Without end blocks, and with a header of NULs in the middle.
  auto bytes = testing_support::ReadAll(Fixture("tar", "ustar.tar"));
  cTar full;
  ASSERT_TRUE(full.GetContents(Fixture("tar", "ustar.tar")));
  testing_support::TempFolder tmp;
  size_t end = bytes.size();
  while (end >= 512 && std::all_of(bytes.begin() + static_cast<long>(end - 512),
                                   bytes.begin() + static_cast<long>(end), [](uint8_t c) { return c == 0; }))
    end -= 512;
  testing_support::WriteAll(tmp / L"cut.tar", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(end)));
  cTar cut;
  ASSERT_TRUE(cut.GetContents(tmp / L"cut.tar"));
  EXPECT_EQ(cut.FileCount(), full.FileCount());
  EXPECT_EQ(cut.CommentsFile(1), L"Not Supported");
  EXPECT_EQ(cut.CommentsFile(0), L"");
  EXPECT_EQ(cut.Unpack(std::vector<bool>(static_cast<size_t>(cut.FileCount()), true), tmp.path()),
            kUnpackRefused);
  cTar none;
  EXPECT_EQ(none.Unpack(All(0), tmp.path()), kUnpackRefused);
}

// A pax size over a header size of 0 (also in a record set over 1 MiB), an
// entry of an unknown type and GNU sparse files in pax form (versions 1.0 and
// 0.1: the EICAR test file, a hole, more data) unpack as GNU tar extracts
// them, the entry after each too; an old GNU sparse entry's stored data is
// written as plain data, so what GNU tar puts after the hole is in our file too.
TEST(TarReader, PaxSizeUnknownTypesAndSparseDataAreRead) {
  for (std::string name : {"pax_size", "unknown_type", "pax_big", "sparse_pax", "sparse_pax01"}) {
    SCOPED_TRACE(name);
    cTar tar;
    testing_support::TempFolder tmp;
    ASSERT_TRUE(tar.GetContents(Fixture("tar", name + ".tar")));
    ASSERT_EQ(tar.Unpack(All(tar.FileCount()), tmp.path()), kUnpackDone);
    auto ours = archive_test::ListTree(tmp.path());
    auto theirs = archive_test::ListTree(Fixture("tar", "expected_" + name));
    ASSERT_EQ(ours.size(), theirs.size());
    for (auto& [rel, item] : theirs) EXPECT_TRUE(ours[rel].bytes == item.bytes) << rel;
  }
  cTar tar;
  testing_support::TempFolder tmp;
  ASSERT_TRUE(tar.GetContents(Fixture("tar", "sparse.tar")));
  ASSERT_EQ(tar.Unpack(All(tar.FileCount()), tmp.path()), kUnpackDone);
  auto ours = archive_test::ListTree(tmp.path())["sparse.bin"].bytes;
  auto theirs = archive_test::ListTree(Fixture("tar", "expected_sparse"))["sparse.bin"].bytes;
  std::string data(theirs.begin() + (3 << 20), theirs.begin() + (3 << 20) + 2200);
  EXPECT_NE(std::string(ours.begin(), ours.end()).find(data), std::string::npos);
}

// A sparse map that is no map (a count that is not a number, regions past
// the stored data) is not written with a wrong size: the entry is refused,
// which its caller reports as unread, and the entry after it is still read.
TEST(TarReader, BadSparseMapRefusesOnlyItsEntry) {
  auto bytes = testing_support::ReadAll(Fixture("tar", "sparse_pax.tar"));
  std::string s(bytes.begin(), bytes.end());
  const size_t header = s.find("GNUSparseFile");
  ASSERT_NE(header, std::string::npos);
  const size_t map = (header / 512 + 1) * 512;
  ASSERT_EQ(s.substr(map, 4), "3\n0\n");
  struct Case {
    const char* what;
    size_t at;  // in "3\n0\n4096\n..."
    char put;
  } cases[] = {{"count not a number", 0, 'x'}, {"region past the data", 4, '9'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bad = bytes;
    bad[map + c.at] = static_cast<uint8_t>(c.put);
    testing_support::TempFolder tmp;
    std::wstring file = tmp / L"bad.tar";
    testing_support::WriteAll(file, bad);
    cTar tar;
    archive_test::Messages msgs(tar);
    ASSERT_TRUE(tar.GetContents(file));
    ASSERT_EQ(tar.FileCount(), 2);
    testing_support::TempFolder out;
    EXPECT_EQ(tar.Unpack(All(tar.FileCount()), out.path()), kUnpackDone);
    EXPECT_TRUE(tar.WrittenPath(1).empty());
    EXPECT_FALSE(tar.WrittenPath(2).empty());
  }
}

// A pax record set that breaks off (a record length that runs past the
// set) may have lost the size it carried: its entry is refused, not read
// with the header's size of 0.
TEST(TarReader, BrokenPaxRecordsRefuseTheirEntry) {
  auto bytes = testing_support::ReadAll(Fixture("tar", "pax_size.tar"));
  ASSERT_EQ(std::string(bytes.begin() + 512, bytes.begin() + 515), "13 ");
  bytes[512] = '9';  // "93 size=...": past the end of the set
  testing_support::TempFolder tmp;
  std::wstring file = tmp / L"broken.tar";
  testing_support::WriteAll(file, bytes);
  cTar tar;
  ASSERT_TRUE(tar.GetContents(file));
  ASSERT_GE(tar.FileCount(), 1);
  testing_support::TempFolder out;
  tar.Unpack(All(tar.FileCount()), out.path());
  EXPECT_TRUE(tar.WrittenPath(1).empty());
}

}  // namespace
