/*
 * Checks cISO9660Reader against fixture images listed in a manifest and against small images built
 * byte by byte in memory. ReadISO walks the directories and fills the file list; ParseFile then
 * turns an index into path, start and size, and ExtractFile copies that range out. Most tests go
 * through Listing, which turns the reader's list into a map that can be compared whole. A reader
 * may be reused: a further ReadISO replaces the results of the one before, including the cut
 * directories.
 */
#include "readers/iso/iso9660_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "foundation/text_codec.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempFolder;

std::wstring Fixture(const std::string& name) {
  return testing_support::FixtureDir("readers") + L"iso\\" + text::FromUtf8(name);
}

// One manifest row: extent is a sector number, size is in bytes, and expected_file is a name
// inside the expected folder.
struct Expected {
  std::wstring path;
  int64_t extent, size;
  std::string expected_file;
};

// Groups the rows by image. Each line holds five tab-separated fields: image, path, extent, size
// and expected file. An extent or size that is not a number makes stoll throw, which fails the
// test.
std::map<std::string, std::vector<Expected>> Manifest() {
  auto bytes = ReadAll(Fixture("manifest.txt"));
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::map<std::string, std::vector<Expected>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream ls(line);
    std::string image, path, extent, size, exp;
    std::getline(ls, image, '\t');
    std::getline(ls, path, '\t');
    std::getline(ls, extent, '\t');
    std::getline(ls, size, '\t');
    std::getline(ls, exp, '\t');
    // Win32 names keep no trailing dot ("NOEXT." of a level-1 image), so the
    // shared entry-name rules drop it.
    std::wstring name = text::FromAnsi(path);
    // The empty test must come first, since back() on an empty string is undefined.
    if (!name.empty() && name.back() == L'.') name.pop_back();
    out[image].push_back({name, std::stoll(extent), std::stoll(size), exp});
  }
  return out;
}

// Maps each path to its sector and size. Two entries with the same path fall together here, so
// comparing the map's size with Files().size() reveals duplicates.
std::map<std::wstring, std::pair<int64_t, int64_t>> Listing(const cISO9660Reader& r) {
  std::map<std::wstring, std::pair<int64_t, int64_t>> out;
  for (size_t i = 0; i < r.Files().size(); ++i) {
    std::wstring path;
    int64_t start = 0, size = 0;
    EXPECT_TRUE(r.ParseFile(i, path, start, size));
    // ParseFile gives the start as sector * 2048 + 2: sector 18 gives 36866, and (36866 - 2) /
    // 2048 is 18 again. The division would hide an offset of a few bytes, so HandMadeRecords
    // checks the exact start.
    out[path] = {(start - 2) / 2048, size};
  }
  return out;
}

TEST(Iso9660ReaderTest, ListsAndExtractsWhatIsoinfoReads) {
  auto manifest = Manifest();
  // Without a lower bound, an empty manifest would let the loop below pass with nothing tested.
  ASSERT_GE(manifest.size(), 5u);
  TempFolder tmp;
  for (const auto& [image, files] : manifest) {
    SCOPED_TRACE(image);
    cISO9660Reader r;
    ASSERT_TRUE(r.IsISO(Fixture(image)));
    ASSERT_TRUE(r.ReadISO(Fixture(image)));
    auto listing = Listing(r);
    std::map<std::wstring, std::pair<int64_t, int64_t>> want;
    for (const auto& e : files) want[e.path] = {e.extent, e.size};
    // Comparing whole maps catches extra entries as well as missing ones.
    EXPECT_EQ(listing, want);
    for (size_t i = 0; i < r.Files().size(); ++i) {
      std::wstring path;
      int64_t start = 0, size = 0;
      r.ParseFile(i, path, start, size);
      const Expected* e = nullptr;
      for (const auto& f : files) {
        if (f.path == path) e = &f;
      }
      // Has to stop the test here, because e is dereferenced below.
      ASSERT_NE(e, nullptr);
      // The same file is written for each entry, so bytes left from a longer earlier one would
      // show up as a mismatch.
      std::wstring dest = tmp / L"out.bin";
      ASSERT_TRUE(r.ExtractFile(i, dest));
      EXPECT_EQ(ReadAll(dest), ReadAll(Fixture("expected\\" + e->expected_file)))
          << text::ToUtf8(path);
    }
  }
}

TEST(Iso9660ReaderTest, DirectoriesComeBeforeTheirSubdirectoriesFiles) {
  cISO9660Reader r;
  ASSERT_TRUE(r.ReadISO(Fixture("geniso_l2.iso")));
  std::vector<std::wstring> order;
  for (size_t i = 0; i < r.Files().size(); ++i) {
    std::wstring path;
    int64_t start, size;
    r.ParseFile(i, path, start, size);
    order.push_back(path);
  }
  auto pos = [&](const std::wstring& p) {
    // A path that is not found gets order.size(), the highest position, and so fails wherever it
    // stands on the left of EXPECT_LT.
    return std::find(order.begin(), order.end(), p) - order.begin();
  };
  EXPECT_LT(pos(L"\\README.TXT"), pos(L"\\DOCS\\A.TXT"));
  EXPECT_LT(pos(L"\\DOCS\\A.TXT"), pos(L"\\DOCS\\DEEP\\ER\\F.BIN"));
  // The whole DOCS subtree comes before SETUP, so the walk goes depth first.
  EXPECT_LT(pos(L"\\DOCS\\DEEP\\ER\\F.BIN"), pos(L"\\SETUP\\DATA1.CAB"));
  EXPECT_TRUE(r.HasSubDirs(L"\\DOCS\\"));
  EXPECT_EQ(r.GetSubDirs(L"\\DOCS\\"), std::vector<std::wstring>{L"\\DOCS\\DEEP\\"});
  // Lookups ignore case and accept a directory without its closing backslash; the names come back
  // without their directory.
  auto files = r.GetSubFiles(L"\\setup");
  EXPECT_EQ(files, (std::vector<std::wstring>{L"DATA1.CAB", L"EICAR.COM"}));
  EXPECT_EQ(r.GetFileSize(L"\\big.bin"), 1000000);
  EXPECT_EQ(r.CurrentISO(), Fixture("geniso_l2.iso"));
}

TEST(Iso9660ReaderTest, DirectoryPointingAtAnAncestorEndsTheWalk) {
  for (const char* image : {"loop_parent.iso", "loop_root.iso"}) {
    SCOPED_TRACE(image);
    cISO9660Reader r;
    ASSERT_TRUE(r.ReadISO(Fixture(image)));
    auto listing = Listing(r);
    EXPECT_TRUE(listing.count(L"\\DOCS\\A.TXT"));
    EXPECT_TRUE(listing.count(L"\\SETUP\\EICAR.COM"));
    // geniso_l2.iso lists this path; in the looping images the walk must end before producing it.
    EXPECT_FALSE(listing.count(L"\\DOCS\\DEEP\\ER\\F.BIN"));
    // Every directory is listed once: no path repeats under a looping prefix.
    for (const auto& [path, where] : listing) EXPECT_LT(path.size(), 40u) << text::ToUtf8(path);
  }
}

// Directories that all claim one large area: the area's records are read
// once, so the walk ends with each file listed once and the rest of the image
// still listed; a stop test (a time limit, a cancel) ends the walk part way.
TEST(Iso9660ReaderTest, OverlappingDirectoriesAreReadOnce) {
  cISO9660Reader r;
  ASSERT_TRUE(r.ReadISO(Fixture("overlapping_dirs.iso")));
  auto listing = Listing(r);
  EXPECT_TRUE(listing.count(L"\\SETUP\\EICAR.COM"));
  EXPECT_TRUE(listing.count(L"\\DOCS\\DEEP\\ER\\F099904.BIN"));
  // Equal sizes mean that no path was listed twice.
  EXPECT_EQ(listing.size(), r.Files().size());
  EXPECT_TRUE(r.CutDirectories().empty());
  EXPECT_FALSE(r.Stopped());

  int asked = 0;
  // Answers false three times and true from the fourth call on.
  r.SetStopTest([&asked] { return ++asked > 3; });
  // ReadISO still returns true for a walk cut short, so a caller has to ask Stopped() to know that
  // the list is partial.
  ASSERT_TRUE(r.ReadISO(Fixture("overlapping_dirs.iso")));
  EXPECT_TRUE(r.Stopped());
  EXPECT_FALSE(Listing(r).count(L"\\SETUP\\EICAR.COM"));
}

// A tree deeper than the walk goes: the files above the cut are listed, the
// first directory below it is named as cut, so the image is never taken as
// read whole; a looping image cuts nothing.
TEST(Iso9660ReaderTest, TreeDeeperThanTheWalkNamesTheCut) {
  cISO9660Reader r;
  ASSERT_TRUE(r.ReadISO(Fixture("deep.iso")));
  auto listing = Listing(r);
  EXPECT_TRUE(listing.count(L"\\TOP.TXT"));
  EXPECT_TRUE(listing.count(L"\\A\\B\\MID.TXT"));
  EXPECT_EQ(listing.size(), 2u);
  std::wstring cut = L"\\";
  // The loop includes kMaxDepth itself, so the path has one level more than the limit: a limit of
  // 2 would give \D\D\D\.
  for (int i = 0; i <= cISO9660Reader::kMaxDepth; ++i) cut += L"D\\";
  EXPECT_EQ(r.CutDirectories(), std::vector<std::wstring>{cut});
  // Reading another image with the same reader must also clear the cut list of the previous one.
  ASSERT_TRUE(r.ReadISO(Fixture("loop_root.iso")));
  EXPECT_TRUE(r.CutDirectories().empty());
}

TEST(Iso9660ReaderTest, ImageSizeBoundary) {
  TempFolder tmp;
  // The two sizes straddle the smallest image accepted: 33868 bytes, which is 1100 bytes past the
  // start of the descriptor at 32768.
  for (size_t size : {33867u, 33868u}) {
    std::string bytes(size, '\0');
    // The identifier sits one byte into sector 16, after the type byte: 16 * 2048 + 1 = 32769.
    bytes.replace(32769, 5, "CD001");
    testing_support::WriteAll(tmp / L"img.iso", bytes);
    cISO9660Reader r;
    EXPECT_EQ(r.IsISO(tmp / L"img.iso"), size == 33868u) << size;
  }
  std::string other(40000, '\0');
  // The identifier is matched with case, so lower-case letters are refused even though the image
  // is large enough.
  other.replace(32769, 5, "cd001");
  testing_support::WriteAll(tmp / L"lower.iso", other);
  cISO9660Reader r;
  EXPECT_FALSE(r.IsISO(tmp / L"lower.iso"));
  EXPECT_FALSE(r.ReadISO(tmp / L"lower.iso"));
  EXPECT_FALSE(r.IsISO(tmp / L"missing.iso"));
}

// A minimal image: descriptor (type byte 2, not 1), root directory at sector 18,
// one file record whose data runs past the end of the image.
std::string HandImage(const std::string& ident, uint32_t file_extent, uint32_t file_size) {
  // Sectors 0 to 18, zero filled: the descriptor is in sector 16, the path table in 17 and the
  // root directory in 18. Anything not set below reads as zero.
  std::string img(19 * 2048, '\0');
  // Stores the low byte first. ISO 9660 keeps many numbers in both byte orders; only the
  // little-endian copy is filled here, so the reader has to use that one.
  auto put32 = [&](size_t off, uint32_t v) {
    for (int k = 0; k < 4; ++k) img[off + k] = static_cast<char>(v >> (8 * k));
  };
  size_t pvd = 32768;
  img[pvd] = 2;
  img.replace(pvd + 1, 5, "CD001");
  img.replace(pvd + 40, 32, std::string("MY VOLUME") + std::string(23, ' '));
  img.replace(pvd + 813, 16, "2008070915304500");
  put32(pvd + 80, 19);
  // The path table is 10 bytes long: 8 fixed bytes, a one-byte name and a padding byte.
  put32(pvd + 132, 10);
  put32(pvd + 140, 17);
  // The root directory record is embedded in the descriptor at offset 156; its extent is at +2 and
  // its length at +10, as in the records written below.
  put32(pvd + 156 + 2, 18);
  put32(pvd + 156 + 10, 2048);
  // Path table: the root.
  size_t pt = 17 * 2048;
  img[pt] = 1;
  img[pt + 6] = 1;
  size_t dir = 18 * 2048;
  // Each record is 34 bytes, 33 fixed plus a one-byte name, which is 0 for the directory itself
  // and 1 for its parent. Both point back at sector 18, as the root is its own parent.
  for (int k = 0; k < 2; ++k) {  // "." and ".."
    img[dir] = 34;
    put32(dir + 2, 18);
    put32(dir + 10, 2048);
    img[dir + 25] = 2;
    img[dir + 32] = 1;
    img[dir + 33] = static_cast<char>(k);
    dir += 34;
  }
  // Records have an even length, so an even-sized name gets a padding byte: DATA.BIN;2 has 10
  // characters and gives 33 + 10 + 1 = 44. The length is stored in one byte, which limits ident to
  // 221 characters.
  size_t len = 33 + ident.size() + (ident.size() % 2 == 0 ? 1 : 0);
  img[dir] = static_cast<char>(len);
  put32(dir + 2, file_extent);
  put32(dir + 10, file_size);
  img[dir + 32] = static_cast<char>(ident.size());
  img.replace(dir + 33, ident.size(), ident);
  return img;
}

TEST(Iso9660ReaderTest, HandMadeRecords) {
  TempFolder tmp;
  // Version ;1 is dropped but ;2 stays in the name. Parent steps and a drive prefix are removed,
  // so a path from the image cannot leave the target folder, and characters that Windows forbids
  // become underscores.
  struct Case {
    std::string ident;
    std::wstring path;
  } cases[] = {
      {"DATA.BIN;2", L"\\DATA.BIN;2"},
      {"README.TXT;1", L"\\README.TXT"},
      {"..\\..\\EVIL.EXE;1", L"\\EVIL.EXE"},
      {"C:\\WIN\\A<B>.EXE", L"\\WIN\\A_B_.EXE"},
  };
  for (const auto& c : cases) {
    testing_support::WriteAll(tmp / L"hand.iso", HandImage(c.ident, 18, 100));
    cISO9660Reader r;
    ASSERT_TRUE(r.ReadISO(tmp / L"hand.iso")) << c.ident;
    std::wstring path;
    int64_t start = 0, size = 0;
    ASSERT_TRUE(r.ParseFile(0, path, start, size));
    EXPECT_EQ(path, c.path) << c.ident;
    EXPECT_EQ(start, 18 * 2048 + 2);
  }
  cISO9660Reader r;
  EXPECT_EQ(r.VolumeID(), L"");
  // Reads the image left by the last round of the loop; the volume fields are the same in every
  // hand-made image.
  ASSERT_TRUE(r.ReadISO(tmp / L"hand.iso"));
  // The 23 spaces that pad the 32-byte field are trimmed.
  EXPECT_EQ(r.VolumeID(), L"MY VOLUME");
  // Day comes before month: the stored digits 20080709 mean 9 July 2008.
  EXPECT_EQ(r.VolumeCreationDate(), L"09,07,2008 15:30:45");
  EXPECT_EQ(r.VolumeSize(), 19);

  // Data claimed past the end of the image is clamped to what exists.
  testing_support::WriteAll(tmp / L"claim.iso", HandImage("BIG.BIN;1", 18, 0x7FFFFFF0));
  ASSERT_TRUE(r.ReadISO(tmp / L"claim.iso"));
  std::wstring path;
  int64_t start = 0, size = 0;
  ASSERT_TRUE(r.ParseFile(0, path, start, size));
  // The data starts at sector 18 and the image ends after it, so 19 * 2048 - 18 * 2048 = 2048
  // bytes remain.
  EXPECT_EQ(size, 2048);
  ASSERT_TRUE(r.ExtractFile(0, tmp / L"big.bin"));
  EXPECT_EQ(ReadAll(tmp / L"big.bin").size(), 2048u);
  testing_support::WriteAll(tmp / L"far.iso", HandImage("FAR.BIN;1", 5000000, 100));
  ASSERT_TRUE(r.ReadISO(tmp / L"far.iso"));
  // A start beyond the end of the image is no failure: the extraction succeeds and leaves an empty
  // file.
  ASSERT_TRUE(r.ExtractFile(0, tmp / L"far.bin"));
  EXPECT_TRUE(ReadAll(tmp / L"far.bin").empty());
}

TEST(Iso9660ReaderTest, EmptyImageHasOneEmptyEntry) {
  TempFolder tmp;
  std::string img = HandImage("X;1", 18, 1);
  // Offset 68 is just past the two 34-byte directory records; a zero length byte there ends the
  // list of records.
  img[18 * 2048 + 68] = 0;  // drop the file record
  testing_support::WriteAll(tmp / L"empty.iso", img);
  cISO9660Reader r;
  ASSERT_TRUE(r.ReadISO(tmp / L"empty.iso"));
  // The list holds one empty string rather than nothing, so a count of 1 does not prove there is a
  // file, and extracting index 0 must fail just like an index out of range.
  EXPECT_EQ(r.Files(), std::vector<std::wstring>{L""});
  EXPECT_FALSE(r.ExtractFile(0, tmp / L"x"));
  EXPECT_FALSE(r.ExtractFile(7, tmp / L"x"));
}

TEST(Iso9660ReaderTest, CopyReportsProgressPerBlock) {
  cISO9660Reader r;
  ASSERT_TRUE(r.ReadISO(Fixture("geniso_l1.iso")));
  std::vector<int16_t> seen;
  auto c = r.ReadProgress.Subscribe([&](int16_t p) { seen.push_back(p); });
  TempFolder tmp;
  ASSERT_TRUE(r.ReadFileToFile(L"\\BIG.BIN", tmp / L"big"));
  // The reports begin at 0 and stop at 82, so a listener must not wait for 100 to know that the
  // copy is finished.
  EXPECT_EQ(seen, (std::vector<int16_t>{0, 41, 82}));
}

}  // namespace
