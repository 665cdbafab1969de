// The block scan's rules, one table: signatures, zero bytes and unknown
// introducers, where a graphic control extension applies, disposals, loops,
// colour tables, cut files, the canvas union and the size caps.
#include <gtest/gtest.h>

#include <functional>

#include "controls/anigif/gif_reader.h"
#include "controls/anigif/gif_test_util.h"
#include "controls/base/control_error.h"

namespace {

using anigif::GifScan;
using gif_test::GifBytes;

// Feeds hand-built GIF files to ScanGifBlocks and checks what it keeps. A table row builds its
// bytes when its test runs; ScanTable compares the frame count, requires one frame record and one
// block per counted frame, and then calls the row's own check if it has one. A count of 0 stands
// for a refused file, while a cut file keeps the frames that can still be used. A separate test
// drives GifReader directly, for its 1-based positions and its behaviour at the end of the data.
struct ScanCase {
  const char* name;
  std::function<std::vector<uint8_t>()> file;
  int frames;
  std::function<void(const GifScan&)> check;
};

// The rest of the file is the same valid 4 x 4 image, so the signature alone decides between 1 and
// 0.
std::vector<uint8_t> Signature(const std::string& sig) {
  return GifBytes(sig).Image(0, 0, 4, 4).Trailer().bytes();
}

// The file cut n bytes before the end of the third image's data.
std::vector<uint8_t> CutThird(size_t before_end) {
  GifBytes g;
  g.Image(0, 0, 4, 4).Image(0, 0, 4, 4);
  // The third image is written out by hand: ten descriptor bytes, the code size, then one
  // sub-block of ten bytes.
  g.Byte(0x2C).Word(0).Word(0).Word(4).Word(4).Byte(0).Byte(2).Byte(10);
  for (int i = 0; i < 10; ++i) g.Byte(0x4C);
  g.Byte(0).Trailer();
  auto b = g.bytes();
  // The 2 removes the block terminator and the trailer. Then 4 leaves six of the ten data bytes,
  // 11 leaves the code size as the last byte, and 14 also takes the code size, the flags and the
  // high byte of the height.
  b.resize(b.size() - 2 - before_end);
  return b;
}

// A null check means that the frame count says enough.
const ScanCase kCases[] = {
    {"UpperCase89", [] { return Signature("GIF89a"); }, 1, nullptr},
    {"LowerCase89", [] { return Signature("gif89a"); }, 1, nullptr},
    {"UpperCase87", [] { return Signature("GIF87a"); }, 1, nullptr},
    {"MixedCase87", [] { return Signature("gIf87A"); }, 1, nullptr},
    {"OtherVersion", [] { return Signature("GIF88a"); }, 0, nullptr},
    {"OtherMagic", [] { return Signature("JIF89a"); }, 0, nullptr},
    {"ShorterThanSignature",
     [] {
       return std::vector<uint8_t>{'G', 'I', 'F'};
     },
     0, nullptr},
    {"CanvasIsTheUnionOfFrames",
     [] {
       return GifBytes("GIF89a", 10, 10).Image(2, 3, 5, 4).Image(20, 1, 3, 3).Trailer().bytes();
     },
     2,
     [](const GifScan& s) {
       // The second frame reaches 20 + 3 = 23 across and the first 3 + 4 = 7 down; the declared 10
       // x 10 screen does not limit them.
       EXPECT_EQ(s.CanvasWidth, 23);
       EXPECT_EQ(s.CanvasHeight, 7);
     }},
    {"CanvasSmallerThanScreen",
     [] { return GifBytes("GIF89a", 300, 200).Image(1, 1, 5, 6).Trailer().bytes(); }, 1,
     [](const GifScan& s) {
       // 1 + 5 and 1 + 6: the canvas is measured from 0,0, so the margin before the frame counts.
       EXPECT_EQ(s.CanvasWidth, 6);
       EXPECT_EQ(s.CanvasHeight, 7);
     }},
    {"ZeroBytesSkipped",
     [] {
       return GifBytes()
           .Byte(0)
           .Byte(0)
           .Image(0, 0, 2, 2)
           .Byte(0)
           .Image(0, 0, 2, 2)
           .Trailer()
           .bytes();
     },
     2, nullptr},
    {"UnknownIntroducerEndsTheScan",
     [] { return GifBytes().Image(0, 0, 2, 2).Byte(0x2A).Image(0, 0, 2, 2).Trailer().bytes(); }, 1,
     nullptr},
    {"NoTrailerNeeded", [] { return GifBytes().Image(0, 0, 2, 2).bytes(); }, 1, nullptr},
    {"CommentKeepsTheExtension",
     [] { return GifBytes().Gce(2, 12, 3).Comment("between").Image(0, 0, 2, 2).Trailer().bytes(); },
     1,
     [](const GifScan& s) {
       EXPECT_EQ(s.Frames[0].Delay, 120);
       EXPECT_EQ(s.Frames[0].Disposal, 2);
       EXPECT_EQ(s.Frames[0].Transparent, 1);
       EXPECT_EQ(s.Frames[0].TransparentIndex, 3);
       // Header and screen take 13 bytes and the two-entry table 6, so the next block begins at
       // byte 20 counted from 1.
       EXPECT_EQ(s.Frames[0].Start, 14 + 6);  // the extension's introducer, 1-based
       // The image's own introducer comes after 8 bytes of extension and 11 of comment: three lead
       // bytes, the seven of "between" and a terminator.
       EXPECT_EQ(s.Blocks[0].Start, 14 + 6 + 8 + 11);
     }},
    {"LaterExtensionWins",
     [] { return GifBytes().Gce(1, 5, 2).Gce(2, 7).Image(0, 0, 2, 2).Trailer().bytes(); }, 1,
     [](const GifScan& s) {
       EXPECT_EQ(s.Frames[0].Delay, 70);
       EXPECT_EQ(s.Frames[0].Disposal, 2);
       // The later extension replaces the earlier one as a whole, so index 2 is gone too. The
       // builder writes 0x55 as the unused index, yet the record shows 0 because the flag is
       // clear.
       EXPECT_EQ(s.Frames[0].Transparent, 0);
       EXPECT_EQ(s.Frames[0].TransparentIndex, 0);
     }},
    {"ExtensionAppliesToTheNextImageOnly",
     [] { return GifBytes().Gce(1, 9, 2).Image(0, 0, 2, 2).Image(0, 0, 2, 2).Trailer().bytes(); },
     2,
     [](const GifScan& s) {
       EXPECT_EQ(s.Frames[0].Delay, 90);
       EXPECT_EQ(s.Frames[1].Delay, 0);
       EXPECT_EQ(s.Frames[1].Disposal, 0);
       EXPECT_EQ(s.Frames[1].Transparent, 0);
       // Without an extension the frame starts at its image block.
       EXPECT_EQ(s.Frames[1].Start, s.Blocks[1].Start);
     }},
    {"Disposals",
     [] {
       GifBytes g;
       for (int d : {3, 1, 2, 3, 4, 5, 6, 7}) g.Gce(d, 1).Image(0, 0, 2, 2);
       return g.Trailer().bytes();
     },
     8,
     [](const GifScan& s) {
       // The opening 3 becomes 0 because there is no earlier frame to restore; the same 3 in
       // fourth place stays. The values 4 to 7 turn into 0.
       const int expected[] = {0, 1, 2, 3, 0, 0, 0, 0};
       for (int i = 0; i < 8; ++i) EXPECT_EQ(s.Frames[i].Disposal, expected[i]) << i;
     }},
    {"DisposalThreeBeforeAnyKeptFrame",
     [] {
       return GifBytes()
           .Gce(3, 1)
           .Comment("x")
           .Image(0, 0, 2, 2)
           .Gce(3, 1)
           .Image(0, 0, 2, 2)
           .Trailer()
           .bytes();
     },
     2,
     [](const GifScan& s) {
       EXPECT_EQ(s.Frames[0].Disposal, 0);
       // The first frame lost its own disposal but still counts as an earlier frame, so the second
       // keeps 3.
       EXPECT_EQ(s.Frames[1].Disposal, 3);
     }},
    {"Loops", [] { return GifBytes().Netscape(5).Image(0, 0, 2, 2).Trailer().bytes(); }, 1,
     [](const GifScan& s) { EXPECT_EQ(s.Loops, 5); }},
    {"LoopsIdWithoutCase",
     [] { return GifBytes().Netscape(65535, "netscape2.0").Image(0, 0, 2, 2).Trailer().bytes(); },
     1, [](const GifScan& s) { EXPECT_EQ(s.Loops, 65535); }},
    {"LoopsSubBlockNotThreeBytes",
     [] { return GifBytes().Netscape(5, "NETSCAPE2.0", 5).Image(0, 0, 2, 2).Trailer().bytes(); }, 1,
     [](const GifScan& s) { EXPECT_EQ(s.Loops, 0); }},
    {"OtherApplication",
     [] { return GifBytes().Netscape(5, "ANIMEXTS1.0").Image(0, 0, 2, 2).Trailer().bytes(); }, 1,
     [](const GifScan& s) { EXPECT_EQ(s.Loops, 0); }},
    {"ColourTables",
     [] {
       return GifBytes("GIF89a", 8, 8, 2)
           .Image(0, 0, 2, 2)
           .Image(0, 0, 2, 2, 1)
           .Image(0, 0, 2, 2, 8)
           .Trailer()
           .bytes();
     },
     3,
     [](const GifScan& s) {
       // The ASSERT leaves the check before the lines below index a missing table.
       ASSERT_EQ(s.ColourTables.size(), 3u);
       EXPECT_EQ(s.ColourTables[0].size(), 4u);
       EXPECT_EQ(s.ColourTables[1].size(), 2u);
       EXPECT_EQ(s.ColourTables[2].size(), 256u);
       // The builder's bytes wrap at 256: entry 255 is 255, 510 & 255 = 254 and 765 & 255 = 253,
       // giving 0xFFFEFD.
       EXPECT_EQ(s.ColourTables[2][255], 255 * 65536 + (510 & 255) * 256 + (765 & 255));
       EXPECT_EQ(s.ColourTables[0][3], 3 * 65536 + 6 * 256 + 9);
       EXPECT_EQ(s.Frames[0].ColourTable, 0);
       EXPECT_EQ(s.Frames[1].ColourTable, 1);
       EXPECT_EQ(s.Frames[2].ColourTable, 2);
     }},
    {"NoGlobalTableAllLocal",
     [] {
       return GifBytes("GIF89a", 8, 8, -1)
           .Image(0, 0, 2, 2, 3)
           .Image(0, 0, 2, 2, 5)
           .Trailer()
           .bytes();
     },
     2,
     [](const GifScan& s) {
       // Slot 0 stays reserved and empty when there is no global table, so local tables still
       // number from 1.
       EXPECT_TRUE(s.ColourTables[0].empty());
       EXPECT_EQ(s.Frames[1].ColourTable, 2);
     }},
    {"NoGlobalTableOneImageWithout",
     [] {
       // The middle image has neither a local nor a global table, and that refuses the whole file,
       // not just the one frame.
       return GifBytes("GIF89a", 8, 8, -1)
           .Image(0, 0, 2, 2, 3)
           .Image(0, 0, 2, 2)
           .Image(0, 0, 2, 2, 3)
           .Trailer()
           .bytes();
     },
     0, nullptr},
    {"CutInTheThirdImageData", [] { return CutThird(4); }, 3, nullptr},
    {"CutAfterTheThirdCodeSize", [] { return CutThird(11); }, 3, nullptr},
    {"CutInTheThirdDescriptor", [] { return CutThird(14); }, 2, nullptr},
    {"CutInALocalTable",
     [] {
       auto b = GifBytes().Image(0, 0, 2, 2).Image(0, 0, 2, 2, 4).bytes();
       // Five bytes of image data and the last seven of the 48-byte local table go, so the second
       // frame is dropped and the first stays.
       b.resize(b.size() - 12);
       return b;
     },
     1, nullptr},
    {"CutInTheGlobalTable",
     [] {
       auto b = GifBytes("GIF89a", 8, 8, 4).bytes();
       b.resize(b.size() - 1);
       return b;
     },
     0, nullptr},
    {"CanvasBeyondTheCap", [] { return GifBytes().Image(0, 0, 65535, 65535).Trailer().bytes(); }, 0,
     nullptr},
    {"StripBeyondTheCap",
     [] {
       GifBytes g;
       // Together 80 million indices side by side. The scan gives 0 here and does not keep the
       // frames that would fit.
       for (int i = 0; i < 5; ++i) g.Image(0, 0, 4000, 4000);
       return g.Trailer().bytes();
     },
     0, nullptr},
    {"DataBeyondTheCap",
     [] {
       auto b = GifBytes().Image(0, 0, 2, 2).Trailer().bytes();
       // The padding is zeros behind a complete one-frame file; its length alone, one byte over
       // the cap, makes the count 0.
       b.resize(anigif::kMaxGifDataBytes + 1);
       return b;
     },
     0, nullptr},
    {"FrameCountStopsAtTheCap",
     [] {
       GifBytes g;
       // Unlike the size caps, this one keeps the frames up to the limit and ignores the rest.
       for (int i = 0; i < anigif::kMaxGifFrames + 3; ++i) g.Image(0, 0, 1, 1);
       return g.Trailer().bytes();
     },
     anigif::kMaxGifFrames, nullptr},
};

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, Scans) {
  const ScanCase& c = GetParam();
  std::vector<uint8_t> file = c.file();
  GifScan scan;
  int count = anigif::ScanGifBlocks(file, scan);
  // These three must hold before the row's check runs, since the checks index Frames and Blocks
  // without testing their sizes.
  ASSERT_EQ(count, c.frames);
  ASSERT_EQ(scan.Frames.size(), static_cast<size_t>(count));
  ASSERT_EQ(scan.Blocks.size(), static_cast<size_t>(count));
  if (c.check) c.check(scan);
  // Every kept block lies inside the data but for the cut frame's terminator.
  for (const auto& b : scan.Blocks) {
    // Start counts from 1, so Start - 1 + Length is the offset just past the block. The 64-bit
    // cast keeps the sum from wrapping.
    EXPECT_LE(static_cast<uint64_t>(b.Start) - 1 + b.Length, file.size() + 2);
  }
}

// googletest needs names that are unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Gif, ScanTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifReaderTest, ReadersStopAtTheEnd) {
  std::vector<uint8_t> data = {1, 2, 3, 0};
  anigif::GifReader in(data);
  // Low byte first: 1, 2 reads as 0x0201 and moves the position from 1 to 3.
  EXPECT_EQ(in.ReadWord(), 0x0201);
  EXPECT_EQ(in.ReadBytes(3), std::string(3, '\0'));  // too few left: zeros, position kept
  EXPECT_EQ(in.Position(), 3);
  // The explicit length keeps the zero byte in the expected string. This read uses up the data.
  EXPECT_EQ(in.ReadBytes(2), std::string("\x03\x00", 2));
  try {
    in.ReadByte();
    // Reached only if ReadByte returns at the end instead of throwing.
    FAIL();
  } catch (const controls::ControlError& e) {
    EXPECT_EQ(e.number(), 53);
    EXPECT_EQ(e.description(), L"End of File");
    EXPECT_EQ(e.source(), L"ReadGifFile");
  }
  anigif::GifColourTables tables;
  in.SetPosition(1);
  // Four bytes are too few for the six of a two-entry table, and here a short read throws where
  // ReadBytes gives zeros.
  EXPECT_THROW(in.ReadColorTable(tables, 0, 1), controls::ControlError);

  // A sub-block that claims more than is left stops at the end, one past it.
  std::vector<uint8_t> subs = {2, 9, 9, 200, 1};
  anigif::GifReader skip(subs);
  skip.SkipSubBlocks();
  // The first sub-block leads to position 4, where 200 is claimed with one byte left. The end of
  // five bytes is position 6, and the skip stops at 7.
  EXPECT_EQ(skip.Position(), 7);
  std::vector<uint8_t> done = {1, 9, 0, 7};
  anigif::GifReader whole(done);
  whole.SkipSubBlocks();
  // The terminator is the third byte, so reading goes on at the 7 behind it.
  EXPECT_EQ(whole.Position(), 4);
}

}  // namespace
