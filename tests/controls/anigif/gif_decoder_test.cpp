// The LZW decoder on damaged data: what the data gives stays, the rest of the
// frame is index 0 (also over older strip contents), and a frame that does
// not fit the strip fails the decode.
#include <gtest/gtest.h>

#include "controls/anigif/gif_test_util.h"

namespace {

using gif_test::GifBytes;

struct Damage {
  const char* name;
  int min_code_size;
  std::vector<uint8_t> data;
  std::vector<uint8_t> pixels;  // 4 x 1
};

const Damage kDamage[] = {
    // clear, 2, then 7 where 6 is the next code to be defined
    {"UndefinedCode", 2, {0xD4, 0x0B}, {2, 0, 0, 0}},
    // clear, 3, 6 (the string being defined: 3, 3), 3 fill the frame; no end code
    {"NoEndCode", 2, {0x9C, 0x07}, {3, 3, 3, 3}},
    // the first code after a clear is not a pixel
    {"StringAfterClear", 2, {0x34, 0x01}, {0, 0, 0, 0}},
    {"NoData", 2, {}, {0, 0, 0, 0}},
    {"CodeSizeZero", 0, {0x44, 0x01}, {0, 0, 0, 0}},
    {"CodeSizeNine", 9, {0x44, 0x01}, {0, 0, 0, 0}},
};

TEST(GifDecoderTest, DamagedDataKeepsWhatItGives) {
  for (const auto& c : kDamage) {
    SCOPED_TRACE(c.name);
    auto file = GifBytes().ImageData(4, 1, c.min_code_size, c.data).Trailer().bytes();
    anigif::GifScan scan;
    ASSERT_EQ(anigif::ScanGifBlocks(file, scan), 1);
    anigif::IndexStrip strip(4, 1);
    auto v = strip.View();
    std::fill(v.Row(0), v.Row(0) + 4, 0xEE);  // left by an earlier frame
    ASSERT_TRUE(anigif::DecodeFrames(file, scan, v, true));
    EXPECT_EQ(std::vector<uint8_t>(v.Row(0), v.Row(0) + 4), c.pixels);
  }
}

TEST(GifDecoderTest, FramesSideBySideAtTheirOffsets) {
  // 1 pixel of index 1 each (the builder's image data); frame 2 sits right of frame 1.
  auto file = GifBytes().Image(0, 0, 3, 2).Image(0, 0, 2, 3).Trailer().bytes();
  auto d = gif_test::DecodeAll(file);
  ASSERT_EQ(d.count, 2);
  EXPECT_EQ(d.scan.Frames[0].Start, 0);
  EXPECT_EQ(d.scan.Frames[1].Start, 3);
  EXPECT_EQ(d.frames[0], (gif_test::Frame{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.frames[1], (gif_test::Frame{1, 0, 0, 0, 0, 0}));
  auto size = anigif::PlanIndexStrip(d.scan, false);
  EXPECT_EQ(size.Width, 5);
  EXPECT_EQ(size.Height, 3);
  size = anigif::PlanIndexStrip(d.scan, true);
  EXPECT_EQ(size.Width, 3);
  EXPECT_EQ(size.Height, 2);
}

TEST(GifDecoderTest, FrameOutsideTheStripFails) {
  auto file = GifBytes().Image(0, 0, 3, 2).Image(0, 0, 2, 3).Trailer().bytes();
  anigif::GifScan scan;
  ASSERT_EQ(anigif::ScanGifBlocks(file, scan), 2);
  anigif::IndexStrip small(3, 2);  // room for frame 1 alone
  EXPECT_TRUE(anigif::DecodeFrames(file, scan, small.View(), true));
  EXPECT_FALSE(anigif::DecodeFrames(file, scan, small.View(), false));
}

TEST(GifDecoderTest, InterlacedRowsComeInFourPasses) {
  // Ten rows of one pixel: clear, then the file's row k as pixel k, end (code size 4).
  std::vector<int> codes = {16};
  for (int k = 0; k < 10; ++k) codes.push_back(k);
  codes.push_back(17);
  std::vector<uint8_t> data;
  uint32_t acc = 0;
  int bits = 0, next = 18, width = 5;
  for (size_t i = 0; i < codes.size(); ++i) {
    acc |= static_cast<uint32_t>(codes[i]) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
    if (i >= 2 && codes[i] < 16 && ++next == (1 << width)) ++width;
  }
  if (bits) data.push_back(static_cast<uint8_t>(acc));
  auto d = gif_test::DecodeAll(GifBytes().ImageData(1, 10, 4, data, true).Trailer().bytes());
  ASSERT_EQ(d.count, 1);
  // Passes: rows 0, 8; 4; 2, 6; 1, 3, 5, 7, 9.
  EXPECT_EQ(d.frames[0], (gif_test::Frame{0, 5, 3, 6, 2, 7, 4, 8, 1, 9}));
}

}  // namespace
