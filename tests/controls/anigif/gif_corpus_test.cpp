// The corpus made by gifsicle, ImageMagick and PIL: frame records and loops
// as gifsicle reads them; every frame's indices as PIL's decoder gives them,
// the same indices through the frame's table as ImageMagick's colours, and
// (in the native build) as giflib's raster.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/anigif/gif_test_util.h"

#ifdef KORVANTA_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

using gif_test::Frame;

// Holds the block scan and the LZW decoder against reference files stored beside each fixture.
// Manifest turns the manifest into rows, and the tests walk those rows: one compares scanned frame
// records with the .info.tsv, one compares decoded indices with the .idx files and, through
// Colours, the resulting RGB bytes with the .rgb files. ExpectCutPrefix replaces both comparisons
// for the last frame of a cut file. Where giflib is present, a further test compares with its
// raster.
struct Row {
  std::string file, base;
  int frames = 0;
  bool cut = false;
};

std::vector<Row> Manifest() {
  std::vector<Row> rows;
  for (auto& r : gif_test::Tsv("manifest.tsv")) {
    // Guards r[2] below, since short lines have no frame count. The fourth column is optional, so
    // a row of three fields counts as uncut.
    if (r.size() < 3) continue;
    rows.push_back({r[0], r[1], std::stoi(r[2]), r.size() > 3 && r[3] == "cut"});
  }
  return rows;
}

std::vector<uint8_t> Colours(const Frame& indices, const std::vector<int32_t>& table) {
  std::vector<uint8_t> rgb;
  for (uint8_t i : indices) {
    // An index past the end of the table gives black. Entries hold red in the high byte: 0x112233
    // comes out as 11, 22, 33.
    int32_t c = i < table.size() ? table[i] : 0;
    rgb.push_back(static_cast<uint8_t>(c >> 16));
    rgb.push_back(static_cast<uint8_t>(c >> 8));
    rgb.push_back(static_cast<uint8_t>(c));
  }
  return rgb;
}

// The cut frame: the full frame's pixels up to some point, then index 0.
void ExpectCutPrefix(const Frame& got, const Frame& full) {
  // The three-iterator mismatch below relies on equal sizes. A failure here leaves this helper but
  // not the calling test.
  ASSERT_EQ(got.size(), full.size());
  size_t same = std::mismatch(got.begin(), got.end(), full.begin()).first - got.begin();
  EXPECT_GT(same, 0u);
  // The cut has to show: with full = 3 3 5 5 and got = 3 3 0 0, same is 2 and the last two pixels
  // must be 0.
  EXPECT_LT(same, full.size());
  EXPECT_TRUE(std::all_of(got.begin() + same, got.end(), [](uint8_t b) { return b == 0; }))
      << "pixels after the data ends are index 0";
}

TEST(GifCorpusTest, RecordsMatchGifsicle) {
  auto rows = Manifest();
  // Keeps a missing or shortened manifest from passing through loops that do nothing.
  ASSERT_GE(rows.size(), 9u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    auto info = gif_test::Tsv(row.base + ".info.tsv");
    auto data = gif_test::ReadFixture(row.file);
    anigif::GifScan scan;
    ASSERT_EQ(anigif::ScanGifBlocks(data, scan), row.frames);
    // Row 0 of the info file carries the loop count in its second column; frame n follows in row n
    // + 1.
    EXPECT_EQ(scan.Loops, std::stoi(info[0][1]));
    int canvas_w = 0, canvas_h = 0;
    for (int n = 0; n < row.frames; ++n) {
      SCOPED_TRACE(n);
      const auto& want = info[n + 1];
      std::vector<int> v;
      for (const auto& s : want) v.push_back(std::stoi(s));
      const auto& f = scan.Frames[n];
      EXPECT_EQ(f.Left, v[0]);
      EXPECT_EQ(f.Top, v[1]);
      EXPECT_EQ(f.Width, v[2]);
      EXPECT_EQ(f.Height, v[3]);
      // The file counts in 1/100 s and the scan in milliseconds, so 12 becomes 120.
      EXPECT_EQ(f.Delay, v[4] * 10);
      // The first frame cannot restore what came before it.
      EXPECT_EQ(f.Disposal, n == 0 && v[5] == 3 ? 0 : v[5]);
      EXPECT_EQ(f.Transparent, v[6]);
      EXPECT_EQ(f.TransparentIndex, v[7]);
      // The ninth column is the size of the frame's local table. Slot 0 belongs to the global
      // table, so a local one must have another slot.
      if (v[8] > 0) {
        EXPECT_NE(f.ColourTable, 0);
        EXPECT_EQ(scan.ColourTables[f.ColourTable].size(), static_cast<size_t>(v[8]));
      } else {
        EXPECT_EQ(f.ColourTable, 0);
        EXPECT_TRUE(scan.GlobalTable);
      }
      // The canvas runs from 0,0 to the furthest right and bottom edges.
      canvas_w = std::max(canvas_w, v[0] + v[2]);
      canvas_h = std::max(canvas_h, v[1] + v[3]);
    }
    EXPECT_EQ(scan.CanvasWidth, canvas_w);
    EXPECT_EQ(scan.CanvasHeight, canvas_h);
  }
}

TEST(GifCorpusTest, IndicesMatchPilAndColoursMatchImageMagick) {
  for (const auto& row : Manifest()) {
    SCOPED_TRACE(row.file);
    auto d = gif_test::DecodeAll(gif_test::ReadFixture(row.file));
    ASSERT_EQ(d.count, row.frames);
    ASSERT_TRUE(d.decoded);
    for (int n = 0; n < row.frames; ++n) {
      SCOPED_TRACE(n);
      auto pil = gif_test::ReadFixture(row.base + ".pil." + std::to_string(n) + ".idx");
      const auto& table = d.scan.ColourTables[d.scan.Frames[n].ColourTable];
      // Only the last frame of a cut file is incomplete; the ones before it still get the full
      // comparison.
      if (row.cut && n == row.frames - 1) {
        ExpectCutPrefix(d.frames[n], pil);
        continue;
      }
      EXPECT_TRUE(d.frames[n] == pil);
      auto magick = gif_test::ReadFixture(row.base + ".im." + std::to_string(n) + ".rgb");
      EXPECT_TRUE(Colours(d.frames[n], table) == magick);
    }
  }
}

#ifdef KORVANTA_HAVE_GIFLIB
TEST(GifCorpusTest, IndicesMatchGiflib) {
  for (const auto& row : Manifest()) {
    if (row.file != row.base + ".gif") continue;  // giflib reads the unedited files
    SCOPED_TRACE(row.file);
    auto data = gif_test::ReadFixture(row.file);
    auto d = gif_test::DecodeAll(data);
    std::string host = text::ToUtf8(gif_test::Fixture(row.file));
    std::replace(host.begin(), host.end(), '\\', '/');
    int error = 0;
    GifFileType* gif = DGifOpenFileName(host.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    // DGifSlurp fills ImageCount and SavedImages, so it has to run before either is read.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, d.count);
    for (int n = 0; n < d.count; ++n) {
      const SavedImage& s = gif->SavedImages[n];
      // Copied out here because DGifCloseFile frees the raster.
      Frame raster(s.RasterBits, s.RasterBits + s.ImageDesc.Width * s.ImageDesc.Height);
      EXPECT_TRUE(d.frames[n] == raster) << n;
    }
    DGifCloseFile(gif, &error);
  }
}
#endif

}  // namespace
