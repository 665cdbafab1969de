// The image-type reader against files written by PIL and ImageMagick and
// what identify says of them; crafted headers for the edges of the JPEG walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/images/image_file_info.h"
#include "foundation/error_log.h"
#include "support/test_support.h"

namespace {

std::wstring Dir() { return testing_support::FixtureDir("controls") + L"image_info\\"; }

TEST(ImageFileInfo, AgreesWithTheToolsOnEveryFixture) {
  const auto rows = testing_support::TabSeparatedRows(testing_support::ReadAll(Dir() + L"manifest.tsv"));
  ASSERT_EQ(rows.size(), 13u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(row.size(), 5u);
    cImageInfo info;
    info.ReadImageInfo(Dir() + std::wstring(row[0].begin(), row[0].end()));
    EXPECT_EQ(info.ImageType(), std::stoi(row[1]));
    EXPECT_EQ(info.Width(), std::stoi(row[2]));
    EXPECT_EQ(info.Height(), std::stoi(row[3]));
    EXPECT_EQ(info.Depth(), std::stoi(row[4]));
  }
}

std::vector<uint8_t> Jpeg(std::vector<uint8_t> before_frame, int components) {
  std::vector<uint8_t> b = {0xFF, 0xD8};
  b.insert(b.end(), before_frame.begin(), before_frame.end());
  // SOF2 (progressive): length 8 + 3 per component, precision 8, 300 x 200.
  std::vector<uint8_t> sof = {0xFF, 0xC2, 0, 0, 8, 0x01, 0x2C, 0x00, 0xC8,
                              static_cast<uint8_t>(components)};
  b.insert(b.end(), sof.begin(), sof.end());
  return b;
}

TEST(ImageFileInfo, JpegWalkEdges) {
  cImageInfo info;
  // A DHT segment (0xC4 is no frame marker) is stepped over by its length.
  info.ReadImageInfo(Jpeg({0xFF, 0xC4, 0x00, 0x04, 0xC0, 0xC0}, 3));
  EXPECT_EQ(info.ImageType(), kImageJpeg);
  EXPECT_EQ(info.Width(), 200);
  EXPECT_EQ(info.Height(), 300);
  EXPECT_EQ(info.Depth(), 24);
  // Leading bytes before the start of image are searched past.
  std::vector<uint8_t> lead(100, 0x11);
  auto jpeg = Jpeg({}, 1);
  lead.insert(lead.end(), jpeg.begin(), jpeg.end());
  info.ReadImageInfo(lead);
  EXPECT_EQ(info.ImageType(), kImageJpeg);
  EXPECT_EQ(info.Depth(), 8);
  // More than 31 components: overflow, raised to the caller.
  EXPECT_THROW(info.ReadImageInfo(Jpeg({}, 40)), errors::KorvantaError);
  // No start of image in the first 65,525 bytes: nothing.
  std::vector<uint8_t> late(65530, 0);
  late.insert(late.end(), jpeg.begin(), jpeg.end());
  info.ReadImageInfo(late);
  EXPECT_EQ(info.ImageType(), kImageUnknown);
  // Results are reset by every read.
  info.ReadImageInfo(std::vector<uint8_t>{});
  EXPECT_EQ(info.Width(), 0);
  EXPECT_EQ(info.Depth(), 0);
}

TEST(ImageFileInfo, AFileThatCannotBeOpenedErrsToTheCaller) {
  cImageInfo info;
  try {
    info.ReadImageInfo(Dir() + L"no such file.png");
    FAIL() << "no error";
  } catch (const errors::KorvantaError& e) {
    EXPECT_EQ(e.number(), errors::kFileNotFound);
  }
}

}  // namespace
