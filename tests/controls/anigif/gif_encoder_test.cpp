// The one-frame encoder: its byte layout, its code stream (clear at width 12,
// then width 9 again), and frames that decode back to the same indices through
// our decoder and, in the native build, through PIL and giflib.
#include "controls/anigif/gif_encoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "controls/anigif/gif_test_util.h"

#ifdef KORVANTA_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

using anigif::GifFrameRecord;
using gif_test::Frame;

// A strip of one frame at x offset 3, with other pixels around it.
struct Framed {
  // Larger than the frame by three columns on the left, two on the right and one row below, so an
  // encoder with a wrong offset or row stride picks up foreign pixels.
  anigif::IndexStrip strip;
  GifFrameRecord frame;
  Framed(int w, int h, const Frame& pixels) : strip(w + 5, h + 1) {
    frame.Width = w;
    frame.Height = h;
    auto v = strip.View();
    // The fill goes first; the copy then overwrites only the frame's own rectangle. pixels must
    // hold w * h indices.
    for (int r = 0; r < h + 1; ++r) std::fill(v.Row(r), v.Row(r) + v.Width, 0xEE);
    for (int r = 0; r < h; ++r) std::copy_n(pixels.begin() + r * w, w, v.Row(r) + 3);
  }
  // The strip offset 3 is passed by hand and must match the copy in the constructor. Without a
  // table the indices are still encoded.
  std::vector<uint8_t> Encode(std::vector<int32_t> table = {}) {
    return anigif::EncodeFrameAsGif(strip.View(), 3, frame, table);
  }
};

// Codes of the image data as a GIF decoder reads them, with their widths.
std::vector<std::pair<int, int>> Codes(const std::vector<uint8_t>& gif, size_t data_at) {
  std::vector<uint8_t> bytes;
  size_t at = data_at;
  // Joins the sub-blocks: a length byte, that many data bytes, and so on until a length of 0.
  // data_at must point at the first length byte.
  while (at < gif.size() && gif[at] != 0) {
    bytes.insert(bytes.end(), gif.begin() + at + 1, gif.begin() + at + 1 + gif[at]);
    at += gif[at] + 1;
  }
  std::vector<std::pair<int, int>> codes;
  size_t bit = 0;
  // Starting state for 8-bit pixels: 256 is clear, 257 is end, 258 is the first free code, and 9
  // bits hold them all.
  int width = 9, next = 258;
  bool after_clear = true;
  while (bit + width <= bytes.size() * 8) {
    int code = 0;
    // Codes are packed from the lowest bit up and may straddle bytes.
    for (int i = 0; i < width; ++i, ++bit) code |= ((bytes[bit / 8] >> (bit % 8)) & 1) << i;
    codes.push_back({code, width});
    if (code == 256) {
      width = 9, next = 258, after_clear = true;
      continue;
    }
    if (code == 257) break;
    // The first code after a clear defines no string, so next moves from the second one on.
    // Reaching 512 widens to 10 bits for the following code; at 4096 the table is full and the
    // width stays 12.
    if (!after_clear && next < 4096 && ++next == (1 << width) && width < 12) ++width;
    after_clear = false;
  }
  return codes;
}

// The standard fixes the output of mt19937 for a given seed, so a failing frame can be reproduced.
// One colour gives a frame of zeros.
Frame Random(int w, int h, int colours, uint32_t seed) {
  std::mt19937 rng(seed);
  Frame f(static_cast<size_t>(w) * h);
  for (auto& p : f) p = static_cast<uint8_t>(rng() % colours);
  return f;
}

TEST(GifEncoderTest, OnePixelLayout) {
  Framed one(1, 1, {5});
  auto gif = one.Encode({0x112233, 0x445566});
  // 13 bytes of header and screen, 768 of table, 11 of image descriptor and code size, then 7 for
  // the length, four data bytes, terminator and trailer.
  ASSERT_EQ(gif.size(), 799u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  // In 0x87 the top bit announces a global table and the low three bits, 7, give it 2^8 entries.
  const std::vector<uint8_t> screen = {1,    0,    1,    0,    0x87, 0,    0,
                                       0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0};
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), gif.begin() + 6));
  // Two colours end at 13 + 6 = 19; the other 254 entries, 762 bytes, are padded with black up to
  // 781.
  EXPECT_TRUE(std::all_of(gif.begin() + 19, gif.begin() + 781, [](uint8_t b) { return b == 0; }));
  // The position is 0,0 although the frame sits at column 3 of the strip. The last byte is the
  // code size.
  const std::vector<uint8_t> image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8};
  EXPECT_TRUE(std::equal(image.begin(), image.end(), gif.begin() + 781));
  // clear, the pixel, end: 27 bits in one sub-block of 4 bytes.
  const uint32_t bits = 256u | (5u << 9) | (257u << 18);
  const std::vector<uint8_t> data = {
      4, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24), 0, 0x3B};
  EXPECT_TRUE(std::equal(data.begin(), data.end(), gif.begin() + 792));
}

TEST(GifEncoderTest, TransparentFrameCarriesItsIndex) {
  Framed t(2, 2, {1, 7, 7, 1});
  t.frame.Transparent = 1;
  t.frame.TransparentIndex = 7;
  auto gif = t.Encode({0, 0xFF0000});
  // The extension goes between the table and the image's 0x2C. Flag 1 marks transparency, the
  // delay is 0 and 7 is the index.
  const std::vector<uint8_t> gce = {0x21, 0xF9, 0x04, 0x01, 0, 0, 7, 0, 0x2C};
  EXPECT_TRUE(std::equal(gce.begin(), gce.end(), gif.begin() + 781));
  anigif::GifScan scan;
  ASSERT_EQ(anigif::ScanGifBlocks(gif, scan), 1);
  EXPECT_EQ(scan.Frames[0].Transparent, 1);
  EXPECT_EQ(scan.Frames[0].TransparentIndex, 7);
  EXPECT_EQ(scan.ColourTables[0].size(), 256u);
  // Pure red checks the channel order on the way out and back.
  EXPECT_EQ(scan.ColourTables[0][1], 0xFF0000);
  EXPECT_EQ(scan.ColourTables[0][2], 0);
}

TEST(GifEncoderTest, ClearAtWidthTwelveThenNine) {
  // 10,800 pixels of 256-colour noise compress so poorly that the codes run past the first clear.
  Framed noise(120, 90, Random(120, 90, 256, 1));
  auto codes = Codes(noise.Encode(), 792);
  ASSERT_GT(codes.size(), 3841u);
  EXPECT_EQ(codes[0], std::make_pair(256, 9));
  // The width becomes 10 once code 512 is assigned: 255 codes after the clear.
  EXPECT_EQ(codes[255].second, 9);
  EXPECT_EQ(codes[256].second, 10);
  // 3,839 codes define 258..4095 and one more string; then the clear.
  EXPECT_EQ(codes[3840], std::make_pair(256, 12));
  EXPECT_EQ(codes[3841].second, 9);
  EXPECT_EQ(codes.back().first, 257);
}

struct RoundTrip {
  const char* name;
  int w, h, colours;
};
// The names also become file names further down, so they must be unique. Widths 300 and 1000 need
// both bytes of the size fields.
const RoundTrip kFrames[] = {
    {"OnePixel", 1, 1, 1},
    {"OneRow", 300, 1, 3},
    {"OneColumn", 1, 200, 2},
    {"OneColour", 150, 100, 1},
    {"FourColours", 61, 47, 4},
    {"Noise", 200, 150, 256},
    {"PastTheFirstClear", 97, 211, 16},
    {"Wide", 1000, 9, 200},
};

TEST(GifEncoderTest, FramesDecodeBack) {
  for (const auto& c : kFrames) {
    SCOPED_TRACE(c.name);
    // The seed depends on the size, so each case gets fixed pixels of its own.
    Frame pixels = Random(c.w, c.h, c.colours, c.w * 31 + c.h);
    Framed f(c.w, c.h, pixels);
    auto d = gif_test::DecodeAll(f.Encode());
    ASSERT_EQ(d.count, 1);
    EXPECT_TRUE(d.frames[0] == pixels);
  }
}

#ifdef KORVANTA_HAVE_GIFLIB
// giflib and Python take host paths here, hence UTF-8 and forward slashes.
std::string HostPath(const std::wstring& p) {
  std::string s = text::ToUtf8(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

TEST(GifEncoderTest, PilAndGiflibDecodeTheOutput) {
  testing_support::TempFolder dir;
  // Stays parallel to kFrames: the loop at the end pairs them by index.
  std::vector<Frame> originals;
  for (const auto& c : kFrames) {
    originals.push_back(Random(c.w, c.h, c.colours, c.w * 7 + c.h));
    Framed f(c.w, c.h, originals.back());
    testing_support::WriteAll(dir / text::FromUtf8(c.name) + L".gif", f.Encode());
  }
  std::string folder = HostPath(dir.path());
  // os.listdir returns its list before the loop starts, so the .idx files written inside it are
  // not opened as images. Mode P means that tobytes gives palette indices, not colours.
  std::string pil =
      "/usr/bin/python3 -c \"import sys,os\nfrom PIL import Image\n"
      "for f in os.listdir(sys.argv[1]):\n"
      "  p=os.path.join(sys.argv[1],f); im=Image.open(p); assert im.mode=='P'\n"
      "  open(p+'.idx','wb').write(im.tobytes())\n\" '" +
      folder + "'";
  // A failed assertion in the script gives a nonzero exit status and stops the test before the
  // .idx files are read.
  ASSERT_EQ(std::system(pil.c_str()), 0);
  for (size_t i = 0; i < std::size(kFrames); ++i) {
    SCOPED_TRACE(kFrames[i].name);
    std::wstring file = dir / text::FromUtf8(kFrames[i].name) + L".gif";
    EXPECT_TRUE(testing_support::ReadAll(file + L".idx") == originals[i]);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(HostPath(file).c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    const SavedImage& s = gif->SavedImages[0];
    // The comparison copies the raster, which giflib owns until the close below.
    EXPECT_TRUE(Frame(s.RasterBits, s.RasterBits + kFrames[i].w * kFrames[i].h) == originals[i]);
    DGifCloseFile(gif, &error);
  }
}
#endif

}  // namespace
