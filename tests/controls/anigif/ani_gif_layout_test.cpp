// The control's value maths: stretch modes (scale and size, rounding halves
// to even), frame display times and flipping DIB rectangles of 1, 8 and 24 bits.
#include <gtest/gtest.h>

#include <vector>

#include "controls/anigif/ani_gif_layout.h"
#include "controls/anigif/gif_reader.h"

namespace {

using anigif::ComputeScale;

TEST(AniGifLayout, StretchModesGiveScaleAndControlSize) {
  struct Row {
    int32_t mode, w, h, cw, ch;
    float sx, sy;
    int32_t nw, nh;
  } rows[] = {
      {0, 200, 50, 100, 80, 1, 1, 100, 50},     // clip: shrinks, never grows
      {1, 200, 300, 100, 100, 2, 2, 200, 200},  // fit keeps proportions
      {1, 50, 50, 100, 40, 0.5f, 0.5f, 50, 20},
      {2, 200, 50, 100, 100, 2, 0.5f, 200, 50},  // fill: each axis alone
      {3, 200, 200, 100, 100, 1, 1, 100, 100},   // shrink never enlarges
      {3, 50, 100, 100, 100, 0.5f, 0.5f, 50, 50},
      {4, 13, 7, 100, 60, 1, 1, 100, 60},         // auto-size
      {1, 5, 100, 2, 1, 2.5f, 2.5f, 5, 2},        // 2.5 rounds to 2
      {1, 7, 100, 2, 1, 3.5f, 3.5f, 7, 4},        // 3.5 rounds to 4
      {7, 30, 40, 100, 100, 1, 1, 30, 40},        // unknown mode: as it is
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << " " << r.w << "x" << r.h);
    const auto s = ComputeScale(r.mode, r.w, r.h, r.cw, r.ch);
    EXPECT_FLOAT_EQ(s.ScaleX, r.sx);
    EXPECT_FLOAT_EQ(s.ScaleY, r.sy);
    EXPECT_EQ(s.Width, r.nw);
    EXPECT_EQ(s.Height, r.nh);
  }
  EXPECT_EQ(anigif::RoundHalfEven(0.5), 0);
  EXPECT_EQ(anigif::RoundHalfEven(1.5), 2);
  EXPECT_EQ(anigif::RoundHalfEven(-2.5), -2);
}

TEST(AniGifLayout, FrameShowsItsDelayButNeverLessThanTheSmallest) {
  EXPECT_EQ(anigif::FrameDisplayTime(30, 50), 50);
  EXPECT_EQ(anigif::FrameDisplayTime(100, 50), 100);
  EXPECT_EQ(anigif::FrameDisplayTime(0, 50), 50);
}

// A DIB of 1, 8 or 24 bits whose pixel (x, y) from the top has value v(x, y).
struct TestDib {
  int bpp, w, h;
  std::vector<uint8_t> bits;
  TestDib(int b, int width, int height)
      : bpp(b), w(width), h(height),
        bits(static_cast<size_t>(anigif::DibRowBytes(b, width) * height)) {}
  uint8_t* Row(int y) { return bits.data() + (h - 1 - y) * anigif::DibRowBytes(bpp, w); }
  int Get(int x, int y) {
    uint8_t* r = Row(y);
    if (bpp == 1) return (r[x / 8] >> (7 - x % 8)) & 1;
    if (bpp == 8) return r[x];
    return r[3 * x] | r[3 * x + 1] << 8 | r[3 * x + 2] << 16;
  }
  void Put(int x, int y, int v) {
    uint8_t* r = Row(y);
    if (bpp == 1) {
      r[x / 8] = static_cast<uint8_t>(v ? r[x / 8] | (0x80 >> x % 8) : r[x / 8] & ~(0x80 >> x % 8));
    } else if (bpp == 8) {
      r[x] = static_cast<uint8_t>(v);
    } else {
      r[3 * x] = static_cast<uint8_t>(v);
      r[3 * x + 1] = static_cast<uint8_t>(v >> 8);
      r[3 * x + 2] = static_cast<uint8_t>(v >> 16);
    }
  }
};

int Value(int bpp, int x, int y) {
  if (bpp == 1) return (x * 7 + y * 3) % 3 == 0;
  if (bpp == 8) return (x * 16 + y) & 0xFF;
  return x * 0x10101 + y * 0x300 + 1;
}

TEST(AniGifLayout, FlipRectMirrorsOnlyItsRectangle) {
  for (int bpp : {1, 8, 24}) {
    for (int mode = 1; mode <= 3; ++mode) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, mode " << mode);
      TestDib d(bpp, 21, 6);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 21; ++x) d.Put(x, y, Value(bpp, x, y));
      const int rx = 3, ry = 1, rw = 13, rh = 4;  // a frame at Left 3: odd bit offsets
      anigif::FlipRect(d.bits.data(), bpp, 21, 6, true, rx, ry, rw, rh, mode & 1, mode & 2);
      for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 21; ++x) {
          int sx = x, sy = y;
          const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
          if (inside && (mode & 1)) sx = rx + rw - 1 - (x - rx);
          if (inside && (mode & 2)) sy = ry + rh - 1 - (y - ry);
          ASSERT_EQ(d.Get(x, y), Value(bpp, sx, sy)) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
